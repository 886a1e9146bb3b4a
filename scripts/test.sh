#!/usr/bin/env bash
# Set-up, then the normal and the sanitizer build, each with its whole test suite, and the
# ThreadSanitizer build for the tests that start threads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
status=0
for preset in normal asan tsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs" || status=1
done
exit $status

#!/usr/bin/env bash
# Set-up, then the normal and the sanitizer build, each with its whole test suite, the
# ThreadSanitizer build for the tests that start threads, and a short run of every fuzz target.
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
# Every fuzz target for a short slice, where clang and its fuzzer runtime are present.
if command -v clang++ >/dev/null && [ -n "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null | grep /)" ]; then
  bash scripts/fuzz.sh 20 || status=1
else
  echo "test: no clang with libFuzzer; the fuzz targets ran only as seed replays"
fi
exit $status

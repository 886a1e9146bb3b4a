#!/usr/bin/env bash
# Set-up, then the normal and the sanitizer build, each with its whole test suite, the
# ThreadSanitizer build of only the tests that start threads, the Windows build with its whole
# suite under Wine, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
status=0
# Each suite's tests counted, those skipped inside tests that passed too (scripts/suite-report.sh).
for preset in normal asan tsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs" 2>&1 | tee "build/$preset/ctest.log" || status=1
  bash scripts/suite-report.sh skips "$preset" "build/$preset/ctest.log" \
    "build/$preset/Testing/Temporary/LastTest.log" || status=1
done
# The Windows build, cross-built, and its suite under Wine: one ctest test per case, the cases
# listed as ctest starts, so that the build starts no Wine and every Wine start is in the one
# Wine session the suite keeps up, in an X server of its own that Wine's windows go to. Now and
# then Wine fails a start before the program runs: the runners, scripts/wine-run.sh and the
# tests' own, start it once more and list it here with how the first start ended; the run fails
# when a listed start did not end as Wine's failed start does.
second_starts=build/windows/second-starts.log
rm -f "$second_starts"
cmake --preset windows -DSKV_TESTS=ON >/dev/null
cmake --build --preset windows -j"$jobs"
# The package, which a test of the suite unzips into a Wine prefix of its own.
bash scripts/package-windows.sh || status=1
wine_ctest() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash scripts/wine-session.sh \
    ctest --preset windows -j"$jobs" "$@"
}
log=build/windows/ctest.log
started=$(date +%s)
wine_ctest 2>&1 | tee "$log" || status=1
echo "test: the Windows suite under Wine took $(($(date +%s) - started)) s, its cases' listing included"
bash scripts/suite-report.sh skips "Windows tests under Wine" "$log" \
  build/windows/Testing/Temporary/LastTest.log || status=1
bash scripts/suite-report.sh second-starts "$second_starts" || status=1
# Every fuzz target for a short slice, where clang and its fuzzer runtime are present.
if command -v clang++ >/dev/null && [ -n "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null | grep /)" ]; then
  bash scripts/fuzz.sh 20 || status=1
else
  echo "test: no clang with libFuzzer; the fuzz targets ran only as seed replays"
fi
exit $status

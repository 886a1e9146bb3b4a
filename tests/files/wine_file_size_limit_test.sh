#!/usr/bin/env bash
# The Windows build's cases that need a limit on the size of the files they write, run under
# Wine with the host's limit: a Windows program cannot set one for itself. The session's
# processes are started first without it, so that only the test program meets it.
set -euo pipefail
. "$(dirname "$0")/../support/steps.sh"
run=${SKV_WINE_RUN:?the Windows build runs this}
cases=Streams.APieceTheFileRefusesInPartLeavesNothingOfItself
kib=10
coproc keeper { $run cmd /k >/dev/null 2>&1; }
trap 'exec {keeper[1]}>&- || true' EXIT
$run cmd /c exit </dev/null >/dev/null 2>&1
code=0
# Windows has no file-size limit, so a Windows program cannot ignore the host's signal for it
# as the Linux program does: Wine would end at it. Ignored here, it stays ignored in Wine, and
# the write fails part-way as on a full disk, which is what the cases are about.
said=$(trap '' XFSZ && ulimit -f $kib && SKV_TEST_FILE_SIZE_LIMIT=$((kib * 1024)) \
    $run "$SKV_BINARY_DIR/tests/files/test_host_files.exe" --gtest_filter=$cases 2>&1) || code=$?
echo "$said"
# A case that skipped has shown nothing.
if [ $code -ne 0 ] || grep -q SKIPPED <<<"$said" || ! grep -q '^\[  PASSED  \] 1 test' <<<"$said"; then
    echo "FAILED: $cases under a limit of $kib KiB (exit code $code)" >&2
    exit 1
fi

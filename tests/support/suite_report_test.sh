#!/usr/bin/env bash
# scripts/suite-report.sh on made-up lists of second starts: only Wine's failed starts pass.
set -euo pipefail
. "$(dirname "$0")/steps.sh"
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-suite-report-XXXXXX")
trap 'rm -rf "$work"' EXIT
report=$SKV_SOURCE_DIR/scripts/suite-report.sh
failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1; fi; }

status=0
said=$(bash "$report" skip normal 2>&1) || status=$?
check '[ $status -eq 2 ] && [[ "$said" == usage:* ]]' "a command it does not know: status $status, said: $said"

# A line of the second starts' list, whether the run passes with it, and why.
when="2025-01-02 03:04:05"
program="wine-run.sh /b/tests/files/test_files.exe --gtest_list_tests"
second_starts=(
    "1|$when Z:\\b\\child.exe x: not started, error 1359; started once more"
    "1|$when $program: Wine failed the start: err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\\n; started once more"
    "1|$when $program: Wine failed the start: wine: a wine server seems to be running, but I cannot connect to it.\\n   You probably need to kill that process (it might be pid 4242).\\n; started once more"
    "1|$when $program: Wine failed the start: wine client error:0: recvmsg: Connection reset by peer\\n; started once more"
    "0|$when $program: ended with status 1 before printing anything; started once more"
    "0|$when $program: Wine failed the start: err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000017\\n; started once more"
    "0|$when $program: Wine failed the start: wine client error:2c: recvmsg: Connection reset by peer\\n; started once more"
    "0|$when $program: Wine failed the start: wine: a wine server seems to be running, but I cannot connect to it.\\n; started once more"
    "0|$when Z:\\b\\child.exe x: not started, error 5; started once more"
)
for case in "${second_starts[@]}"; do
    IFS='|' read -r passes line <<<"$case"
    printf '%s\n' "$line" >"$work/second-starts.log"
    status=0
    said=$(bash "$report" second-starts "$work/second-starts.log") || status=$?
    listed="test: programs that Wine ended as they started, started once more: 1
$line"
    if [ "$passes" = 1 ]; then
        check '[ $status -eq 0 ] && [ "$said" = "$listed" ]' "status $status, said: $said"
    else
        check '[ $status -eq 1 ] && [ "$said" = "$listed
test: started once more, though their first start did not end as Wine'"'"'s failed start does:
$line" ]' "status $status, said: $said"
    fi
done
said=$(bash "$report" second-starts "$work/none.log")
check '[ "$said" = "test: programs that Wine ended as they started, started once more: 0" ]' "no list: $said"
exit $failed

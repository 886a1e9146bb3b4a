#!/usr/bin/env bash
# scripts/suite-report.sh on made-up ctest logs: the tests run, skipped and failed; the cases and
# rows skipped inside tests that passed, which ctest counts nowhere, with their reasons, and none
# from a test that failed or was skipped; a program whose cases could not be listed, and a run
# that ran no test; and the second starts, of which only Wine's failed starts pass.
set -euo pipefail
. "$(dirname "$0")/steps.sh"
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-suite-report-XXXXXX")
trap 'rm -rf "$work"' EXIT
report=$SKV_SOURCE_DIR/scripts/suite-report.sh
failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1; fi; }

# One program that passed with two cases skipped inside and a row, one that failed with a case
# skipped, a host test skipped by its exit code (which the log says passed) and a case skipped by
# GoogleTest's word, whose name holds spaces; each test's block in the log as ctest writes it,
# Windows' line ends in one.
param="test_z80.Z80.Flags/1  # GetParam() = 4-byte object <40-2B 32-40>"
cat >"$work/ctest.txt" <<EOF
    Start 1: test_board
    Start 2: test_files
    Start 3: test_package
    Start 4: $param
1/4 Test #1: test_board .......................   Passed    0.68 sec
3/4 Test #3: test_package .....................***Skipped   0.01 sec
2/4 Test #2: test_files .......................***Failed    1.20 sec
4/4 Test #4: $param ...***Skipped   0.30 sec
EOF
block() { printf '%s Testing: %s\n%s Test: %s\nOutput:\n%s\n' "$1" "$2" "$1" "$2" "----------"; cat; printf '<end of output>\n%s\n\n' "$3"; }
{
    block 1/4 test_board "Test Passed." <<'EOF'
[ RUN      ] Eeprom.AHeldFile
tests/port/board_io_test.cpp:262: Skipped
only Windows keeps a program from a file another program has open
[  SKIPPED ] Eeprom.AHeldFile (2 ms)
[ RUN      ] Eeprom.NoReason
tests/port/board_io_test.cpp:300: Skipped

[  SKIPPED ] Eeprom.NoReason (0 ms)
[ RUN      ] Eeprom.Rows
[ SKIPPED  ] a link: the system makes no symbolic links here
[       OK ] Eeprom.Rows (1 ms)
[  SKIPPED ] 2 tests, listed below:
[  SKIPPED ] Eeprom.AHeldFile
[  SKIPPED ] Eeprom.NoReason
EOF
    block 2/4 test_files "Test Failed." <<'EOF'
[ RUN      ] Files.A
x.cpp:1: Skipped
a reason of a program that failed
[  SKIPPED ] Files.A (0 ms)
[ SKIPPED  ] a row: of a program that failed
EOF
    block 3/4 test_package "Test Passed." <<'EOF'
tests/e2e/windows_package_test.sh: Skipped
the package is missing
[ SKIPPED  ] a row: of a test skipped
EOF
    block 4/4 "$param" "Test Pass Reason:" <<'EOF' | sed 's/$/\r/'
tests/z80/flags_test.cpp:9: Skipped
needs a set
[  SKIPPED ] Z80.Flags/1 (0 ms)
EOF
} >"$work/LastTest.log"
said=$(bash "$report" skips normal "$work/ctest.txt" "$work/LastTest.log")
wanted="test: normal: 2 run, 2 skipped, 1 failed; skipped for these reasons:
      1 the package is missing
      1 needs a set
test: normal: 2 cases skipped inside tests that passed, for these reasons:
  Eeprom.AHeldFile: only Windows keeps a program from a file another program has open
  Eeprom.NoReason: no reason given
test: normal: 1 rows skipped inside tests that passed, for these reasons:
      1 the system makes no symbolic links here"
check '[ "$said" = "$wanted" ]' "the skips said:
$said
not:
$wanted"

# A program whose cases could not be listed, beside one whose case ran: the listing's own test
# failed, with its status and all it said, and a case of a program that passed.
cat >"$work/listing.txt" <<EOF
    Start 1: test_files.listing
    Start 2: test_board.Eeprom.Rows
1/2 Test #1: test_files.listing ...............***Failed    0.02 sec
2/2 Test #2: test_board.Eeprom.Rows ...........   Passed    0.68 sec
EOF
{
    block 1/2 test_files.listing "Test Failed." <<'EOF'
the listing of test_files failed, status 5:
wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001A2B (thread 0024)
[  SKIPPED ] a row: of a listing
EOF
    block 2/2 test_board.Eeprom.Rows "Test Passed." <<'EOF' | sed 's/$/\r/'
[ RUN      ] Eeprom.Rows
[       OK ] Eeprom.Rows (1 ms)
EOF
} >"$work/listing.log"
said=$(bash "$report" skips Windows "$work/listing.txt" "$work/listing.log")
wanted="test: Windows: 2 run, 0 skipped, 1 failed
test: Windows: the listing of test_files failed, status 5:
  wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001A2B (thread 0024)
  [  SKIPPED ] a row: of a listing
test: Windows: 0 cases skipped inside tests that passed
test: Windows: 0 rows skipped inside tests that passed"
check '[ "$said" = "$wanted" ]' "a failed listing said:
$said
not:
$wanted"

# ctest stopped before its first test, as it does where a listing ends it: no count that reads as
# a run that passed, but what ctest said, and a failure; the log of an earlier run counts for none.
cat >"$work/stopped.txt" <<'EOF'
Test project /b/build/windows
CMake Error at /b/build/windows/tests/files/test_files[1]_include.cmake:5 (gtest_discover_tests_impl):
  Error running test executable.

    Path: '/b/scripts/wine-run.sh /b/build/windows/tests/files/test_files.exe'
    Result: 5
    Output:
EOF
status=0
said=$(bash "$report" skips Windows "$work/stopped.txt" "$work/LastTest.log") || status=$?
wanted="test: Windows: no test ran; ctest said:
$(sed 's/^/  /' "$work/stopped.txt")"
check '[ $status -eq 1 ] && [ "$said" = "$wanted" ]' "ctest stopped at once: status $status, said: $said"

# As many tests as the Windows suite has, named as long: more than a command line holds.
for i in $(seq 5 2004); do
    printf '    Start %d: test_attract.BothCourses/Course.TheRecordingsWalkEveryLessonStepAndTheRankingFollows/%d\n' $i $i
    printf '%d/2004 Test #%d: test_attract.BothCourses/Course.TheRecordingsWalkEveryLessonStepAndTheRankingFollows/%d ...   Passed    1.00 sec\n' \
        $i $i $i
done >>"$work/ctest.txt"
said=$(bash "$report" skips Windows "$work/ctest.txt" "$work/LastTest.log")
said=$(head -n 1 <<<"$said")
check '[ "$said" = "test: Windows: 2002 run, 2 skipped, 1 failed; skipped for these reasons:" ]' \
    "2,004 tests counted: $said"

status=0
said=$(bash "$report" skips normal "$work/ctest.txt" "$work/none.log" 2>&1) || status=$?
check '[ $status -eq 1 ] && [ "$said" = "test: normal: no ctest log $work/none.log to count the tests in" ]' \
    "a missing log: status $status, said: $said"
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

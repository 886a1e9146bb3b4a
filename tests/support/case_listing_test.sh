#!/usr/bin/env bash
# case_listing_test.sh CMAKE DISCOVERY PROGRAM: cmake/list_cases.cmake as ctest reads it, on a
# file Wine cannot start and on a real test program (PROGRAM) beside it: the first has one test
# that fails with Wine's words and the listing's status, the other's cases still run and pass;
# and the next run lists the first again, its failure not kept.
set -euo pipefail
. "$(dirname "$0")/steps.sh"
cmake=$1 discovery=$2 program=$3
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-case-listing-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1; fi; }

echo "not a program" >"$work/broken.exe"
# The lines skv_discover_cases writes for each program, for these two.
listing() { # NAME PROGRAM
    printf 'skv_list_cases(%s [==[%s]==] [==[%s]==] 600 unit FALSE [==[]==] [==[%s]==] [==[%s]==] [==[%s]==])\n' \
        "$1" "$2" "$SKV_WINE_RUN" "$work/tmp/$1" "$work/$1_cases.cmake" "$work/CTestTestfile.cmake"
}
{
    printf 'set(SKV_CMAKE [==[%s]==])\nset(SKV_GTEST_DISCOVERY [==[%s]==])\n' "$cmake" "$discovery"
    printf 'include([==[%s]==])\n' "$SKV_SOURCE_DIR/cmake/list_cases.cmake"
    listing broken "$work/broken.exe"
    listing good "$program"
} >"$work/CTestTestfile.cmake"

status=0
said=$(cd "$work" && ctest -j4 --output-on-failure 2>&1) || status=$?
check '[ $status -ne 0 ]' "ctest passed with a program that could not list its cases: $said"
check 'grep -q "Test *#[0-9]*: broken\.listing \.*\*\*\*Failed" <<<"$said"' "no failed test of the listing: $said"
check 'grep -qx "the listing of broken failed, status 1:" <<<"$said"' "no status of the listing: $said"
check 'grep -q "^Application could not be started" <<<"$said"' "no words of Wine: $said"
ran=$(grep -c "Test *#[0-9]*: good\.[^ ]* \.*   Passed" <<<"$said" || true)
others=$(grep "Test *#[0-9]*: " <<<"$said" | grep -v "broken\.listing\|: good\.[^ ]* \.*   Passed" || true)
check '[ "$ran" -gt 0 ] && [ -z "$others" ]' "the other program's cases did not all run and pass: $said"

# Now a program that lists: its cases, where its listing failed before.
cp "$program" "$work/broken.exe"
cp "$(dirname "$program")/SDL3.dll" "$work/"
said=$(cd "$work" && ctest -N 2>&1)
check 'grep -q "Test *#[0-9]*: broken\.[^ ]*\.[^ ]*$" <<<"$said" && ! grep -q "broken\.listing" <<<"$said"' \
    "the listing that failed was kept: $said"
exit $failed

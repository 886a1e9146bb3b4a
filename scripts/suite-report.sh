#!/usr/bin/env bash
# What scripts/test.sh says of a suite that ctest ran, read from ctest's own logs.
#
# suite-report.sh skips NAME CTEST_OUTPUT LAST_TEST_LOG: how many tests ran, skipped and failed,
# and why those skipped did; each program whose cases could not be listed, with the listing's
# status and words; then the cases that skipped themselves inside tests that passed (on
# Linux a test is a whole program, whose skipped cases ctest never counts) and the rows of a
# table that cases skipped, each on a line "[ SKIPPED  ] ROW: WHY" of its own, with their reasons.
# CTEST_OUTPUT is what ctest printed (each test's result); LAST_TEST_LOG its log of each test's
# output (which says "Test Passed." of a test skipped by its exit code too). Where ctest ran no
# test at all, what it said instead, and a failure.
#
# suite-report.sh second-starts LOG: the programs that were started once more (the list
# scripts/wine-run.sh and the tests' runner keep), and a failure when any first start did not end
# as Wine's failed start does: Wine's own words for it (scripts/wine-failed-starts.txt) from
# wine-run.sh, error 1359 (ERROR_INTERNAL_ERROR) from the runner's CreateProcessW.
set -euo pipefail

# count LINES: how many lines there are.
count()
{
    grep -c . <<<"$1" || true
}

# The lines of standard input counted, most first.
reasons()
{
    sort | uniq -c | sort -rn
}

# What ctest and the tests said, as "KIND<TAB>WHAT" lines: "result" and each test's status
# (Passed, Skipped or another), from ctest's lines "Start N: NAME" and "… Test #N: … STATUS … sec",
# a test's name holding spaces too; "test" and the reason of each test skipped (the line after
# GoogleTest's or a host test's "…: Skipped"); and in a test that passed, "case" and each case
# skipped with its reason, and "row" and each row's reason; "listing" and, in a test that
# failed, the line that says a program's cases could not be listed (cmake/list_cases.cmake), then
# each line the listing said, indented.
skips_said()
{
    awk 'FILENAME == ARGV[1] && match($0, /^ *Start +[0-9]+: /) { name[$2 + 0] = substr($0, RLENGTH + 1); next }
        FILENAME == ARGV[1] && match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /) {
            split(substr($0, 1, RLENGTH), f, "#")
            s = $0 ~ /   Passed +[0-9.]+ sec$/ ? "Passed" : $0 ~ /\*\*\*Skipped +[0-9.]+ sec$/ ? "Skipped" : "other"
            status[name[f[2] + 0]] = s
            print "result\t" s
            next
        }
        FILENAME == ARGV[1] { next }
        function unsaid() { if (status[test] == "Skipped" && !told[test]++) print "test\tno reason given" }
        /^[0-9]+\/[0-9]+ Testing: / { unsaid(); test = $0; sub(/^[^:]*: /, "", test); why = ""; said = 0; next }
        END { unsaid() }
        /^<end of output>$/ { listing = 0 }
        listing { print "listing\t  " $0; next }
        status[test] == "other" && /^the listing of [^ ]+ failed/ { print "listing\t" $0; listing = 1; next }
        said { why = $0; said = 0; if (status[test] == "Skipped" && !told[test]++) print "test\t" why }
        /: Skipped$/ { said = 1 }
        /^\[ RUN      \] / { why = "" }
        status[test] != "Passed" { next }
        /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ { print "case\t" $4 ": " (why == "" ? "no reason given" : why) }
        /^\[ SKIPPED  \] / { sub(/^\[ SKIPPED  \] [^:]*: /, ""); print "row\t" $0 }' \
        <(tr -d '\r' <"$1") <(tr -d '\r' <"$2")
}

# kind KIND: the lines of that kind of what was said.
kind()
{
    sed -n "s/^$1\t//p" <<<"$said"
}

skips()
{
    local name=$1 file said results skipped failed cases rows
    for file in "$2" "$3"; do
        [ -r "$file" ] || { echo "test: $name: no ctest log $file to count the tests in" >&2; return 1; }
    done
    said=$(skips_said "$2" "$3")
    results=$(kind result)
    skipped=$(grep -c '^Skipped$' <<<"$results" || true)
    failed=$(grep -cv '^Passed$\|^Skipped$\|^$' <<<"$results" || true)
    if [ -z "$results" ]; then
        echo "test: $name: no test ran; ctest said:"
        tr -d '\r' <"$2" | sed 's/^/  /'
        return 1
    fi
    echo -n "test: $name: $(($(count "$results") - skipped)) run, $skipped skipped, $failed failed"
    if [ "$skipped" -eq 0 ]; then echo; else echo "; skipped for these reasons:" && kind test | reasons; fi
    kind listing | awk -v name="$name" '/^the listing/ { $0 = "test: " name ": " $0 } 1'
    cases=$(kind case)
    echo "test: $name: $(count "$cases") cases skipped inside tests that passed${cases:+, for these reasons:}"
    [ -z "$cases" ] || sed 's/^/  /' <<<"$cases"
    rows=$(kind row)
    echo "test: $name: $(count "$rows") rows skipped inside tests that passed${rows:+, for these reasons:}"
    [ -z "$rows" ] || reasons <<<"$rows"
}

# Wine's words for its failed starts, as patterns of them in a line of the list: "#" a number.
wine_failed_starts()
{
    grep -v '^#\|^$' "$(dirname "$0")/wine-failed-starts.txt" | sed 's/[][\.*^$()+?{}|/]/\\&/g; s/#/[0-9]+/g'
}

second_starts()
{
    local listed why others
    listed=$(cat "$1" 2>/dev/null || true)
    echo "test: programs that Wine ended as they started, started once more: $(count "$listed")"
    [ -z "$listed" ] || echo "$listed"
    why="not started, error 1359|Wine failed the start: ($(wine_failed_starts | paste -sd '|'))"
    others=$(grep -Evx "[0-9-]+ [0-9:]+ .*: ($why); started once more" <<<"$listed" || true)
    [ -n "$others" ] || return 0
    echo "test: started once more, though their first start did not end as Wine's failed start does:"
    echo "$others"
    return 1
}

case "${1:-} $#" in
    "skips 4") skips "$2" "$3" "$4" ;;
    "second-starts 2") second_starts "$2" ;;
    *)
        echo "usage: suite-report.sh skips NAME CTEST_OUTPUT LAST_TEST_LOG | second-starts LOG" >&2
        exit 2
        ;;
esac

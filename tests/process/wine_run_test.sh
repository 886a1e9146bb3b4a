#!/usr/bin/env bash
# scripts/wine-run.sh, which ctest and the host tests start the Windows build's programs with:
# it starts a program a second time only when it printed nothing and ended with 1 (what Wine
# does when it fails a start), and lists that start; an assertion's failure, a crash before or
# after output, any other status and a program ended by a signal are the program's own. The
# program's output passes byte for byte and in order, and signals reach it.
set -euo pipefail
. "$(dirname "$0")/../support/steps.sh"
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-wine-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
child=$SKV_BINARY_DIR/tests/process/second_start_child.exe
starts=$work/starts.txt
export SKV_SECOND_STARTS=$work/second-starts.log
failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1; fi; }
lines() { if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi; }
fresh() { rm -f "$starts" "$SKV_SECOND_STARTS"; }

# name, status wanted, starts wanted, listed wanted, then the child's end and output.
endings=(
    "nothing printed, status 1 as Wine's failed start gives|1|2|1|1"
    "an assertion's failure printed, then status 1|1|1|0|1|out=x_test.cpp:12: Failure"
    "a test begun, then a crash|5|1|0|C0000005|out=[ RUN      ] A.B"
    "only standard error printed, then status 1|1|1|0|1|err=x"
    "nothing printed, a crash|5|1|0|crash"
    "nothing printed, an access violation|5|1|0|C0000005"
    "nothing printed, a stack overflow|253|1|0|C00000FD"
    "nothing printed, an illegal instruction|29|1|0|C000001D"
    "nothing printed, a stack buffer overrun|9|1|0|C0000409"
    "nothing printed, a library that failed to start|66|1|0|C0000142"
    "nothing printed, the C runtime's abort|3|1|0|3"
    "nothing printed, success|0|1|0|0"
)
for ending in "${endings[@]}"; do
    IFS='|' read -r name status_wanted starts_wanted listed_wanted end piece <<<"$ending"
    fresh
    status=0
    "$SKV_WINE_RUN" "$child" "$starts" "$end" ${piece:+"$piece"} >/dev/null 2>&1 || status=$?
    check '[ $status -eq $status_wanted ]' "$name: status $status, not $status_wanted"
    check '[ $(lines "$starts") -eq $starts_wanted ]' "$name: $(lines "$starts") starts, not $starts_wanted"
    check '[ $(lines "$SKV_SECOND_STARTS") -eq $listed_wanted ]' "$name: $(lines "$SKV_SECOND_STARTS") listed"
done
fresh
"$SKV_WINE_RUN" "$child" "$starts" 1 >/dev/null 2>&1 || true
check 'grep -q "second_start_child.exe .*: ended with status 1 before printing anything; started once more" \
    "$SKV_SECOND_STARTS"' "the second start is listed with the program and its status"

# The output, through one copy when both streams are one pipe and one each otherwise: pieces
# written in turn to each, back to back, keep their order in one.
pieces=(nul "out=a b")
for i in $(seq 50); do pieces+=("out=<$i" "err=$i>"); done
"$SKV_WINE_RUN" "$child" "$starts" 0 "${pieces[@]}" >"$work/both" 2>&1
check 'cmp -s "$work/both" <(printf "\0a b"; printf "<%s%s>" $(seq 50 | sed p))' \
    "both streams in one: $(od -c "$work/both" | head -3)"
"$SKV_WINE_RUN" "$child" "$starts" 0 "${pieces[@]}" >"$work/out" 2>"$work/err"
check 'cmp -s "$work/out" <(printf "\0a b"; printf "<%s" $(seq 50)) && cmp -s "$work/err" <(printf "%s>" $(seq 50))' \
    "the streams apart"

# Signals sent to the script are the program's: Ctrl+C is handled by it, TERM ends it without
# a second start, and the program does not outlive the script killed.
start_waiting() {
    fresh
    "$SKV_WINE_RUN" "$child" "$starts" wait >/dev/null 2>&1 &
    runner=$!
    for _ in $(seq 600); do
        [ "$(lines "$starts")" -eq 0 ] || break
        sleep 0.1
    done
}
start_waiting
kill -INT $runner
status=0
wait $runner || status=$?
check '[ $status -eq 0 ]' "Ctrl+C: status $status, not the program's 0 for it"
start_waiting
kill -TERM $runner
status=0
wait $runner || status=$?
check '[ $status -eq 143 ] && [ $(lines "$starts") -eq 1 ] && [ $(lines "$SKV_SECOND_STARTS") -eq 0 ]' \
    "TERM: status $status, $(lines "$starts") starts, $(lines "$SKV_SECOND_STARTS") listed"
start_waiting
# The program is the script's child that is not one of its own shells (the output's copies, the
# guard of its folder).
program=
for p in $(pgrep -P $runner); do
    [ "$(cat /proc/$p/comm 2>/dev/null)" = bash ] || program=$p
done
kill -KILL $runner
wait $runner 2>/dev/null || true
for _ in $(seq 100); do
    [ -n "$program" ] && kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
check '[ -n "$program" ] && ! kill -0 "$program" 2>/dev/null' "the program outlived the killed script"
exit $failed

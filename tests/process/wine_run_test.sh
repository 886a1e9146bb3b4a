#!/usr/bin/env bash
# scripts/wine-run.sh, which ctest and the host tests start the Windows build's programs with:
# it starts a program a second time only when Wine failed its start and said so in its own words,
# and lists that start in the form scripts/test.sh accepts; a program that ran is the program's,
# however it ended: a silent status 1, an assertion's failure, a crash before or after output,
# any other status, and an end by a signal. Wine's own lines are never the program's output;
# the program's output passes byte for byte and in order, and signals reach it.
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
fresh() { rm -f "$starts" "$SKV_SECOND_STARTS" "$work/wine-started"; }

# name, status wanted, starts wanted, listed wanted, then the child's end and output.
endings=(
    "nothing printed, a failure of its own|1|1|0|1"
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

# Wine before the program: a wine of the test's own, first on the path, on its first starts (as
# many as given) writes the words given to standard error, in the pieces Wine writes them in
# (split at "|"), then what more is given, and ends with the status given, as Wine does when it
# fails a start, or with no status given goes on to start the program; later it is the real one.
mkdir "$work/bin"
cat >"$work/bin/wine" <<EOF
#!/bin/sh
echo >>"$work/wine-started"
if [ \$(wc -l <"$work/wine-started") -le \$TIMES ]; then
    case "\$WORDS" in
    *'|'*) printf '%b' "\${WORDS%%|*}" >&2; sleep 0.2; printf '%b' "\${WORDS#*|}" >&2 ;;
    *) printf '%b' "\$WORDS" >&2 ;;
    esac
    printf '%b' "\$MORE" >&2
    [ -z "\$STATUS" ] || exit \$STATUS
fi
exec "$(command -v wine)" "\$@"
EOF
chmod +x "$work/bin/wine"
under_wine_ending() {
    PATH=$work/bin:$PATH WORDS=$words MORE=$more STATUS=$wine_status TIMES=$times "$SKV_WINE_RUN" "$@"
}
shared="err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\\n"
ending="wine: |a wine server seems to be running, but I cannot connect to it.\\n   You probably need to kill that process (it might be pid 4242).\\n"
reset="wine client error:0: |recvmsg: Connection reset by peer\\n"
# name % Wine's words % what it writes after them % its status % how many starts it fails %
# the status, starts and second starts wanted % what the program's output holds then
wine_ends=(
    "the shared page not mapped % $shared % % 1 % 1 % 0 1 1 %"
    "the server ending % $ending % % 1 % 1 % 0 1 1 %"
    "the server reset % $reset % % 1 % 1 % 0 1 1 %"
    "both starts failed % $reset % % 1 % 2 % 1 0 1 % ${reset/|/}"
    "Wine's words, then another status % $reset % % 3 % 1 % 3 0 0 % ${reset/|/}"
    "Wine's words, then more % $reset % x % 1 % 1 % 1 0 0 % ${reset/|/}x"
    "another page not mapped % ${shared/c0000018/c0000017} % % 1 % 1 % 1 0 0 %"
    "a reset once the program had a thread % ${reset/:0:/:2c:} % % 1 % 1 % 1 0 0 % ${reset/:0: |/:2c: }"
    "a Wine error line, then the program % 0024:err:virtual:x y\\n % % % 1 % 0 1 0 %"
)
for wine_end in "${wine_ends[@]}"; do
    IFS=% read -r name words more wine_status times wanted said_wanted <<<"$wine_end"
    for field in name words more wine_status times said_wanted; do read -r "$field" <<<"${!field}"; done
    read -r status_wanted starts_wanted listed_wanted <<<"$wanted"
    # The program's streams apart, and as one pipe (as under ctest).
    for streams in apart one; do
        fresh
        status=0
        if [ $streams = apart ]; then
            under_wine_ending "$child" "$starts" 0 >"$work/out" 2>"$work/err" || status=$?
        else
            under_wine_ending "$child" "$starts" 0 >"$work/err" 2>&1 || status=$?
        fi
        check '[ $status -eq $status_wanted ]' "$name, $streams: status $status, not $status_wanted"
        check '[ $(lines "$starts") -eq $starts_wanted ]' "$name, $streams: $(lines "$starts") starts"
        check '[ $(lines "$SKV_SECOND_STARTS") -eq $listed_wanted ]' \
            "$name, $streams: $(lines "$SKV_SECOND_STARTS") listed"
        check 'cmp -s "$work/err" <(printf "%b" "$said_wanted")' "$name, $streams: the output held: $(cat -A "$work/err")"
        [ "$listed_wanted" -eq 0 ] && continue
        check 'grep -qF "wine-run.sh $child $starts 0: Wine failed the start: " "$SKV_SECOND_STARTS" &&
            bash "$SKV_SOURCE_DIR/scripts/suite-report.sh" second-starts "$SKV_SECOND_STARTS" >/dev/null' \
            "$name, $streams: listed with the program, not as test.sh takes Wine's failed start: \
$(cat "$SKV_SECOND_STARTS" 2>/dev/null)"
    done
done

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

#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARG...]: runs a program of the Windows build under Wine, in the
# build's own prefix (build/windows/wine-prefix, or SKV_WINEPREFIX), and returns its exit code.
# The prefix is made once; the programs of a parallel test run share it and its wineserver.
# Now and then Wine fails a start before the program runs, and ends with status 1 having printed
# nothing (below). Such a start is listed in SKV_SECOND_STARTS (by default second-starts.log in
# SKV_BINARY_DIR, the build) and the program is started once more. Any other end is the
# program's own and is returned as it is.
set -euo pipefail
# Started in the background of a script this shell would ignore Ctrl+C, and could not pass it
# on to the program: it starts again with the signals' defaults.
if [ -z "${SKV_WINE_RUN_SIGNALS:-}" ]; then
    SKV_WINE_RUN_SIGNALS=1 exec env --default-signal=INT,QUIT bash "$0" "$@"
fi
unset SKV_WINE_RUN_SIGNALS
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${SKV_WINEPREFIX:-$root/build/windows/wine-prefix}
export WINEDEBUG=-all
# No Mono or Gecko installer, no menu entries or file associations on the host, and no debugger
# that waits on a crashed program: it ends with the fault said.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
# The preference folder (Application Data) of the prefix is %XDG_DATA_HOME%, so that a test
# gives each run a folder of its own as on Linux; outside the tests it is one under the prefix.
if [ -z "${XDG_DATA_HOME:-}" ]; then
    export XDG_DATA_HOME=$WINEPREFIX/appdata
    mkdir -p "$XDG_DATA_HOME"
fi
second_starts=${SKV_SECOND_STARTS:-${SKV_BINARY_DIR:-$root/build/windows}/second-starts.log}

make_prefix()
{
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -e "$WINEPREFIX/.skv-ready" ]; then
        rm -rf "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
            /v AppData /t REG_EXPAND_SZ /d '%XDG_DATA_HOME%' /f >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.skv-ready"
    fi
    exec 9>&-
}

# copy_marking FIFO MARK: the FIFO to standard output as it comes, byte for byte; MARK is made
# once the first byte has come, and FIFO.ended at the end.
copy_marking()
{
    local LC_ALL=C byte
    if IFS= read -r -d '' -n 1 byte; then
        : >"$2"
        # An empty byte is the NUL that ended the read.
        if [ -n "$byte" ]; then printf '%s' "$byte"; else printf '\0'; fi
        cat
    fi <"$1"
    : >"$1.ended"
}

# A signal sent to this script is the program's: it is passed on, and the end that follows is
# the program's own, never started again.
signalled=0
program=
pass_on()
{
    signalled=1
    [ -z "$program" ] || kill -s "$1" "$program" 2>/dev/null || true
}
for signal in INT TERM HUP QUIT; do
    trap "pass_on $signal" "$signal"
done

# start_once FOLDER: the program started with its output through FIFOs in FOLDER (one for both
# streams when they are one pipe, as under ctest, so that their order is kept); its exit status.
# Killed with this script, it does not outlive it.
start_once()
{
    local folder=$1 fifos=("$1/out") status
    mkdir "$folder"
    mkfifo "$folder/out"
    copy_marking "$folder/out" "$folder/printed" &
    if [ /dev/stdout -ef /dev/stderr ]; then
        setpriv --pdeathsig KILL wine "${command[@]}" <&0 >"$folder/out" 2>&1 {hold}>&- &
    else
        fifos+=("$folder/err")
        mkfifo "$folder/err"
        copy_marking "$folder/err" "$folder/printed" >&2 &
        setpriv --pdeathsig KILL wine "${command[@]}" <&0 >"$folder/out" 2>"$folder/err" {hold}>&- &
    fi
    program=$!
    # A wait cut short by a signal passed on is taken up again.
    while :; do
        status=0
        wait "$program" || status=$?
        kill -0 "$program" 2>/dev/null || break
    done
    program=
    # The copies end with the output, unless a process that the program started holds it (as
    # Wine's desktop can): then they go on alone, once they have had the time to see a byte.
    for _ in $(seq 100); do
        copies_ended "${fifos[@]}" && break
        sleep 0.05
    done
    return "$status"
}

copies_ended()
{
    local fifo
    for fifo in "$@"; do
        [ -e "$fifo.ended" ] || return 1
    done
}

[ -e "$WINEPREFIX/.skv-ready" ] || make_prefix
command=("$@")
folder=$(mktemp -d "${TMPDIR:-/tmp}/skv-wine-run-XXXXXX")
# Removed however this script ends, killed too, once the copies of the output have ended: by a
# guard that waits for the end of a pipe which only they and the script hold (never the program,
# whose own children may outlive it).
exec {hold}> >(exec >/dev/null 2>&1; trap '' INT TERM HUP QUIT; cat; rm -rf "$folder")
status=0
start_once "$folder/first" || status=$?
# Wine's failed start: the new process could not map the page Wine shares with every process at
# its fixed address ("failed to map the shared user data: c0000018", said only when Wine's
# errors are shown), and Wine ended with 1, before any Windows status existed; so did 3 of
# 42,000 starts of a test program. Wine passes on only the low byte of a program's status, so a
# program that printed nothing and ended with a status whose low byte is 1 (its own exit code 1,
# say) would be started again too. No crash is: the statuses of an access violation, a stack
# overflow, an illegal instruction or an abort end in other bytes, and Wine says a crash on
# standard error, which is the program's here.
if [ "$status" -eq 1 ] && [ "$signalled" -eq 0 ] && [ ! -e "$folder/first/printed" ]; then
    echo "$(date '+%F %T') wine-run.sh $*: ended with status $status before printing anything;" \
        "started once more" >>"$second_starts"
    status=0
    start_once "$folder/second" || status=$?
fi
exit "$status"

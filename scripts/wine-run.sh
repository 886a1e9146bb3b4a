#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARG...]: runs a program of the Windows build under Wine, in the
# build's own prefix (build/windows/wine-prefix, or SKV_WINEPREFIX), and returns its exit code.
# The prefix is made once; the programs of a parallel test run share it and its wineserver.
# Now and then Wine fails a start before the program runs, and says so in words of its own
# (scripts/wine-failed-starts.txt). Such a start is listed in SKV_SECOND_STARTS (by default
# second-starts.log in SKV_BINARY_DIR, the build) and the program is started once more. Any
# other end is the program's own and is returned as it is, whatever its status.
set -euo pipefail
# Started in the background of a script this shell would ignore Ctrl+C, and could not pass it
# on to the program: it starts again with the signals' defaults.
if [ -z "${SKV_WINE_RUN_SIGNALS:-}" ]; then
    SKV_WINE_RUN_SIGNALS=1 exec env --default-signal=INT,QUIT bash "$0" "$@"
fi
unset SKV_WINE_RUN_SIGNALS
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${SKV_WINEPREFIX:-$root/build/windows/wine-prefix}
# Of Wine's own messages, only its errors of the "virtual" channel, which say one of its failed
# starts; scripts/wine-output.pl takes them out of the program's output.
export WINEDEBUG=-all,err+virtual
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

# copy_marking FIFO FOLDER: the FIFO to standard output as it comes, byte for byte; FOLDER/printed
# is made once the first byte has come, and FIFO.ended at the end.
copy_marking()
{
    local LC_ALL=C byte
    if IFS= read -r -d '' -n 1 byte; then
        : >"$2/printed"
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
# Wine writes its own words to the program's standard error, whose copy takes them out.
# Killed with this script, it does not outlive it.
start_once()
{
    local folder=$1 fifos=("$1/out") status
    mkdir "$folder"
    mkfifo "$folder/out"
    if [ /dev/stdout -ef /dev/stderr ]; then
        perl "$root/scripts/wine-output.pl" "$folder/out" "$folder" &
        setpriv --pdeathsig KILL wine "${command[@]}" <&0 >"$folder/out" 2>&1 {hold}>&- &
    else
        fifos+=("$folder/err")
        mkfifo "$folder/err"
        copy_marking "$folder/out" "$folder" &
        perl "$root/scripts/wine-output.pl" "$folder/err" "$folder" >&2 &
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
# Wine's failed start: Wine said one of its failed starts' words and nothing else was printed,
# and it ended with 1, as it does then (3 of 42,000 starts of a test program). A start this
# script was signalled in is the program's.
start=$folder/first
if [ -e "$start/failed-start" ] && [ "$status" -eq 1 ] && [ "$signalled" -eq 0 ] &&
    [ ! -e "$start/printed" ]; then
    # Wine's words on the line, each line end of theirs as "\n".
    echo "$(date '+%F %T') wine-run.sh $*: Wine failed the start:" \
        "$(sed -z 's/\n/\\n/g' "$start/failed-start"); started once more" >>"$second_starts"
    start=$folder/second
    status=0
    start_once "$start" || status=$?
fi
# The start returned gives back the words of Wine's that it took as a failed start's.
[ ! -e "$start/failed-start" ] || cat "$start/failed-start" >&2
exit "$status"

#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARG...]: runs a program of the Windows build under Wine, in the
# build's own prefix (build/windows/wine-prefix, or SKV_WINEPREFIX), and returns its exit code.
# The prefix is made once; the programs of a parallel test run share it and its wineserver.
set -euo pipefail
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

[ -e "$WINEPREFIX/.skv-ready" ] || make_prefix
exec wine "$@"

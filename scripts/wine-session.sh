#!/usr/bin/env bash
# wine-session.sh COMMAND [ARG...]: runs the command (a ctest run of the Windows build) in one
# Wine session of the build's prefix, started first with no standard handles and ended after,
# so that no program of the command meets a server that is ending.
# The session's own processes (services, the desktop) keep the standard handles of the program
# that started them until the session ends: started by a test, they would hold its output pipe,
# and ctest would wait on it until the test's time-out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${SKV_WINEPREFIX:-$root/build/windows/wine-prefix}
# A command prompt reading a pipe that stays open keeps the session up for the whole run.
coproc keeper { "$root/scripts/wine-run.sh" cmd /k >/dev/null 2>&1; }
# Ended, and waited for: the server may outlast the few seconds -k gives it, and a start in the
# prefix after this script would meet it ending.
end_session()
{
    exec {keeper[1]}>&- || true
    wineserver -k 2>/dev/null || true
    wineserver -w || true
}
trap end_session EXIT
# Whichever of the two comes first starts the session, and both have no standard handles.
"$root/scripts/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1
# The desktop is started by the first program that asks for one, with or without a display;
# asked for here, it is started with no standard handles too.
"$root/scripts/wine-run.sh" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
"$@"

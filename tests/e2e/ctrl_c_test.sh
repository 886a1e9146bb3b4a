#!/usr/bin/env bash
# The Windows build under Wine ended by the console's Ctrl+C, which Wine gives a program for
# SIGINT, in play and with the controls editor open (its loop waits for events of its own): it
# exits 0 at once with its statistics, a WAV header counting what the file holds, and the EEPROM
# written. (The console's close cannot be sent under Wine: SIGTERM ends the process.)
set -euo pipefail
. "$(dirname "$0")/../support/steps.sh"
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-console-quit-XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v xdotool >/dev/null || { echo "FAILED: xdotool is needed to press the editor's key" >&2; exit 1; }
run=${SKV_WINE_RUN:-}
suffix=${run:+.exe}
$run "$SKV_BINARY_DIR/tests/fixtures/skv-mkromset$suffix" "$work/set" >/dev/null
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
word() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1 state_failed=1; fi; }
# Until the file has not grown for half a second, within ten: the game stands still, as it
# does while the editor is open.
stands_still()
{
    local last=-1 still=0
    for _ in $(seq 200); do
        local now
        now=$(size "$1")
        if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
        last=$now
        [ $still -lt 10 ] || return 0
        sleep 0.05
    done
    return 1
}

for state in play editor; do
    sound=$work/$state.wav eeprom=$work/$state.bin err=$work/$state.txt state_failed=0
    XDG_DATA_HOME=$work/home-$state SKV_EEPROM=$eeprom SKV_WAV=$sound SKV_STATS=1 SKV_CONTROL_PORT= \
        SKV_AUDIO=none $run "$SKV_BINARY_DIR/port/skv$suffix" "$work/set" 2>"$err" &
    pid=$!
    # Three seconds of sound, so that the program is well into its frame loop.
    for _ in $(seq 600); do
        [ "$(size "$sound")" -ge $((3 * 176400)) ] && break
        sleep 0.1
    done
    if [ $state = editor ]; then
        game=$(xdotool search --onlyvisible --name '^Stakko' 2>/dev/null | head -n 1 || true)
        [ -z "$game" ] || xdotool windowfocus --sync "$game" key F1
        check 'stands_still "$sound"' "the game went on after the editor's key (window '$game')"
    fi
    signalled=$(date +%s%N)
    kill -INT $pid
    # A program still running after 10 s has missed the quit: it is ended here.
    for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
    kill -0 $pid 2>/dev/null && kill -KILL $pid
    code=0
    wait $pid || code=$?
    took=$((($(date +%s%N) - signalled) / 1000000))
    check '[ $code -eq 0 ]' "$state: exit code $code after Ctrl+C"
    # Room for a busy machine, and still short of the 2 s the window's teardown waited for a
    # window manager that the X server does not have.
    check '[ $took -lt 1500 ]' "$state: the program ended $took ms after Ctrl+C"
    check 'grep -q "^\[stats\] work per frame" "$err"' "$state: the statistics were printed"
    bytes=$(size "$sound")
    check '[ "$bytes" -ge $((3 * 176400)) ]' "$state: the WAV file holds three seconds ($bytes bytes)"
    check '[ "$(word "$sound" 4)" = $((bytes - 8)) ]' "$state: the RIFF size counts the whole file"
    check '[ "$(word "$sound" 40)" = $((bytes - 44)) ]' "$state: the data size counts every sample"
    check '[ -s "$eeprom" ]' "$state: the EEPROM was written"
    [ $state_failed -eq 0 ] || cat "$err" >&2
done
exit $failed

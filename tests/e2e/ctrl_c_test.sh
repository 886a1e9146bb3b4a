#!/usr/bin/env bash
# The Windows build under Wine ended by the console's Ctrl+C, which Wine gives a program for
# SIGINT: it exits 0 at once with its statistics, a WAV header counting what the file holds, and
# the EEPROM written. (The console's close cannot be sent under Wine: SIGTERM ends the process.)
set -euo pipefail
. "$(dirname "$0")/../support/steps.sh"
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-console-quit-XXXXXX")
trap 'rm -rf "$work"' EXIT
run=${SKV_WINE_RUN:-}
suffix=${run:+.exe}
$run "$SKV_BINARY_DIR/tests/fixtures/skv-mkromset$suffix" "$work/set" >/dev/null
XDG_DATA_HOME=$work/home SKV_EEPROM=$work/eeprom.bin SKV_WAV=$work/out.wav SKV_STATS=1 SKV_CONTROL_PORT= \
    SKV_AUDIO=none $run "$SKV_BINARY_DIR/port/skv$suffix" "$work/set" 2>"$work/err.txt" &
pid=$!
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
# Three seconds of sound, so that the program is well into its frame loop.
for _ in $(seq 600); do
    [ "$(size "$work/out.wav")" -ge $((3 * 176400)) ] && break
    sleep 0.1
done
signalled=$(date +%s%N)
kill -INT $pid
code=0
wait $pid || code=$?
took=$((($(date +%s%N) - signalled) / 1000000))
failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1; fi; }
word() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
check '[ $code -eq 0 ]' "exit code $code after Ctrl+C"
# Room for a busy machine, and still short of the 2 s the window's teardown waited for a window
# manager that the X server does not have.
check '[ $took -lt 1500 ]' "the program ended $took ms after Ctrl+C"
check 'grep -q "^\[stats\] work per frame" "$work/err.txt"' "the statistics were printed"
bytes=$(size "$work/out.wav")
check '[ "$bytes" -ge $((3 * 176400)) ]' "the WAV file holds three seconds ($bytes bytes)"
check '[ "$(word "$work/out.wav" 4)" = $((bytes - 8)) ]' "the RIFF size counts the whole file"
check '[ "$(word "$work/out.wav" 40)" = $((bytes - 44)) ]' "the data size counts every sample"
check '[ -s "$work/eeprom.bin" ]' "the EEPROM was written"
[ $failed -eq 0 ] || cat "$work/err.txt" >&2
exit $failed

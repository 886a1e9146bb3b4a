#!/usr/bin/env bash
# The Windows build under Wine started from a Linux shell, its standard output a file that shell
# opened, which Wine hands the program with an id of no volume: a WAV or a recording named by the
# file's path holds only the stream, as the same run writes it to a file by its path alone.
set -euo pipefail
. "$(dirname "$0")/../support/steps.sh"
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-wine-stdout-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$SKV_WINE_RUN" "$SKV_BINARY_DIR/tests/fixtures/skv-mkromset.exe" "$work/set" >/dev/null
# Wine itself, not scripts/wine-run.sh, which hands the program pipes of its own.
export WINEPREFIX=${WINEPREFIX:-$SKV_SOURCE_DIR/build/windows/wine-prefix} WINEDEBUG=-all
export XDG_DATA_HOME=$work/home SKV_EEPROM=$work/eeprom.bin SKV_AUDIO=none SKV_FAST=1 SKV_CONTROL_PORT= \
    SKV_EXIT=240
skv=$SKV_BINARY_DIR/port/skv.exe
cd "$work"
printf '200 coin\n203\n' >coin.txt
export SKV_INPUT=coin.txt
SKV_WAV=ref.wav SKV_RECORD=ref.txt wine "$skv" set >/dev/null 2>ref.err
failed=0
fail() { echo "FAILED: $1" >&2; failed=1; }
[ "$(stat -c %s ref.wav)" -gt $((44 + 4 * 737 * 200)) ] || fail "the WAV by its path alone: $(cat ref.err)"
# Each row: what it is | the setting | the redirections | the reference | whether standard error
# holds the program's text.
while IFS='|' read -r name setting redirections reference text; do
    rm -f stream err
    code=0
    env "$setting" sh -c "exec wine \"\$0\" set $redirections" "$skv" || code=$?
    [ $code -eq 0 ] || fail "$name: exit code $code"
    cmp -s stream "$reference" || fail "$name: $(stat -c %s stream) bytes, $(stat -c %s "$reference") by a path alone"
    said=no
    grep -q 'ResetGraph:' err 2>/dev/null && said=yes
    [ $said = "$text" ] || fail "$name: the program's text on standard error: $said"
done <<'ROWS'
a WAV, > stream|SKV_WAV=stream|> stream 2> err|ref.wav|yes
a WAV, > stream 2>&1|SKV_WAV=stream|> stream 2>&1|ref.wav|no
a recording, > stream|SKV_RECORD=stream|> stream 2> err|ref.txt|yes
ROWS
exit $failed

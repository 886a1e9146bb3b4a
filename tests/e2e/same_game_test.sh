#!/usr/bin/env bash
# The same scripted game on the Linux build and on the Windows build under Wine, both from a
# fresh copy of one EEPROM file and both drawing on lavapipe: the same pictures shown, the same
# WAV file byte for byte, the same screenshots and the same EEPROM file; then the determinism
# check under Wine. Exits 77 (skipped) when the Linux build is not there to compare with.
set -euo pipefail
. "$(dirname "$0")/../support/steps.sh"
linux=${SKV_LINUX_BUILD_DIR:-}
if [ ! -x "$linux/port/skv" ] || [ ! -x "$linux/tests/fixtures/skv-mkromset" ]; then
    # As GoogleTest says it, so that scripts/test.sh lists the reason with the others.
    printf '%s: Skipped\n%s\n' "$0" "no Linux build to compare with at SKV_LINUX_BUILD_DIR: scripts/test.sh builds it first"
    exit 77
fi
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-same-game-XXXXXX")
trap 'rm -rf "$work"' EXIT
linux_skv=("$linux/port/skv")
windows_skv=("$SKV_WINE_RUN" "$SKV_BINARY_DIR/port/skv.exe")
pixels=(python3 "$(dirname "$0")/png_pixels.py")

cat >"$work/game.txt" <<'EOF'
# A coin and a start, then pieces moved, turned and dropped until the stack tops out.
450 coin
456
480 start
484
620 left
626
640 a
644
660 down
700 right
712 down
760 b
764 down
800 left c
806 down
860 right a
866 down
EOF
shots=300,900,1200,1500
frames=1500

failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1; fi; }

# run NAME PROGRAM...: the game into $work/NAME, from a fresh copy of the seed EEPROM.
run() {
    local name=$1 out=$work/$1
    shift
    mkdir -p "$out/home"
    cp "$work/seed.bin" "$out/eeprom.bin"
    XDG_DATA_HOME=$out/home SKV_EEPROM=$out/eeprom.bin SKV_INPUT=$work/game.txt SKV_FAST=1 SKV_PRESENT_LOG=1 \
        SKV_WAV=$out/out.wav SKV_SHOT=$shots SKV_SHOT_DIR=$out SKV_EXIT=$frames SKV_CONTROL_PORT= \
        "$@" "$work/set" >"$out/log.txt" 2>&1 || echo "FAILED: the $name run exited $?" >&2
    # Windows' standard error is a text stream: its lines end in CR LF.
    tr -d '\r' <"$out/log.txt" | grep '^\[present\] ' >"$out/present.txt" || true
    for frame in ${shots//,/ }; do
        [ -f "$out/shot_$frame.png" ] && "${pixels[@]}" "$out/shot_$frame.png" >>"$out/pixels.txt"
    done
}

# Both builds' synthetic sets are the same bytes; the Linux one is played.
"$linux/tests/fixtures/skv-mkromset" "$work/set" >/dev/null
"$SKV_WINE_RUN" "$SKV_BINARY_DIR/tests/fixtures/skv-mkromset.exe" "$work/set-windows" >/dev/null
check 'diff -r "$work/set" "$work/set-windows" >/dev/null' "skv-mkromset.exe writes the set skv-mkromset writes"

# The seed: the EEPROM of the same game played once headless, its records and counters in it.
SDL_VIDEO_DRIVER=dummy SKV_EEPROM=$work/seed.bin SKV_INPUT=$work/game.txt SKV_FAST=1 SKV_EXIT=$frames \
    XDG_DATA_HOME=$work/seed-home "${linux_skv[@]}" "$work/set" >/dev/null 2>&1
run linux "${linux_skv[@]}"
run windows "${windows_skv[@]}"

l=$work/linux w=$work/windows
check '[ "$(wc -l <"$l/present.txt")" -ge 1400 ]' "the Linux run showed $(wc -l <"$l/present.txt") pictures"
check 'cmp -s "$l/present.txt" "$w/present.txt"' "the [present] hashes differ from frame \
$(diff "$l/present.txt" "$w/present.txt" | sed -n 's/^< \[present\] \([0-9]*\) .*/\1/p' | head -n 1)"
check '[ "$(stat -c %s "$l/out.wav")" -gt $((frames * 2900)) ]' "the Linux WAV file holds the game's sound"
check 'cmp "$l/out.wav" "$w/out.wav"' "the WAV files differ"
check '[ "$(wc -l <"$l/pixels.txt")" -eq 4 ] && [ "$(awk "\$3 > 30000" "$l/pixels.txt" | wc -l)" -ge 2 ]' \
    "the Linux screenshots are missing or black: $(cat "$l/pixels.txt")"
check 'cmp -s "$l/pixels.txt" "$w/pixels.txt"' "the screenshots differ: $(diff "$l/pixels.txt" "$w/pixels.txt" | tr '\n' ' ')"
check '! cmp -s "$work/seed.bin" "$l/eeprom.bin"' "the game wrote nothing to the EEPROM"
check 'cmp "$l/eeprom.bin" "$w/eeprom.bin"' "the EEPROM files differ"

# The determinism check in a game in play, under Wine.
mkdir -p "$work/replay"
cp "$work/seed.bin" "$work/replay/eeprom.bin"
XDG_DATA_HOME=$work/replay SKV_EEPROM=$work/replay/eeprom.bin SKV_INPUT=$work/game.txt SKV_FAST=1 \
    SKV_SAVE_AT=700 SKV_LOAD_AT=1000 SKV_EXIT=1000 SKV_CONTROL_PORT= "${windows_skv[@]}" "$work/set" \
    >"$work/replay/log.txt" 2>&1 || true
check 'grep -q "^\[savestate\] DETERMINISM OK " "$work/replay/log.txt"' "the determinism check under Wine: \
$(grep -a '^\[savestate\] DETERMINISM' "$work/replay/log.txt" || tail -n 3 "$work/replay/log.txt")"

[ $failed -eq 0 ] || tail -n 5 "$l/log.txt" "$w/log.txt" >&2
exit $failed

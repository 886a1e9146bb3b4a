#!/usr/bin/env bash
# The Windows package as a player gets it: unzipped into a new Wine prefix that holds nothing
# else, its programs need no DLL but SDL3.dll beside them and Windows' own; the set it makes
# checks, and a scripted game plays, shows the game in a screenshot and keeps its EEPROM in the
# preference folder under %APPDATA%. Exits 77 (skipped) when the package is missing or older
# than the build: scripts/package-windows.sh makes it.
set -euo pipefail
. "$(dirname "$0")/../support/steps.sh"
name=skv-windows-x64
zip=$SKV_BINARY_DIR/$name.zip
if [ ! -f "$zip" ] || [ "$zip" -ot "$SKV_BINARY_DIR/port/skv.exe" ]; then
    # As GoogleTest says it, so that scripts/test.sh lists the reason with the others.
    printf '%s: Skipped\n%s\n' "$0" "the package is missing or older than skv.exe: scripts/package-windows.sh makes it"
    exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-package-XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko installer to wait for, and no menu entries or file associations on the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The session is ended and waited for before its prefix goes: the server writes there as it ends.
trap 'wineserver -k 2>/dev/null || true; wineserver -w || true; rm -rf "$work"' EXIT
failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1; fi; }

listed=$(bsdtar -tf "$zip" | sort | tr '\n' ' ')
check '[ "$listed" = "$name/ $name/README.txt $name/SDL3.dll $name/skv-mkromset.exe $name/skv.exe " ]' \
    "the package holds: $listed"

# What every Windows has; anything else a program names would be missing on a player's machine.
system="advapi32 bcrypt gdi32 imm32 kernel32 msvcrt ole32 oleaut32 setupapi shell32 user32 version winmm ws2_32"
mkdir -p "$work/unzipped"
bsdtar -xf "$zip" -C "$work/unzipped"
for program in skv.exe skv-mkromset.exe SDL3.dll; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$work/unzipped/$name/$program" | sed -n 's/^\s*DLL Name: //p'); do
        dll=${dll,,}
        check '[ "$dll" = sdl3.dll ] || [[ " $system " == *" ${dll%.dll} "* ]]' "$program needs $dll"
    done
done
# README.txt is the Windows user's README, whole, with Windows' line end on every line.
readme=$work/unzipped/$name/README.txt
crlf=$(grep -c $'\r$' "$readme" || true)
check '[ "$crlf" = "$(wc -l <"$readme")" ]' "README.txt has Windows' line ends on only $crlf of its lines"
check 'sed "s/\r$//" "$readme" | cmp -s - "$here/../../README-windows.txt"' "README.txt is not README-windows.txt"

wineboot -i >/dev/null 2>&1
wineserver -w
# One Wine session for the rest of the script: a prompt reading a pipe that stays open keeps it
# up, so that no program starts while the session the one before it left is ending, which once
# failed the game's start ("recvmsg: Connection reset by peer"). Started without the script's
# output, which the session's own processes would hold to its end.
coproc keeper { wine cmd /k >/dev/null 2>&1; }
wine cmd /c exit </dev/null >/dev/null 2>&1
mv "$work/unzipped/$name" "$WINEPREFIX/drive_c/"
cd "$WINEPREFIX/drive_c/$name"
wine skv-mkromset.exe set >/dev/null
# A set dropped on skv.exe comes as its whole Windows path.
out=$(wine skv.exe "C:\\$name\\set" --check-rom 2>&1) || check false "--check-rom exited $?: $out"
check '[[ "$out" == "ROM set OK"* ]]' "--check-rom said: $out"

printf '450 coin\n456\n480 start\n484\n700 down\n' >game.txt
SKV_INPUT=game.txt SKV_SHOT=760 SKV_EXIT=800 SKV_FAST=1 SKV_CONTROL_PORT= wine skv.exe set >log.txt 2>&1 ||
    check false "the game exited $?: $(tail -n 5 log.txt)"
read -r width height lit _ < <(python3 "$here/png_pixels.py" shot_760.png 2>/dev/null || echo 0 0 0)
check '[ "$width" = 320 ] && [ "$height" = 240 ] && [ "$lit" -gt 30000 ]' \
    "the screenshot of the game in play is ${width}x$height with $lit lit pixels"
appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')")
check '[ -s "$appdata/skv/eeprom.bin" ] && [ -s "$appdata/skv/rom_path.txt" ]' \
    "the EEPROM and the set's path are in %APPDATA%\\skv: $(ls "$appdata/skv" 2>&1 | tr '\n' ' ')"
exit $failed

#!/usr/bin/env bash
# The Windows build under Wine with no set: the chooser's box opens Windows' file dialog
# (Return, its default button) or folder dialog (Tab to "Choose folder", then Return), whose
# Cancel (Escape) chooses nothing: the box comes back, no path is tried, and its Quit (Escape)
# ends the program with code 1.
set -euo pipefail
. "$(dirname "$0")/../support/steps.sh"
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-dialog-cancel-XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v xdotool >/dev/null || { echo "FAILED: xdotool is needed to press keys in the box" >&2; exit 1; }
failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1; fi; }
# The id of the visible window of that title, waited for up to the seconds given (0: looked for
# once); empty if none. Searched for again and again: a search ends with an X error when a
# window it looks at goes.
window()
{
    local end=$((SECONDS + $2)) id=
    while :; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -z "$id" ] && [ $SECONDS -lt $end ] || break
        sleep 0.1
    done
    echo "$id"
}
shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# A box sets the focus on its default button once it is shown: a key before then would move
# from no button.
press() { sleep 1 && xdotool windowfocus --sync "$1" key --delay 300 $2; }

for dialog in "Return:Open" "Tab Return:Browse for Folder"; do
    keys=${dialog%%:*} title=${dialog#*:}
    home=$work/home-${keys// /-}
    mkdir -p "$home"
    XDG_DATA_HOME=$home SKV_EEPROM=$work/eeprom.bin SKV_CONTROL_PORT= SKV_AUDIO=none \
        "$SKV_WINE_RUN" "$SKV_BINARY_DIR/port/skv.exe" 2>"$work/err.txt" &
    pid=$!
    box=$(window "ROM set needed" 60)
    [ -z "$box" ] || press "$box" "$keys"
    up=$(window "$title" 60)
    check '[ -n "$up" ]' "no \"$title\" dialog after $keys in the box"
    [ -z "$up" ] || press "$up" Escape
    # The dialog gone, the box again, within 30 s; a cancel taken for a path would bring the box
    # of a set not found instead, and one taken for the end of the choice would end the program.
    again= end=$((SECONDS + 30))
    while [ -z "$again" ] && [ $SECONDS -lt $end ] && kill -0 $pid 2>/dev/null; do
        shown "$title" || shown "ROM set not found" || again=$(window "ROM set needed" 0)
        [ -n "$again" ] || sleep 0.1
    done
    check '[ -n "$again" ]' "no box after Escape in the \"$title\" dialog"
    check '! shown "ROM set not found"' "the cancel was taken for a path"
    [ -z "$again" ] || press "$again" Escape
    # A program still up after 10 s did not take the box's Quit: it is ended here.
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill -0 $pid 2>/dev/null && kill -KILL $pid
    code=0
    wait $pid || code=$?
    check '[ $code -eq 1 ]' "exit code $code after Quit in the box that came back"
    check '! grep -q "No ROM set" "$work/err.txt"' "a cancel was said as no set"
    for _ in $(seq 50); do shown "ROM set needed" || shown "ROM set not found" || break; sleep 0.1; done
    [ $failed -eq 0 ] || cat "$work/err.txt" >&2
done
exit $failed

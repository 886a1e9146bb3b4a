#!/usr/bin/env bash
# The Windows build under Wine with no set: the chooser's box opens Windows' file dialog
# (Return, its default button) or folder dialog (Tab to "Choose folder", then Return), and the
# console's Ctrl+C, which Wine gives a program for SIGINT, ends the program at once while the
# dialog is up: exit code 0, and no window of it left on the screen.
set -euo pipefail
. "$(dirname "$0")/../support/steps.sh"
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-dialog-quit-XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v xdotool >/dev/null || { echo "FAILED: xdotool is needed to press keys in the box" >&2; exit 1; }
failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1; fi; }
# The id of the visible window of that title, waited for up to the seconds given; empty if none.
# Searched for again and again: a search ends with an X error when a window it looks at goes.
window()
{
    local end=$((SECONDS + $2)) id=
    while [ -z "$id" ] && [ $SECONDS -lt $end ]; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] || sleep 0.1
    done
    echo "$id"
}
shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
shown_titles() { for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do printf '"%s" ' "$(xdotool getwindowname "$w")"; done; }

for dialog in "Return:Open" "Tab Return:Browse for Folder"; do
    keys=${dialog%%:*} title=${dialog#*:}
    home=$work/home-${keys// /-}
    mkdir -p "$home"
    XDG_DATA_HOME=$home SKV_EEPROM=$work/eeprom.bin SKV_CONTROL_PORT= SKV_AUDIO=none \
        "$SKV_WINE_RUN" "$SKV_BINARY_DIR/port/skv.exe" 2>"$work/err.txt" &
    pid=$!
    box=$(window "ROM set needed" 60)
    # The box sets the focus on its default button once it is shown: a key before then would
    # move from no button.
    [ -z "$box" ] || { sleep 1 && xdotool windowfocus --sync "$box" key --delay 300 $keys; }
    up=$(window "$title" 60)
    check '[ -n "$up" ]' "no \"$title\" dialog after $keys in the box; shown: $(shown_titles)"
    start=$(date +%s%N)
    kill -INT $pid
    # A program still waiting after 10 s has missed the quit: it is ended here.
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill -0 $pid 2>/dev/null && kill -KILL $pid
    code=0
    wait $pid || code=$?
    ms=$((($(date +%s%N) - start) / 1000000))
    check '[ $code -eq 0 ]' "exit code $code, $ms ms after Ctrl+C in the \"$title\" dialog"
    for _ in $(seq 50); do shown "$title" || break; sleep 0.1; done
    check '! shown "$title"' "the \"$title\" dialog stayed after the program"
    check '! shown "ROM set needed"' "a box stayed after the program"
    [ $failed -eq 0 ] || cat "$work/err.txt" >&2
done
exit $failed

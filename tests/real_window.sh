#!/usr/bin/env bash
# Drives the real window on an X server (Xvfb) under a window manager that
# honours Motif hints (xfwm4): caption, outer geometry, no maximise, a
# paste - press - copy round trip through the clipboard with the mouse, and the
# same with the keyboard (Tab to the button, Enter) on text that copying must
# keep as it is.
#
#   tests/real_window.sh path/to/sumpleks
set -u
app=$(realpath "${1:?usage: real_window.sh path/to/sumpleks}")

if [ "${REAL_WINDOW_INNER:-}" != 1 ]; then
    for tool in xvfb-run dbus-run-session xfwm4 wmctrl xdotool xclip xprop xwininfo; do
        command -v "$tool" >/dev/null || { echo "real_window: $tool is missing"; exit 77; }
    done
    export REAL_WINDOW_INNER=1 NO_AT_BRIDGE=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- bash "$0" "$app"
fi

. "$(dirname "$0")/check.sh"

xfwm4 --compositor=off >/dev/null 2>&1 &
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

"$app" 2>/dev/null &
app_pid=$!
trap 'kill $app_pid 2>/dev/null' EXIT
win=$(timeout 20 xdotool search --sync --name '^Сумплекс by Ulvorin$' | head -n 1)
[ -n "$win" ] || { echo "FAIL - the window never appeared"; exit 1; }

check "caption" "Сумплекс by Ulvorin" "$(xdotool getwindowname "$win")"

# Outer geometry: the client's place less the frame extents. The program fixes
# its size once the frame is known, so give it a moment.
check "outer geometry" "347,102 354x286" "$(outerFrame "$win" "347,102 354x286")"

actions=$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)
check "no maximise" "" "$(grep -o MAXIMIZE <<<"$actions" | head -n 1)"
check "resizable" "RESIZE" "$(grep -o RESIZE <<<"$actions" | head -n 1)"
check "minimisable" "MINIMIZE" "$(grep -o MINIMIZE <<<"$actions" | head -n 1)"
check "icon name" '"Сумплекс"' "$(xprop -id "$win" _NET_WM_ICON_NAME | sed 's/.*= //')"
check "one 32x32 icon" "Icon (32 x 32):" "$(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*):' | paste -sd ' ')"

# The areas and the button, in the window's client area.
memo1="90 120" memo2="250 120" button="167 225"
click() {  # click X Y
    xdotool mousemove --window "$win" "$1" "$2" click 1
    sleep 0.2
}
# paste FORMAT [ARGUMENT...]: that text (as printf makes it) into the input area, replacing what it held.
paste() {
    # shellcheck disable=SC2059
    printf "$@" | xclip -selection clipboard -i >/dev/null 2>&1
    # shellcheck disable=SC2086
    click $memo1
    xdotool key --window "$win" ctrl+a ctrl+v
    sleep 0.2
}
# copied X Y: the text of the area there, copied through the clipboard; "<empty>"
# for an empty area, which copies nothing.
copied() {
    # (xclip stays to serve the clipboard: not with this function's output, which $(...) waits for.)
    printf '<empty>' | xclip -selection clipboard -i >/dev/null 2>&1
    click "$1" "$2"
    xdotool key --window "$win" ctrl+a ctrl+c
    sleep 0.3
    xclip -o -selection clipboard
    printf .
}

# Paste into the input area, press the button with the mouse, copy the output area.
paste 'Привет\nМир'
# shellcheck disable=SC2086
click $button
# shellcheck disable=SC2086
check "recoded text through the clipboard" "$(printf 'priwet\nmir\n.')" "$(copied $memo2)"
if [ -n "${SCREENSHOT:-}" ] && command -v import >/dev/null; then
    # shellcheck disable=SC2086
    click $memo1  # deselect, the caret back in the input area
    import -window root -crop 354x286+347+102 +repage "$SCREENSHOT"
fi

# Copying keeps every character: a no-break space, a soft hyphen and 0x98 of
# Windows-1251 go in and out through the real clipboard as they are.
paste 'т.\u00A0е. а\u00ADб\u0098\nвторая'
# Enter on the focused button presses it: Tab from the input area to the
# output area, Tab to the button, Return.
xdotool key --window "$win" Tab Tab Return
sleep 0.3
expected=$(printf 't.\u00A0e. a\u00ADb\u0098\nwtoraq\n.')
# shellcheck disable=SC2086
check "Return on the focused button, copy keeps every character" "$expected" "$(copied $memo2)"

# Keypad Enter too: empty the output area, Tab to the button, keypad Enter.
xdotool key --window "$win" ctrl+a Delete Tab KP_Enter
sleep 0.3
# shellcheck disable=SC2086
check "keypad Enter on the focused button" "$expected" "$(copied $memo2)"

# Cut out of the input area gives back exactly what was pasted.
# shellcheck disable=SC2086
click $memo1
xdotool key --window "$win" ctrl+a ctrl+x
sleep 0.3
check "cut keeps every character" "$(printf 'т.\u00A0е. а\u00ADб\u0098\nвторая.')" "$(xclip -o -selection clipboard; printf .)"
# shellcheck disable=SC2086
check "nothing left after the cut" "<empty>." "$(copied $memo1)"

finish

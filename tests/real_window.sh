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

failures=0
passed=0
check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        echo "ok   - $1"
        passed=$((passed + 1))
    else
        echo "FAIL - $1: expected [$2], got [$3]"
        failures=$((failures + 1))
    fi
}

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
outer=""
for _ in $(seq 50); do
    read -r l r t b < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    x=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ {print $4}')
    w=$(xwininfo -id "$win" | awk '/Width:/ {print $2}')
    h=$(xwininfo -id "$win" | awk '/Height:/ {print $2}')
    outer="$((x - l)),$((y - t)) $((w + l + r))x$((h + t + b))"
    [ "$outer" == "347,102 354x286" ] && break
    sleep 0.1
done
check "outer geometry" "347,102 354x286" "$outer"

actions=$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)
check "no maximise" "" "$(grep -o MAXIMIZE <<<"$actions" | head -n 1)"
check "resizable" "RESIZE" "$(grep -o RESIZE <<<"$actions" | head -n 1)"
check "minimisable" "MINIMIZE" "$(grep -o MINIMIZE <<<"$actions" | head -n 1)"
check "icon name" '"Сумплекс"' "$(xprop -id "$win" _NET_WM_ICON_NAME | sed 's/.*= //')"
check "one 32x32 icon" "Icon (32 x 32):" "$(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*):' | paste -sd ' ')"

# Paste into the input area, press the button, copy the output area.
printf 'Привет\nМир' | xclip -selection clipboard -i
xdotool mousemove --window "$win" 90 120 click 1
sleep 0.2
xdotool key --window "$win" ctrl+v
sleep 0.2
xdotool mousemove --window "$win" 167 225 click 1
sleep 0.2
xdotool mousemove --window "$win" 250 120 click 1
sleep 0.2
xdotool key --window "$win" ctrl+a ctrl+c
sleep 0.3
check "recoded text through the clipboard" "$(printf 'priwet\nmir\n.')" "$(xclip -o -selection clipboard; printf .)"
if [ -n "${SCREENSHOT:-}" ] && command -v import >/dev/null; then
    xdotool mousemove --window "$win" 90 120 click 1  # deselect, the caret back in the input area
    sleep 0.3
    import -window root -crop 354x286+347+102 +repage "$SCREENSHOT"
fi

# Copying keeps every character: a no-break space, a soft hyphen and 0x98 of
# Windows-1251 go in and out through the real clipboard as they are.
input=$(printf 'т.\u00A0е. а\u00ADб\u0098\nвторая')
printf '%s' "$input" | xclip -selection clipboard -i
xdotool mousemove --window "$win" 90 120 click 1
sleep 0.2
xdotool key --window "$win" ctrl+a ctrl+v
sleep 0.2
# Enter on the focused button presses it: Tab from the input area to the
# output area, Tab to the button, Return.
xdotool key --window "$win" Tab Tab Return
sleep 0.3
xdotool mousemove --window "$win" 250 120 click 1
sleep 0.2
xdotool key --window "$win" ctrl+a ctrl+c
sleep 0.3
expected=$(printf 't.\u00A0e. a\u00ADb\u0098\nwtoraq\n.')
check "Return on the focused button, copy keeps every character" "$expected" "$(xclip -o -selection clipboard; printf .)"

# Keypad Enter too: empty the output area, Tab to the button, keypad Enter.
xdotool key --window "$win" ctrl+a Delete Tab KP_Enter
sleep 0.3
xdotool mousemove --window "$win" 250 120 click 1
sleep 0.2
xdotool key --window "$win" ctrl+a ctrl+c
sleep 0.3
check "keypad Enter on the focused button" "$expected" "$(xclip -o -selection clipboard; printf .)"

# Cut out of the input area gives back exactly what was pasted.
xdotool mousemove --window "$win" 90 120 click 1
sleep 0.2
xdotool key --window "$win" ctrl+a ctrl+x
sleep 0.3
check "cut keeps every character" "$input." "$(xclip -o -selection clipboard; printf .)"


echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]

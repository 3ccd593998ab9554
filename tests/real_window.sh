#!/usr/bin/env bash
# Drives the real window on an X server (Xvfb) under a window manager that
# honours Motif hints (xfwm4): caption, outer geometry, no maximise, a
# paste - press - copy round trip through the clipboard with the mouse, and the
# same with the keyboard (Tab to the button, Enter) on text that copying must
# keep as it is.
#
#   tests/real_window.sh path/to/sumpleks path/to/sumpleks-cli
set -u
app=$(realpath "${1:?usage: real_window.sh path/to/sumpleks path/to/sumpleks-cli}")
cli=$(realpath "${2:?usage: real_window.sh path/to/sumpleks path/to/sumpleks-cli}")

if [ "${REAL_WINDOW_INNER:-}" != 1 ]; then
    for tool in xvfb-run dbus-daemon xfwm4 wmctrl xdotool xclip xprop xwininfo import compare; do
        command -v "$tool" >/dev/null || { echo "real_window: $tool is missing"; exit 77; }
    done
    export REAL_WINDOW_INNER=1 NO_AT_BRIDGE=1
    exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$app" "$cli"
fi

# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"
startDesktop

"$app" 2>/dev/null &
app_pid=$!
trap 'kill $app_pid 2>/dev/null; endDesktop' EXIT
win=$(findWindow 20 "$caption")
[ -n "$win" ] || { echo "FAIL - the window never appeared"; exit 1; }

check "caption" "$caption" "$(xdotool getwindowname "$win")"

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
spot=([memo1]="90 120" [memo2]="250 120" [button]="167 225")

# Paste into the input area, press the button with the mouse, copy the output area.
pasteInput 'Привет\nМир'
click button
check "recoded text through the clipboard" "$(printf 'priwet\nmir\n.')" "$(copied memo2)"
if [ -n "${SCREENSHOT:-}" ] && command -v import >/dev/null; then
    click memo1  # deselect, the caret back in the input area
    import -window root -crop 354x286+347+102 +repage "$SCREENSHOT"
fi

# Copying keeps every character: a no-break space, a soft hyphen and 0x98 of
# Windows-1251 go in and out through the real clipboard as they are.
pasteInput 'т.\u00A0е. а\u00ADб\u0098\nвторая'
# Enter on the focused button presses it: Tab from the input area to the
# output area, Tab to the button, Return.
xdotool key --window "$win" Tab Tab Return
expected=$(printf 't.\u00A0e. a\u00ADb\u0098\nwtoraq\n.')
check "Return on the focused button, copy keeps every character" "$expected" "$(copied memo2)"

# Keypad Enter too: empty the output area, Tab to the button, keypad Enter.
xdotool key --window "$win" ctrl+a Delete Tab KP_Enter
check "keypad Enter on the focused button" "$expected" "$(copied memo2)"

# Cut out of the input area gives back exactly what was pasted.
setClipboard '<empty>'
click memo1
xdotool key --window "$win" ctrl+a ctrl+x
waitUntil 10 clipboardChanged
check "cut keeps every character" "$(printf 'т.\u00A0е. а\u00ADб\u0098\nвторая.')" "$(clipboardText)"
check "nothing left after the cut" "<empty>." "$(copied memo1)"

# The screen preview. F2 in the input area opens it, showing the output area's
# text; a screenshot of it is the picture sumpleks-cli draws for the same text,
# pixel for pixel.
pasteInput 'Привет, мир!\nЦена: 5$ {скидка}'
click button
click memo1
xdotool key F2  # (a real key press: a window opened on a synthetic one keeps the focus from the others)
preview=$(findWindow 10 "$previewTitle")
check "F2 opens the screen preview" "$previewTitle" "$(xdotool getwindowname "$preview" 2>/dev/null)"
check "the preview is the core's picture" "0" "$(previewDifference "$preview" "$cli" 'Привет, мир!\nЦена: 5$ {скидка}\n')"

# While open it follows the output area: a new press shows the new text.
pasteInput 'Второй текст\n\x01\x02\x03 блоки'
click button
check "after a press it shows the new text" "0" "$(previewDifference "$preview" "$cli" 'Второй текст\n\x01\x02\x03 блоки\n')"

# Esc closes it; the output area's context menu opens it again (its last item).
xdotool mousemove --window "$preview" 300 300 click 1
settle 0.2
xdotool key Escape
waitUntil 30 noWindow "$previewTitle"
check "Esc closes the preview" "" "$(xdotool search --onlyvisible --name "^$previewTitle\$")"
click memo2 3
settle 0.2
xdotool key Up Up Return
preview=$(findWindow 10 "$previewTitle")
check "the context menu opens the preview" "$previewTitle" "$(xdotool getwindowname "$preview" 2>/dev/null)"
if [ -n "${PREVIEW_SCREENSHOT:-}" ]; then
    text='Привет, мир!\n\nЭто Радио-86РК: 64 знака в строке, 25 строк.\nЦена: 5$ {скидка}\n\x17\x13\x07\x03\x16\x14'
    pasteInput "$text"
    click button
    previewDifference "$preview" "$cli" "$text\n" >/dev/null  # (until the preview shows it)
    import -window "$preview" "$PREVIEW_SCREENSHOT"
fi
# Closing the main window ends the program, preview and all.
click memo1
xdotool key alt+F4
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
waitUntil 50 ended
check "closing the window ends the program" "ended" "$(kill -0 $app_pid 2>/dev/null && echo running || echo ended)"

finish

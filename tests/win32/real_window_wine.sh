#!/usr/bin/env bash
# Drives the Windows window (sumpleks.exe) in Wine on an X server (Xvfb) under
# a window manager (xfwm4), as tests/real_window.sh drives the Linux one:
# caption, outer frame, no maximise, icon, the title on the taskbar, Tab order,
# Enter on the button, paste - press - copy through the X clipboard, and the
# line rules of the text areas, and the screen preview. With SCREENSHOT=FILE.png (and imagemagick) it
# also takes a picture of the window after the first press.
#
#   tests/win32/real_window_wine.sh path/to/sumpleks.exe
#
# Wine runs in its own prefix beside the program's build folder (WINEPREFIX
# overrides it), made on the first run: Russian locale, Wine's fonts linked
# in, and the window frame drawn by Wine itself so the outer frame is exact.
set -u
exe=$(realpath "${1:?usage: real_window_wine.sh path/to/sumpleks.exe}")
here=$(dirname "$(realpath "$0")")
# The Linux build's sumpleks-cli, for the preview's picture (optional).
cli=${SUMPLEKS_CLI:-$here/../../build/cli/sumpleks-cli}

if [ "${REAL_WINDOW_INNER:-}" != 1 ]; then
    for tool in wine xvfb-run dbus-daemon xfwm4 wmctrl xdotool xclip xprop xwininfo; do
        command -v "$tool" >/dev/null || { echo "real_window_wine: $tool is missing"; exit 77; }
    done
    locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8' ||
        { echo "real_window_wine: the locale ru_RU.UTF-8 is not generated (labels would show bars)"; exit 77; }
    export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/../../wine}
    "$here/wine_prefix.sh" || exit 1
    export REAL_WINDOW_INNER=1 NO_AT_BRIDGE=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$exe"
fi
export LANG=ru_RU.UTF-8 WINEDEBUG=-all

# shellcheck source=tests/check.sh
. "$here/../check.sh"

startDesktop

wine "$exe" >/dev/null 2>&1 &
app_pid=$!
cleanup() {
    kill "$app_pid" 2>/dev/null
    wineserver -k 2>/dev/null
    [ -z "${dense:-}" ] || WINEPREFIX=$dense wineserver -k 2>/dev/null
    endDesktop
}
trap cleanup EXIT

win=$(findWindow 60 "$caption")
[ -n "$win" ] || { echo "FAIL - the window never appeared"; exit 1; }

check "caption" "$caption" "$(xdotool getwindowname "$win")"

check "outer frame" "347,102 354x286" "$(outerFrame "$win" "347,102 354x286")"

actions=$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)
check "no maximise" "" "$(grep -o MAXIMIZE <<<"$actions" | head -n 1)"
check "32x32 icon" "Icon (32 x 32):" "$(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon (32 x 32):' | head -n 1)"
# The taskbar button belongs to the application's window, titled "Сумплекс";
# the main window with the caption stays off the taskbar.
check "application title on the taskbar" "1" "$(xdotool search --name '^Сумплекс$' | wc -l)"
check "main window off the taskbar" "_NET_WM_STATE_SKIP_TASKBAR" \
    "$(xprop -id "$win" _NET_WM_STATE | grep -o _NET_WM_STATE_SKIP_TASKBAR)"

# Points inside the areas and the button, in the X window (Wine draws the frame
# inside it: the client area starts a few pixels in). Clicks alternate between
# two points per area, so that two clicks are never a double click.
spot=([memo1]="95 150" [memo1b]="60 190" [memo2]="255 150" [memo2b]="220 190" [button]="171 247")

# Paste, press with the mouse, copy back.
pasteInput 'Привет\nМир'
click button
check "paste, press, copy" "$(printf 'priwet\nmir\n.')" "$(copied memo2)"
if [ -n "${SCREENSHOT:-}" ] && command -v import >/dev/null; then
    click memo1b  # the focus back in the input area, as after typing there
    import -window root -crop 354x286+347+102 +repage "$SCREENSHOT"
fi

# Tab moves the focus Memo1 -> Memo2 -> Button1 without typing, and Enter or
# keypad Enter on the focused button presses it.
pasteInput 'Раз\n\nДва'
xdotool key --window "$win" Tab Tab Return
check "Tab, Tab, Return presses the button; blank line kept" "$(printf 'raz\n\ndwa\n.')" "$(copied memo2b)"
check "Tab typed nothing into the input area" "$(printf 'Раз\n\nДва.')" "$(copied memo1b)"
pasteInput 'Раз\n'
xdotool key --window "$win" Tab Tab KP_Enter
check "keypad Enter on the button; one trailing break adds no line" "$(printf 'raz\n.')" "$(copied memo2)"

pasteInput 'Раз\n\n'
click button
check "two trailing breaks give one empty line" "$(printf 'raz\n\n.')" "$(copied memo2b)"

# A line too long for the area is read as the lines it is shown as.
pasteInput "Длинная строка, которая не помещается в одну строку поля ввода"
click button
out=$(copied memo2)
check "a wrapped line becomes several lines" "yes" "$( [ "$(tr -cd '\n' <<<"${out%.}" | wc -c)" -ge 4 ] && echo yes)"
check "the wrapped lines join to the recoded line" \
    "dlinnaq stroka, kotoraq ne pome}aetsq w odnu stroku polq wwoda" "$(tr -d '\n' <<<"${out%.}")"

# Pressing twice gives the same, not the output twice.
pasteInput "Ёж"
click button
click button
check "twice gives the same" "$(printf 'ev\n.')" "$(copied memo2b)"

# Esc in a text area does nothing: the window and its text stay.
click memo1b
xdotool key --window "$win" Escape
settle 0.5
check "Esc in a text area leaves the window open" "$caption" "$(xdotool getwindowname "$win" 2>/dev/null)"

# The screen preview: F2 in the input area opens it, showing the output area's
# text on the machine's screen. With the Linux build's sumpleks-cli at hand, its
# picture of the same text is compared with a screenshot of the preview.
pictures=""
[ -x "$cli" ] && command -v import >/dev/null && command -v compare >/dev/null && pictures=yes
pasteInput 'Привет, мир!\nЦена: 5$ {скидка}'
click button
click memo1b
xdotool key --window "$win" F2
preview=$(findWindow 20 "$previewTitle")
check "F2 opens the screen preview" "$previewTitle" "$(xdotool getwindowname "$preview" 2>/dev/null)"
if [ -n "$pictures" ]; then
    check "the preview is the core's picture" "0" "$(previewDifference "$preview" "$cli" 'Привет, мир!\nЦена: 5$ {скидка}\n')"
fi
# Esc closes it; the output area's context menu opens it again (its last item).
xdotool key --window "$preview" Escape
waitUntil 50 noWindow "$previewTitle"
check "Esc closes the preview" "" "$(xdotool search --onlyvisible --name "^$previewTitle\$")"
click memo2 3
settle 0.5
xdotool key Up Up Return
preview=$(findWindow 20 "$previewTitle")
check "the context menu opens the preview" "$previewTitle" "$(xdotool getwindowname "$preview" 2>/dev/null)"

# The preview's context menu chooses the machine: the ЮТ-88 (fourth), with its
# 28 rows and "$"; the picture is the core's for that machine.
xdotool mousemove --window "$preview" 200 200 click 3
settle 0.5
xdotool key Down Down Down Down Return
if [ -n "$pictures" ]; then
    check "the preview shows the machine chosen" "0" \
        "$(previewDifference "$preview" "$cli" 'Привет, мир!\nЦена: 5$ {скидка}\n' ut88)"
fi

# "Сохранить для РК…" (the output area's last item) saves a program tape for the
# machine the preview showed, named in the save dialog; a name without an
# extension gets the machine's (.rku). (The preview is closed first: it may
# cover the main window on this small screen.)
xdotool key --window "$preview" Escape
waitUntil 50 noWindow "$previewTitle"
click memo2b 3
settle 0.5
xdotool key Up Return
dialog=$(findWindow 20 "$saveTitle")
check "the save dialog opens" "$saveTitle" "$(xdotool getwindowname "$dialog" 2>/dev/null)"
settle 0.5  # (its name field takes the focus once it is shown)
xdotool type --window "$dialog" "Z:${work//\//\\}\\privet"
xdotool key --window "$dialog" Return
waitUntil 60 test -f "$work/privet.rku"
check "the program tape is written" "yes" "$([ -f "$work/privet.rku" ] && echo yes)"
if [ -x "$cli" ]; then
    check "the tape reads back as the text" "$(printf 'ПРИВЕТ, МИР!\nЦЕНА: 5$ ШСКИДКАЩ')" "$("$cli" --decode "$work/privet.rku")"
fi

# Nothing to recode: the output area is emptied.
click memo1b
xdotool key --window "$win" ctrl+a Delete
click button
check "empty input clears the output" "<empty>." "$(copied memo2)"

# No length limit: 40,000 characters go in and come out whole (the default
# limit of an edit control would cut them at 30,000). A long text takes Wine a
# moment to lay out, so the output is read until it is there.
pasteInput '%s' "$(printf 'жжжж %.0s' $(seq 8000))"
click button
wholeOutput() { count=$(copied memo2b | tr -cd 'v' | wc -c); [ "$count" -gt 0 ]; }
waitUntil 20 wholeOutput
check "40,000 characters, no limit" "32000" "$count"

# On a denser screen the window, its components and the heading's font grow by
# the height of the window's font there over 13 pixels: at 144 pixels per inch
# "MS Sans Serif" is 16 pixels high here, so 354x286 becomes 436x352. The same
# prefix, copied, with that density set.
# Each Wine step here is bounded: a step that hangs is named and the test
# goes on to its end, instead of waiting out ctest's limit in silence.
bounded() {  # bounded SECONDS WHAT COMMAND...
    local seconds=$1 what=$2
    shift 2
    timeout "$seconds" "$@" >/dev/null 2>&1 && return 0
    echo "FAIL - $what did not end within $seconds s"
    failures=$((failures + 1))
    return 1
}
kill "$app_pid" 2>/dev/null
wineserver -k 2>/dev/null
bounded 30 "the first prefix's wineserver" wineserver -w
dense=$work/dense
cp -a "$WINEPREFIX" "$dense"
# Debian's Wine keeps the name of the prefix's server folder under /tmp in the
# prefix's file "wineserver": the copy must make its own, not share the first's.
rm -f "$dense/wineserver"
if bounded 60 "wine reg add in the copy" env WINEPREFIX="$dense" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f &&
    bounded 30 "the copy's wineserver" env WINEPREFIX="$dense" wineserver -w; then
    WINEPREFIX=$dense wine "$exe" >/dev/null 2>&1 &
    app_pid=$!
    win=$(findWindow 60 "$caption")
    check "at 144 pixels per inch" "347,102 436x352" "$(outerFrame "$win" "347,102 436x352")"
fi
WINEPREFIX=$dense wineserver -k 2>/dev/null

finish

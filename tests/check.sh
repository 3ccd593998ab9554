# shellcheck shell=bash
# Sourced by the real-window tests (the Linux window's and, under Wine, the
# Windows window's): check NAME EXPECTED ACTUAL prints "ok" or "FAIL" with both
# values and counts it; finish prints the counts and fails if anything failed.
# Then the steps both tests take: waiting for a window or a state, clicking,
# pasting and copying through the X clipboard, and comparing the screen preview
# with sumpleks-cli's picture.

# The windows' titles. (Used by the scripts that source this, as is their $win,
# the window under test; so they are neither unused nor unset here.)
# shellcheck disable=SC2034,SC2154
caption="Сумплекс by Ulvorin"
previewTitle="Экран РК"
saveTitle="Сохранить для РК"

failures=0
passed=0
check() {
    if [ "$2" == "$3" ]; then
        echo "ok   - $1"
        passed=$((passed + 1))
    else
        echo "FAIL - $1: expected [$2], got [$3]"
        failures=$((failures + 1))
    fi
}
finish() {
    echo "$passed passed, $failures failed"
    [ "$failures" -eq 0 ]
}

# The outer frame of an X window as "x,y wxh": its place and size less the
# frame the window manager drew around it. A program may fix its size once it
# knows its frame, so this waits up to 5 s for the frame to become EXPECTED.
outerFrame() {  # outerFrame WINDOW EXPECTED
    local outer="" l r t b info x y w h
    for _ in $(seq 50); do
        read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | sed 's/,//g')
        info=$(xwininfo -id "$1")
        x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
        y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
        w=$(awk '/Width:/ {print $2}' <<<"$info")
        h=$(awk '/Height:/ {print $2}' <<<"$info")
        outer="$((x - ${l:-0})),$((y - ${t:-0})) $((w + ${l:-0} + ${r:-0}))x$((h + ${t:-0} + ${b:-0}))"
        [ "$outer" == "$2" ] && break
        sleep 0.1
    done
    echo "$outer"
}

# The desktop a real-window test runs on, on the X server it was started on: a
# session bus and xfwm4 (which honours the window's hints), each ended by its
# own pid in endDesktop, with the test's scratch folder $work.
startDesktop() {
    work=$(mktemp -d)
    dbus_pid=$(dbus-daemon --session --fork --print-pid 1 --print-address 2 2>"$work/bus" | head -n 1)
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
    xfwm4 --compositor=off >/dev/null 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
}
endDesktop() {
    stopClipboard
    kill "$wm_pid" "$dbus_pid" 2>/dev/null
    rm -rf "$work"
}

# waitUntil TENTHS COMMAND [ARGUMENT...]: runs COMMAND every tenth of a second
# until it succeeds, at most TENTHS times; fails if it never did.
waitUntil() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# findWindow SECONDS TITLE: the first visible window titled TITLE, once there is one.
findWindow() { timeout "$1" xdotool search --sync --onlyvisible --name "^$2\$" | head -n 1; }
# noWindow TITLE: succeeds when no visible window is titled TITLE.
noWindow() { [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }

# A pause for what cannot be watched from outside the program: where a click
# has put the keyboard focus, and that a context menu has opened under the mouse.
settle() { sleep "$1"; }

# click SPOT [BUTTON]: a click at one of the script's named points ($spot) of $win.
declare -A spot=()
click() {
    # shellcheck disable=SC2086  # (a spot is two words, x and y)
    xdotool mousemove --window "$win" ${spot[$1]} click "${2:-1}"
    settle 0.2
}
# pasteInput FORMAT [ARGUMENT...]: that text (as printf makes it) into the input area
# (spot memo1), replacing what it held.
pasteInput() {
    setClipboard "$@"
    click memo1
    xdotool key --window "$win" ctrl+a ctrl+v
}
# copied SPOT: the text of the area there, copied through the clipboard, with a
# "." (see clipboardText); "<empty>." for an empty area, which copies nothing.
copied() {
    setClipboard '<empty>'
    click "$1"
    xdotool key --window "$win" ctrl+a ctrl+c
    waitUntil 10 clipboardChanged >/dev/null
    clipboardText
}

# setClipboard FORMAT [ARGUMENT...]: the X clipboard holds that text (as printf
# makes it), served by an xclip of the test's own. It is stopped by its pid,
# never by a pattern, which would end every matching process on the machine.
xclip_pid=""
setClipboard() {
    stopClipboard
    # shellcheck disable=SC2059
    printf "$@" > "$work/clip"
    xclip -selection clipboard -quiet -i "$work/clip" >/dev/null 2>&1 &
    xclip_pid=$!
    waitUntil 50 clipboardHolds "$work/clip"
}
clipboardHolds() { cmp -s <(xclip -o -selection clipboard 2>/dev/null) "$1"; }
clipboardChanged() { ! clipboardHolds "$work/clip"; }
stopClipboard() {
    [ -n "$xclip_pid" ] && kill "$xclip_pid" 2>/dev/null
    xclip_pid=""
}
# The clipboard's text, and a "." (so that $(...) keeps its final line breaks).
clipboardText() { xclip -o -selection clipboard 2>/dev/null; printf .; }

# previewDifference WINDOW CLI TEXT [MACHINE]: how many pixels of the screen
# preview's picture differ from sumpleks-cli's --format png of TEXT (printf's
# %b) on that machine (rk86 by default). The picture's size, and the colour and
# place of its frame's top left corner (its first pixel that is not black), come
# from sumpleks-cli's picture; it is cut out of a screenshot of WINDOW where that
# colour first appears. Screenshots are taken until they match, for a few seconds.
previewDifference() {
    printf '%b' "$3" | "$2" -q --format png --machine "${4:-rk86}" -o "$work/expected.png"
    local size first corner colour found difference=""
    size=$(identify -format '%wx%h' "$work/expected.png")
    first=$(convert "$work/expected.png" txt:- | grep -v '^#' | grep -v -m 1 -i '#000000')
    corner=${first%%:*}
    colour=$(grep -o '#[0-9A-Fa-f]\{6\}' <<<"$first" | head -n 1)
    for _ in $(seq 20); do
        import -window "$1" "$work/shot.png" 2>/dev/null
        found=$(convert "$work/shot.png" txt:- | grep -m 1 -i "$colour" | cut -d: -f1)
        if [ -n "$found" ]; then
            convert "$work/shot.png" -crop "$size+$((${found%,*} - ${corner%,*}))+$((${found#*,} - ${corner#*,}))" \
                +repage "$work/preview.png"
            difference=$(compare -metric AE "$work/preview.png" "$work/expected.png" null: 2>&1)
            [ "$difference" == 0 ] && break
        fi
        sleep 0.25
    done
    if [ -n "${KEEP_SHOTS:-}" ]; then cp "$work/preview.png" "$work/expected.png" "$KEEP_SHOTS/"; fi
    echo "${difference:-no frame in the screenshot}"
}

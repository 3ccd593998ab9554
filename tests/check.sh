# shellcheck shell=bash
# Sourced by the real-window tests: check NAME EXPECTED ACTUAL prints "ok" or
# "FAIL" with both values and counts it; finish prints the counts and fails if
# anything failed; outerFrame WINDOW EXPECTED waits a moment for a window's
# outer frame to become EXPECTED and prints it.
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
    sleep 0.2
}
stopClipboard() {
    [ -n "$xclip_pid" ] && kill "$xclip_pid" 2>/dev/null
    xclip_pid=""
}
# The clipboard's text, and a "." (so that $(...) keeps its final line breaks).
clipboardText() { xclip -o -selection clipboard 2>/dev/null; printf .; }

# previewDifference WINDOW CLI TEXT [MACHINE ROWS]: how many pixels of the screen
# preview's picture differ from sumpleks-cli's --format png of TEXT (printf's %b),
# on that machine with its rows of screen (rk86 and 25 by default). The
# picture is cut out of a screenshot of WINDOW where its frame is: the frame's
# top left corner is 4 pixels in from the picture's (a margin of 4 dots, framed
# half-way, 2 pixels a dot).
previewDifference() {
    sleep 0.5
    import -window "$1" "$work/shot.png" 2>/dev/null
    local corner
    corner=$(convert "$work/shot.png" txt:- | grep -m 1 -i '#505050' | cut -d: -f1)
    [ -n "$corner" ] || { echo "no frame in the screenshot"; return; }
    local height=$(( (8 + ${5:-25} * 10) * 2 ))
    convert "$work/shot.png" -crop "784x$height+$((${corner%,*} - 4))+$((${corner#*,} - 4))" +repage "$work/preview.png"
    printf '%b' "$3" | "$2" -q --format png --machine "${4:-rk86}" -o "$work/expected.png"
    compare -metric AE "$work/preview.png" "$work/expected.png" null: 2>&1
    if [ -n "${KEEP_SHOTS:-}" ]; then cp "$work/preview.png" "$work/expected.png" "$KEEP_SHOTS/"; fi
}

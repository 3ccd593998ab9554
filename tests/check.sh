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

#!/usr/bin/env bash
# Takes the README's screenshots of the real windows: the Linux one
# (ui/window.png) and its screen preview (ui/screen.png) under Xvfb with
# xfwm4, and the Windows one
# (ui/window-windows.png) in Wine, when it has been built (tests/win32/run.sh).
# The program is started, text pasted, the button pressed, and the outer frame
# captured. Needs the packages of the real-window tests and imagemagick.
#
#   packaging/screenshot.sh [path/to/sumpleks [path/to/sumpleks.exe [path/to/sumpleks-cli]]]
set -euo pipefail
root=$(dirname "$(realpath "$0")")/..
app=$(realpath "${1:-$root/build/ui/qt/sumpleks}")
exe=${2:-$root/build-win/ui/win32/sumpleks.exe}
cli=$(realpath "${3:-$root/build/cli/sumpleks-cli}")
command -v import >/dev/null || { echo "screenshot: 'import' is missing (package imagemagick)"; exit 1; }
SCREENSHOT=$(realpath "$root/ui/window.png") PREVIEW_SCREENSHOT=$(realpath "$root/ui")/screen.png \
    "$root/tests/real_window.sh" "$app" "$cli"
echo "wrote ui/window.png and ui/screen.png"
if [ -f "$exe" ]; then
    export WINEPREFIX=${WINEPREFIX:-$(realpath "$root/build-win")/wine}
    SCREENSHOT=$(realpath "$root/ui")/window-windows.png "$root/tests/win32/real_window_wine.sh" "$exe"
    echo "wrote ui/window-windows.png"
fi

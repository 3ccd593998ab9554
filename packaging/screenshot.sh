#!/usr/bin/env bash
# Takes the README's screenshot (ui/window.png) of the real window: the program
# is started under Xvfb with xfwm4, text is pasted, the button pressed, and the
# outer frame captured. Needs the packages of the real-window test and imagemagick.
#
#   packaging/screenshot.sh [path/to/sumpleks]
set -euo pipefail
root=$(dirname "$(realpath "$0")")/..
app=$(realpath "${1:-$root/build/ui/sumpleks}")
command -v import >/dev/null || { echo "screenshot: 'import' is missing (package imagemagick)"; exit 1; }
SCREENSHOT=$(realpath "$root/ui/window.png") "$root/tests/real_window.sh" "$app"
echo "wrote ui/window.png"

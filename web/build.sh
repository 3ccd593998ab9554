#!/usr/bin/env bash
# Builds the page, build-web/web/sumpleks.html, with Debian's Emscripten
# (installed first if it is missing, with sudo when not root).
# Debian's emcc finds its JavaScript modules through NODE_PATH, which a Node.js
# that is not Debian's leaves unset: it is set here for the whole build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/packaging/install-missing.sh" emscripten cmake make python3 python3-polib
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S "$root" -B "$root/build-web" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-web" --parallel "$(nproc)"
ls -l "$root/build-web/web/sumpleks.html"

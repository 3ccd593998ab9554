#!/usr/bin/env bash
# Installs what is missing (Debian or Ubuntu packages), builds, then starts the
# program, runs every test, or installs the program as a Debian package.
#
#   ./setup.sh run       build and start sumpleks
#   ./setup.sh test      build and run all tests
#   ./setup.sh install   build the Debian package and install it
set -euo pipefail
cd "$(dirname "$0")"

action=${1:-}
case "$action" in
    run | test | install) ;;
    *) echo "usage: $0 run|test|install" >&2; exit 2 ;;
esac

build_packages=(g++ make cmake dpkg-dev python3 python3-polib qt6-base-dev libpng-dev fonts-dejavu-core fonts-liberation2)
page_packages=(emscripten)
test_packages=(libgtest-dev gettext libz80ex-dev mame mame-tools sox pasmo z80asm binutils-z80 sdcc enca imagemagick xvfb xauth xfwm4 dbus wmctrl xdotool xclip x11-utils desktop-file-utils appstream
               "${page_packages[@]}" chromium chromium-driver python3-selenium)
package_packages=(dpkg-dev file "${page_packages[@]}")  # cpack reads the package's dependencies off the binaries
packages=("${build_packages[@]}")
[ "$action" == test ] && packages+=("${test_packages[@]}")
[ "$action" == install ] && packages+=("${package_packages[@]}")

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

packaging/install-missing.sh "${packages[@]}"

# The page (build-web/web/sumpleks.html) for the tests and the package.
[ "$action" != run ] && web/build.sh

# The tests (and what they need) only for the test command.
testing=OFF
[ "$action" == test ] && testing=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=$testing
cmake --build build --parallel "$(nproc)"

if [ "$action" == run ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "Built build/ui/qt/sumpleks, but there is no display to open its window on." >&2
        echo "Run this from a desktop session, or on a virtual screen (package xvfb): xvfb-run -a ./setup.sh run" >&2
        exit 1
    fi
    exec build/ui/qt/sumpleks
fi
if [ "$action" == install ]; then
    rm -f build/sumpleks_*.deb
    (cd build && cpack -G DEB >/dev/null)
    deb=$(ls build/sumpleks_*.deb)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$PWD/$deb"
    echo "Installed $deb: sumpleks and sumpleks-cli are on your PATH."
    exit 0
fi
ctest --test-dir build --output-on-failure

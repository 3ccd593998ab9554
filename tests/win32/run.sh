#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 and runs their tests under Wine:
# the recoding core's unit tests and the window driven on an X server. Installs
# what is missing first (Debian or Ubuntu packages, with sudo when not root),
# and generates the Russian locale Wine needs for the window's fonts.
#
#   tests/win32/run.sh           build into build-win/ and test
#   tests/win32/run.sh bench     also time the button under Wine
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-win

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
packages=(g++-mingw-w64-x86-64-posix cmake make libgtest-dev wine wine64 fonts-wine locales
          xvfb xauth xfwm4 dbus wmctrl xdotool xclip x11-utils)
"$root/packaging/install-missing.sh" "${packages[@]}"
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
    echo "Generating the locale ru_RU.UTF-8"
    "${sudo[@]}" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
fi

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    >/dev/null
cmake --build "$build" --parallel "$(nproc)"

export WINEPREFIX=$build/wine WINEDEBUG=-all
"$root/tests/win32/wine_prefix.sh"
ctest --test-dir "$build" --output-on-failure
(cd "$build" && cpack >/dev/null && echo "package: $(ls "$build"/sumpleks-*-win64.zip)")

if [ "${1:-}" == bench ]; then
    xvfb-run -a -s "-screen 0 1024x768x24" env LANG=ru_RU.UTF-8 wine "$build/tests/win32/window_bench_win32.exe"
fi
wineserver -k 2>/dev/null || true

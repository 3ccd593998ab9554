#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 and runs their tests under Wine:
# the recoding core's unit tests, the window driven on an X server, and
# sumpleks-cli.exe through the command-line and toolchain tests of the Linux
# build (build/, made by ./setup.sh test), then makes the zip and checks it. Installs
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
packages=(g++-mingw-w64-x86-64-posix cmake make libgtest-dev groff-base wine wine64 fonts-wine locales
          xvfb xauth xfwm4 dbus wmctrl xdotool xclip x11-utils pasmo z80asm binutils-z80 sdcc enca mame-tools unzip)
"$root/packaging/install-missing.sh" "${packages[@]}"
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
    echo "Generating the locale ru_RU.UTF-8"
    "${sudo[@]}" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo[@]}" locale-gen >/dev/null
fi

# The zip carries the page: built first where it is missing.
[ -f "$root/build-web/web/sumpleks.html" ] || "$root/web/build.sh"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    >/dev/null
cmake --build "$build" --parallel "$(nproc)"

export WINEPREFIX=$build/wine WINEDEBUG=-all
"$root/tests/win32/wine_prefix.sh"
# The window's test first: it ends its own Wine server. Then one server for all
# the other tests, kept up (-p) so that a program starting just as the server
# exits after the last one never loses its connection.
ctest --test-dir "$build" --output-on-failure -R '^real_window_wine$'
# The window's server must be gone first: a "wineserver -p" run while another
# server is still up may leave no persistent one (in 1 of 3 tries here no
# server was left 8 s later), and then a server that exits when idle may take a
# program with it as it starts (exit status 1, with "wine client error:
# recvmsg" or nothing at all: 2 of 1000 runs of sumpleks-cli.exe here; none in
# 1000 with a persistent server). So the old server is waited out, and the
# persistent one runs in the foreground of a process of ours, checked to be
# still there after more than a server's 3 s of idle time.
server=
for attempt in 1 2 3; do
    wineserver -k 2>/dev/null || true
    wineserver -w
    wineserver -f -p &
    server=$!
    sleep 4
    kill -0 "$server" 2>/dev/null && break
    echo "run.sh: the persistent wineserver did not stay up (attempt $attempt)"
    server=
done
[ -n "$server" ] || { echo "FAIL - wineserver -p did not keep a server up"; exit 1; }
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine's own services start with the first program and live as long as the
# server: started here, apart, they hold no test's output open (ctest would
# wait for them to close it).
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
ctest --test-dir "$build" --output-on-failure -E '^real_window_wine$'

# On a console (a terminal, which Wine gives a Windows program as its console),
# sumpleks-cli.exe writes its text and messages as wide characters: Russian
# reads as Russian, whatever the console's code page.
printf 'priwet\n' > "$build/console.bin"
# (Wine draws the console on the terminal with escape sequences, moving the cursor
# over spaces: they go, and so do the spaces, before comparing.)
onConsole() { script -qc "$1" /dev/null | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r '; }
shown=$(onConsole "wine '$build/cli/sumpleks-cli.exe' --decode '$build/console.bin'; wine '$build/cli/sumpleks-cli.exe' 'Нет такого.txt'")
for expected in "ПРИВЕТ" "sumpleks-cli: Нет такого.txt: No such file or directory"; do
    grep -qF "${expected// /}" <<<"$shown" || { echo "FAIL - on a console: [$expected] not in [$shown]"; exit 1; }
done
echo "ok   - text and messages on a console read as Russian"
(cd "$build" && rm -f sumpleks-*-win64.zip && cpack >/dev/null)
zip=$(ls "$build"/sumpleks-*-win64.zip)
echo "package: $zip"
# The zip holds the two programs, the page, the Windows README and the manual as text (English and
# Russian) and the licence; nothing else.
contents=$(LC_ALL=C.UTF-8 unzip -Z1 "$zip" | LC_ALL=C sort | paste -sd ' ')
expected="LICENSE README.ru.txt README.txt sumpleks-cli.exe sumpleks-cli.ru.txt sumpleks-cli.txt sumpleks.exe sumpleks.html"
[ "$contents" == "$expected" ] || { echo "FAIL - the zip holds [$contents], not [$expected]"; exit 1; }

if [ "${1:-}" == bench ]; then
    xvfb-run -a -s "-screen 0 1024x768x24" env LANG=ru_RU.UTF-8 wine "$build/tests/win32/window_bench_win32.exe"
fi
wineserver -k 2>/dev/null || true

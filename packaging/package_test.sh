#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it as a user would,
# checks it with lintian (no errors allowed; warnings and notes are shown) and
# what it installed (both programs on PATH, their manual pages, the window
# opening under Xvfb, the desktop files, the page), then removes it and checks that
# nothing is left.
# Changes the system: run it as root, on a machine meant for it (CI).
#
#   packaging/package_test.sh [build-folder]
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
id=$(sed -n 's/^set(SUMPLEKS_APP_ID \(.*\))$/\1/p' "$here/../CMakeLists.txt")

[ "$(id -u)" -eq 0 ] || { echo "package_test: needs root (it installs and removes a package)"; exit 1; }
"$here/install-missing.sh" dpkg-dev file xvfb xauth xdotool lintian man-db

failures=0
passed=0
check() {  # check NAME COMMAND...
    if "${@:2}" >/dev/null 2>&1; then echo "ok   - $1"; passed=$((passed + 1)); else echo "FAIL - $1"; failures=$((failures + 1)); fi
}

cd "$build"
rm -f sumpleks_*.deb
cpack -G DEB >/dev/null
deb=$(ls sumpleks_*.deb)
echo "package: $deb"
echo "depends: $(dpkg-deb -f "$deb" Depends)"
check "dependencies read off the binaries" bash -c "dpkg-deb -f '$deb' Depends | grep -q libqt6widgets6"
# lintian exits non-zero on an error; its warnings and notes are printed for the log.
lintian --display-info --pedantic "$deb" 2>&1 | grep -v '^running with root' | sed 's/^/lintian: /' || true
check "lintian finds no errors" lintian --fail-on error "$deb"

dpkg -r sumpleks >/dev/null 2>&1 || true
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
dpkg -L sumpleks | sort > "$build/installed-files"

check "sumpleks-cli on PATH" test "$(command -v sumpleks-cli)" == /usr/bin/sumpleks-cli
check "sumpleks-cli --version runs" bash -c "sumpleks-cli --version | grep -q '^sumpleks-cli '"
check "sumpleks-cli recodes" bash -c "[ \"\$(printf 'Привет\n' | sumpleks-cli)\" == priwet ]"
check "manual pages" bash -c "man -w sumpleks-cli && man -w sumpleks && man sumpleks | grep -q 'Radio-86RK'"
check "the Russian manual page where man looks under a Russian locale" bash -c \
    "[ \"\$(man -L ru -w sumpleks-cli)\" = /usr/share/man/ru/man1/sumpleks-cli.1.gz ] &&
     zcat /usr/share/man/ru/man1/sumpleks-cli.1.gz | grep -q 'перекодирует русский текст'"
check "sumpleks --help and --version without a display" bash -c "
    env -u DISPLAY -u WAYLAND_DISPLAY sumpleks --help | grep -q '^Usage: sumpleks' &&
    [ \"\$(env -u DISPLAY -u WAYLAND_DISPLAY sumpleks --version)\" == 'sumpleks $(dpkg-deb -f "$deb" Version)' ]"
check "desktop entry" test -f "/usr/share/applications/$id.desktop"
check "metainfo" test -f "/usr/share/metainfo/$id.metainfo.xml"
check "the page" cmp /usr/share/sumpleks/sumpleks.html "$here/../build-web/web/sumpleks.html"
check "icons" test -f "/usr/share/icons/hicolor/256x256/apps/$id.png" -a -f "/usr/share/icons/hicolor/scalable/apps/$id.svg"
# shellcheck disable=SC2016  # (the script is expanded by the bash it is given to, on the virtual screen)
check "installed window opens under Xvfb" xvfb-run -a bash -c '
    export NO_AT_BRIDGE=1
    sumpleks 2>/dev/null & pid=$!
    found=$(timeout 20 xdotool search --sync --name "^Сумплекс by Ulvorin$" | head -n 1)
    kill $pid
    [ -n "$found" ]'

DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq sumpleks >/dev/null
check "package removed" bash -c "! dpkg -s sumpleks 2>/dev/null | grep -q '^Status: install ok installed'"
left=$(while read -r f; do [ -e "$f" ] && [ ! -d "$f" ] && echo "$f"; done < "$build/installed-files" || true)
check "no installed file left behind" test -z "$left"
[ -z "$left" ] || echo "$left"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in ($WINEPREFIX), once: Wine's
# own fonts linked into its Fonts folder (Debian's Wine does not find them
# otherwise, and the labels show bars), and the window frames drawn by Wine
# itself, so a window's X frame is exactly its Windows outer rectangle.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/.sumpleks-ready" ] && exit 0

echo "wine_prefix: making $WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
wineserver -w
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for f in /usr/share/wine/fonts/*; do
    [ -e "$fonts/$(basename "$f")" ] || ln -s "$f" "$fonts/"
done
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -w
touch "$WINEPREFIX/.sumpleks-ready"

#!/bin/sh
# Takes the README's screenshot of the Windows window: ZUNA_UMD.exe of a Windows build under
# Wine on a virtual display (Xvfb), started with a small made-up UMD image as its argument, in
# a Wine prefix and settings of its own (nothing of the user's is read or written).
# Usage: scripts/windows-screenshot.sh [windows build folder]   (default: build-win)
# Writes docs/screenshots/window-win-en.png.
set -e
cd "$(dirname "$0")/.."
WIN_BUILD=$(realpath "${1:-build-win}")
OUT=$(pwd)/docs/screenshots
for tool in xvfb-run xdotool import genisoimage wine; do
    command -v "$tool" >/dev/null || { echo "windows-screenshot: $tool is missing" >&2; exit 1; }
done
[ -f "$WIN_BUILD/ZUNA_UMD.exe" ] || { echo "windows-screenshot: no $WIN_BUILD/ZUNA_UMD.exe" >&2; exit 1; }
mkdir -p "$OUT"

WORK=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WORK"' EXIT
export WINEPREFIX="$WORK/wineprefix" WINEDEBUG=-all LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8

# The program with its language files, as the zip holds them.
mkdir -p "$WORK/app/lang"
cp "$WIN_BUILD/ZUNA_UMD.exe" "$WORK/app/"
cp lang/*.lang "$WORK/app/lang/"

T="$WORK/tree"
mkdir -p "$T/PSP_GAME/SYSDIR" "$T/PSP_GAME/USRDIR/DATA"
head -c 64 /dev/zero >"$T/UMD_DATA.BIN"
head -c 1320 /dev/zero >"$T/PSP_GAME/PARAM.SFO"
head -c 9127 /dev/zero >"$T/PSP_GAME/ICON0.PNG"
head -c 151040 /dev/zero >"$T/PSP_GAME/PIC1.PNG"
head -c 1843200 /dev/zero >"$T/PSP_GAME/SYSDIR/EBOOT.BIN"
head -c 4194304 /dev/zero >"$T/PSP_GAME/USRDIR/DATA/DATA.BIN"
genisoimage -quiet -XA -N -V "PSP GAME" -o "$WORK/game.iso" "$T"

cat >"$WORK/session.sh" <<'SESSION'
set -e
wineboot -i >/dev/null 2>&1
wineserver -w
wine "$WORK/app/ZUNA_UMD.exe" "$WORK/game.iso" >/dev/null 2>&1 &
# The window's title names the image once it is open.
for i in $(seq 1 100); do
    ID=$(xdotool search --name "game.iso" 2>/dev/null | head -n 1) && [ -n "$ID" ] && break
    sleep 0.3
done
[ -n "$ID" ] || { echo "windows-screenshot: the window did not open" >&2; exit 1; }
sleep 2
import -window "$ID" "$OUT/window-win-en.png"
xdotool windowclose "$ID" 2>/dev/null || true
SESSION
WORK="$WORK" OUT="$OUT" xvfb-run -a -s "-screen 0 1024x768x24" sh "$WORK/session.sh"
echo "$OUT/window-win-en.png"

#!/bin/sh
# Takes the screenshots of the README and the AppStream metadata: the English window with an
# image open, in its root and in a folder, the offset box, and a task in progress. Runs the
# program under Xvfb with settings of its own (nothing of the user's is read or written), opens
# the image through the window's own "Open ISO" button and file dialog (xdotool) and grabs the
# window (import); the offset box and the task come from zuna_screenshots, which drives the
# same window from inside (tests/ui_main/screenshots_tool.cpp).
# Usage: scripts/screenshots.sh [path/to/ZUNA_UMD]   (default: build/ZUNA_UMD)
# Writes docs/screenshots/window-en.png, window-en-folder.png, offset-en.png and task-en.png.
set -e
cd "$(dirname "$0")/.."
PROGRAM=$(realpath "${1:-build/ZUNA_UMD}")
OUT=$(pwd)/docs/screenshots
for tool in xvfb-run xdotool import genisoimage cmake; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done
[ -x "$PROGRAM" ] || { echo "screenshots: no program at $PROGRAM" >&2; exit 1; }
mkdir -p "$OUT"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A small UMD image of a made-up game.
T="$WORK/tree"
mkdir -p "$T/PSP_GAME/SYSDIR" "$T/PSP_GAME/USRDIR/DATA" "$T/PSP_GAME/USRDIR/MOVIE"
head -c 64 /dev/zero >"$T/UMD_DATA.BIN"
head -c 1320 /dev/zero >"$T/PSP_GAME/PARAM.SFO"
head -c 9127 /dev/zero >"$T/PSP_GAME/ICON0.PNG"
head -c 151040 /dev/zero >"$T/PSP_GAME/PIC1.PNG"
head -c 1843200 /dev/zero >"$T/PSP_GAME/SYSDIR/EBOOT.BIN"
head -c 524288 /dev/zero >"$T/PSP_GAME/SYSDIR/BOOT.BIN"
head -c 4194304 /dev/zero >"$T/PSP_GAME/USRDIR/DATA/DATA.BIN"
head -c 2097152 /dev/zero >"$T/PSP_GAME/USRDIR/MOVIE/OPENING.PMF"
genisoimage -quiet -XA -N -V "PSP GAME" -o "$WORK/game.iso" "$T"
cp "$WORK/game.iso" "$WORK/game2.iso"
# What the offset box would write, and a file whose import takes long enough to be seen.
head -c 4096 /dev/zero >"$WORK/patch.bin"
head -c 1073741824 /dev/zero >"$WORK/big.bin"

cat >"$WORK/session.sh" <<'SESSION'
set -e
XDG_CONFIG_HOME="$CONFIG" LANG=en_US.UTF-8 LC_ALL= "$PROGRAM" &
pid=$!
win=$(xdotool search --sync --onlyvisible --pid $pid --name ZUNA_UMD | head -1)
xdotool windowsize "$win" 720 540
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$win")"
wx=$X
wy=$Y
# "Open ISO" is the top left button; the file dialog's name field takes the path.
xdotool mousemove $((wx + 40)) $((wy + 21))
sleep 0.3
xdotool click 1
dlg=$(xdotool search --sync --onlyvisible --pid $pid --name "^Open$" | head -1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$dlg")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 60))
sleep 0.3
xdotool click 1
sleep 0.3
xdotool type --delay 10 "$IMAGE"
xdotool key Return
sleep 2
import -window "$win" "$OUT/window-en.png"
# Down into PSP_GAME, the first row of the list.
xdotool mousemove $((wx + 60)) $((wy + 137))
sleep 0.3
xdotool click --repeat 2 --delay 80 1
sleep 2
import -window "$win" "$OUT/window-en-folder.png"
kill $pid
SESSION
PROGRAM="$PROGRAM" IMAGE="$WORK/game.iso" OUT="$OUT" CONFIG="$WORK/config" \
    xvfb-run -a -s "-screen 0 1024x768x24" sh "$WORK/session.sh"

# The offset box and a task in progress, rendered by the window itself (a picture grabbed
# from the screen could catch a box before the X server has painted it).
BUILD=$(dirname "$PROGRAM")
cmake --build "$BUILD" --target zuna_screenshots >/dev/null
XDG_CONFIG_HOME="$WORK/config2" LANG=en_US.UTF-8 LC_ALL= \
    xvfb-run -a -s "-screen 0 1024x768x24" "$BUILD/tests/ui_main/zuna_screenshots" "$BUILD" \
    "$WORK/game2.iso" "$WORK/patch.bin" "$WORK/big.bin" "$OUT"
echo "screenshots: $OUT/window-en.png $OUT/window-en-folder.png $OUT/offset-en.png $OUT/task-en.png"

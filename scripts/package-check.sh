#!/bin/sh
# Makes the Debian package from a finished build (default: build/), unpacks it into a
# throwaway root and checks the installed programs and files: versions, an image read by the
# installed zuna-iso, the installed window finding its English language file, the metadata,
# desktop entry and manual pages passing their validators, and the shell completion.
set -e
cd "$(dirname "$0")/.."
BUILD=${1:-build}

fail() {
    echo "package check: $*" >&2
    exit 1
}

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$VERSION" ] || fail "no project version in $BUILD/CMakeCache.txt"
rm -f "$BUILD"/zuna-umd_*.deb
(cd "$BUILD" && cpack -G DEB >cpack.log 2>&1) || { cat "$BUILD/cpack.log"; fail "cpack failed"; }
DEB="$BUILD/zuna-umd_${VERSION}_amd64.deb"
[ -f "$DEB" ] || fail "$DEB was not made"
echo "-- $DEB"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ROOT="$WORK/root"
dpkg -x "$DEB" "$ROOT"

# Package fields: dependencies come from the linked libraries.
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for lib in libc6 libstdc++6 libqt6widgets6 libqt6svg6; do
    echo "$DEPENDS" | grep -q "$lib" || fail "Depends lacks $lib: $DEPENDS"
done

# Where everything goes.
for f in usr/bin/ZUNA_UMD usr/bin/zuna-iso \
    usr/share/zuna-umd/lang/en-US.lang \
    usr/share/applications/zuna_umd.desktop \
    usr/share/mime/packages/zuna_umd-zso.xml \
    usr/share/icons/hicolor/scalable/apps/zuna_umd.svg \
    usr/share/icons/hicolor/16x16/apps/zuna_umd.png \
    usr/share/icons/hicolor/48x48/apps/zuna_umd.png \
    usr/share/icons/hicolor/256x256/apps/zuna_umd.png \
    usr/share/man/man1/zuna-iso.1.gz usr/share/man/man1/ZUNA_UMD.1.gz \
    usr/share/bash-completion/completions/zuna-iso \
    usr/share/metainfo/example.zuna_umd.zuna_umd.metainfo.xml \
    usr/share/doc/zuna-umd/copyright; do
    [ -f "$ROOT/$f" ] || fail "$f is not in the package"
done
[ ! -e "$ROOT/usr/bin/lang" ] || fail "usr/bin/lang is in the package"
# The window is a module that ZUNA_UMD loads; the program itself needs no Qt library.
[ -n "$(find "$ROOT/usr/lib" -path '*/zuna-umd/zuna_umd_window.so' 2>/dev/null)" ] ||
    fail "the window module is not in the package"
! objdump -p "$ROOT/usr/bin/ZUNA_UMD" | grep -q 'NEEDED.*Qt' || fail "ZUNA_UMD links Qt itself"
file "$ROOT/usr/share/icons/hicolor/48x48/apps/zuna_umd.png" | grep -q "48 x 48" ||
    fail "the 48x48 icon is not 48 by 48"

# The installed programs: versions, and an image made by genisoimage.
out=$("$ROOT/usr/bin/zuna-iso" --version)
[ "$out" = "zuna-iso $VERSION" ] || fail "zuna-iso --version printed '$out'"
out=$("$ROOT/usr/bin/ZUNA_UMD" --version)
[ "$out" = "ZUNA_UMD $VERSION" ] || fail "ZUNA_UMD --version printed '$out'"
mkdir -p "$WORK/tree/PSP_GAME/SYSDIR"
printf 'boot' >"$WORK/tree/PSP_GAME/SYSDIR/EBOOT.BIN"
genisoimage -quiet -XA -V "PSP GAME" -o "$WORK/game.iso" "$WORK/tree"
out=$("$ROOT/usr/bin/zuna-iso" info "$WORK/game.iso") || fail "zuna-iso info failed: $out"
echo "$out" | grep -q "PSP GAME" || fail "zuna-iso info did not name the volume: $out"
out=$("$ROOT/usr/bin/zuna-iso" ls "$WORK/game.iso" PSP_GAME/SYSDIR)
echo "$out" | grep -q "EBOOT.BIN" || fail "zuna-iso ls did not list EBOOT.BIN: $out"

# The installed window, in an English locale, reads the English file installed in
# usr/share/zuna-umd/lang (no lang folder beside the program). It runs until it has read the
# file, then it is ended (by its timeout at the latest).
LANG_FILE="$ROOT/usr/bin/../share/zuna-umd/lang/en-US.lang"
TRACE="$WORK/window.trace"
env -u LC_ALL -u LC_MESSAGES -u LC_NUMERIC -u LANGUAGE LANG=en_US.UTF-8 \
    QT_QPA_PLATFORM=offscreen strace -f -qq -e trace=openat,read -o "$TRACE" \
    timeout 30 "$ROOT/usr/bin/ZUNA_UMD" >"$WORK/window.log" 2>&1 &
TRACER=$!
tries=0
until grep -q "openat(.*\"$LANG_FILE\", O_RDONLY" "$TRACE" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$TRACER" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
sleep 0.5
# The first process of the trace is the timeout command: it passes the signal on.
kill "$(awk '{ print $1; exit }' "$TRACE")" 2>/dev/null || true
wait "$TRACER" 2>/dev/null || true
if ! grep -q "openat(.*\"$LANG_FILE\", O_RDONLY" "$TRACE"; then
    cat "$WORK/window.log"
    fail "the installed ZUNA_UMD did not open $LANG_FILE"
fi
# The file was opened and its bytes (UTF-8 mark first) read.
fd=$(sed -n "s|.*openat(.*\"$LANG_FILE\", O_RDONLY[^)]*) = \([0-9]*\)$|\1|p" "$TRACE" | head -1)
grep -q "read($fd, \"\\\\357\\\\273\\\\277" "$TRACE" ||
    fail "the installed ZUNA_UMD did not read $LANG_FILE"
echo "-- installed window reads $LANG_FILE"

# Validators: AppStream metadata, desktop entry, manual pages.
appstreamcli validate --no-net --pedantic "$ROOT/usr/share/metainfo/example.zuna_umd.zuna_umd.metainfo.xml"
desktop-file-validate "$ROOT/usr/share/applications/zuna_umd.desktop"
# The metadata's screenshots are those of the README, kept in docs/screenshots/.
shots=$(sed -n 's|.*<image[^>]*>\(.*\)</image>.*|\1|p' \
    "$ROOT/usr/share/metainfo/example.zuna_umd.zuna_umd.metainfo.xml")
[ -n "$shots" ] || fail "the metadata names no screenshot"
for url in $shots; do
    name=$(basename "$url")
    [ -f "docs/screenshots/$name" ] || fail "docs/screenshots/$name is missing"
    grep -q "(docs/screenshots/$name)" README.md || fail "README does not show $name"
done
for page in zuna-iso ZUNA_UMD; do
    MANWIDTH=80 man --warnings -l "$ROOT/usr/share/man/man1/$page.1.gz" \
        >"$WORK/$page.txt" 2>"$WORK/$page.err"
    [ ! -s "$WORK/$page.err" ] || { cat "$WORK/$page.err"; fail "man $page warns"; }
    grep -q "$VERSION" "$WORK/$page.txt" || fail "man $page does not name version $VERSION"
done

# Bash completion: subcommands, then a subcommand's options.
complete_words() {
    bash -c '. /usr/share/bash-completion/bash_completion 2>/dev/null || true
        . "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _zuna_iso zuna-iso "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' \
        sh "$ROOT/usr/share/bash-completion/completions/zuna-iso" "$@"
}
[ "$(complete_words zuna-iso i | sort | tr '\n' ' ')" = "import info " ] ||
    fail "completion of 'zuna-iso i': $(complete_words zuna-iso i | tr '\n' ' ')"
[ "$(complete_words zuna-iso ls game.iso - | sort | tr '\n' ' ')" = "--generic --help --json -R " ] ||
    fail "completion of 'zuna-iso ls game.iso -': $(complete_words zuna-iso ls game.iso - | tr '\n' ' ')"
echo "-- package checks passed"

#!/bin/sh
# What the rollback journal costs: replacing a file in place (same size) inside an 800 MB
# image with zuna-iso, with and without the journal, against writing the same bytes at the
# file's place with dd. Not part of the test suite.
#
#   bench/journal_bench.sh [path to zuna-iso]        (default: build/zuna-iso)
#
# Environment: WORK (scratch folder, default a new one under /tmp; needs about 2 GiB),
# RUNS (timed runs per command, default 5; runs alternate between the commands, medians are
# given), KEEP=1 keeps the scratch folder.
#
# zuna-iso flushes the image (fsync) before it reports success, with or without the
# journal, so the fair yardstick is "dd conv=notrunc,fsync"; plain "dd conv=notrunc" (which
# leaves the bytes in the page cache) is measured too. Goals: the journal at most 2.5 times
# dd, --no-journal at most 1.3 times dd.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(realpath "${1:-$ROOT/build/zuna-iso}")
RUNS=${RUNS:-5}
WORK=${WORK:-$(mktemp -d /tmp/zuna_journal_bench.XXXXXX)}
mkdir -p "$WORK"
cd "$WORK"
RESULTS="$WORK/results.md"
: >"$RESULTS"

for tool in genisoimage isoinfo dd python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
[ -x "$BIN" ] || { echo "no zuna-iso at $BIN" >&2; exit 1; }

lba_of() { # <image> <path as isoinfo lists it>
    isoinfo -l -i "$1" | awk -v d="Directory listing of $(dirname "$2")/" -v n="$(basename "$2")" '
        /^Directory listing of / { inside = ($0 == d); next }
        inside && $NF == n { sub(/.*\[ */, ""); print $1; exit }'
}

echo "== 800 MB image with an 8 MiB and a 256 MiB file"
rm -rf src && mkdir -p src/PSP_GAME/SYSDIR src/PSP_GAME/USRDIR new
head -c 16 /dev/urandom >src/UMD_DATA.BIN
head -c 8M /dev/urandom >src/PSP_GAME/SYSDIR/EBOOT.BIN
head -c 256M /dev/urandom >src/PSP_GAME/USRDIR/MOVIE.PMF
head -c 500M /dev/urandom >src/PSP_GAME/USRDIR/DATA.BIN
genisoimage -quiet -XA -N -V "PSP GAME" -o game.iso src 2>/dev/null
head -c 8M /dev/urandom >new/EBOOT.BIN
head -c 256M /dev/urandom >new/MOVIE.PMF
ls -l game.iso | tee -a "$RESULTS"
sync

bench() { # <label> <image dir> <disk file> <isoinfo path>
    LBA=$(lba_of game.iso "$4")
    [ -n "$LBA" ] || { echo "cannot find $4" >&2; exit 1; }
    echo "## $1 (LBA $LBA)" >>"$RESULTS"
    # Runs alternate between the commands; dd conv=notrunc,fsync (dd+fsync) last, the
    # yardstick of the ratios; dd is conv=notrunc alone.
    python3 "$ROOT/bench/alternate.py" --runs "$RUNS" \
        "zuna-iso import (journal)=$BIN import game.iso $3 --dir $2" \
        "zuna-iso --no-journal import=$BIN --no-journal import game.iso $3 --dir $2" \
        "dd=dd if=$3 of=game.iso bs=2048 seek=$LBA conv=notrunc status=none" \
        "dd+fsync=dd if=$3 of=game.iso bs=2048 seek=$LBA conv=notrunc,fsync status=none" \
        | tee -a "$RESULTS"
    echo >>"$RESULTS"
    [ ! -e game.iso.zuna-journal ] || { echo "a journal was left behind" >&2; exit 1; }
}

bench "Replacing 8 MiB in place" PSP_GAME/SYSDIR new/EBOOT.BIN /PSP_GAME/SYSDIR/EBOOT.BIN
bench "Replacing 256 MiB in place" PSP_GAME/USRDIR new/MOVIE.PMF /PSP_GAME/USRDIR/MOVIE.PMF

cat "$RESULTS"
cd /
[ "${KEEP:-0}" = 1 ] || rm -rf "$WORK"

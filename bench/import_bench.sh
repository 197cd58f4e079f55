#!/bin/sh
# Folder import benchmark for the ZUNA_UMD console command, with public tools only (hyperfine,
# genisoimage). Not part of the test suite. (Replacing one large file, with and without the
# rollback journal, is in bench/compare.sh.)
#
#   bench/import_bench.sh [path to ZUNA_UMD]        (default: build/ZUNA_UMD)
#
# Environment: WORK (scratch folder, default a new one under /tmp; needs about 1 GiB),
# RUNS (timed runs per command, default 5), KEEP=1 keeps the scratch folder.
#
# Importing a folder of 2,000 small files (4 x 20 folders x 25 files of 1-8 KiB) into a
#    full image (every file grows the image) and into an image with free space, against
#    rebuilding the image with the folder added.
# Both for plain (2048-byte) images and raw (2352-byte, mode 1) images; raw rebuilds are
# genisoimage followed by framing every sector (bench/make_raw, built with the program).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(realpath "${1:-$ROOT/build/ZUNA_UMD}")
RUNS=${RUNS:-5}
WORK=${WORK:-$(mktemp -d /tmp/zuna_bench.XXXXXX)}
mkdir -p "$WORK"
cd "$WORK"
RESULTS="$WORK/results.md"
: >"$RESULTS"

for tool in hyperfine genisoimage; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
[ -x "$BIN" ] || { echo "no ZUNA_UMD at $BIN" >&2; exit 1; }

# The raw framing helper (bench/make_raw.cpp), built beside the program.
MAKE_RAW=$(dirname "$BIN")/bench/make_raw
[ -x "$MAKE_RAW" ] || { echo "no $MAKE_RAW: build the target make_raw first" >&2; exit 1; }

mkiso() { # <out> <source folder>
    genisoimage -quiet -XA -N -V "PSP GAME" -o "$1" "$2" 2>/dev/null
}

echo "== 2,000 small files"
rm -rf small MANY && mkdir -p small/PSP_GAME/SYSDIR
head -c 16 /dev/urandom >small/UMD_DATA.BIN
head -c 1M /dev/urandom >small/PSP_GAME/SYSDIR/EBOOT.BIN
head -c 64M /dev/urandom >small/PAD.BIN
n=0
for g in 0 1 2 3; do
    for d in $(seq -w 0 19); do
        mkdir -p "MANY/G$g/D$d"
        for f in $(seq -w 0 24); do
            n=$((n + 1))
            head -c $((1024 + (n * 2654435761) % 7169)) /dev/urandom >"MANY/G$g/D$d/F$f.BIN"
        done
    done
done
echo "files: $(find MANY -type f | wc -l), folders: $(find MANY -type d | wc -l)" | tee -a "$RESULTS"
mkiso full_plain.iso small
# Free space: an empty PAD.BIN over the 64 MiB one frees its blocks.
cp full_plain.iso free_plain.iso
: >PAD.BIN
"$BIN" --iso=free_plain.iso --file=./PAD.BIN --quiet
"$MAKE_RAW" full_plain.iso full_raw.iso 1
"$MAKE_RAW" free_plain.iso free_raw.iso 1
rm -rf small_new && cp -al small small_new && cp -r MANY small_new/
sync

for form in plain raw; do
    echo "## Importing a folder of 2,000 small files ($form)" >>"$RESULTS"
    if [ "$form" = plain ]; then rebuild="genisoimage -quiet -XA -N -V 'PSP GAME' -o rebuilt.iso small_new 2>/dev/null"
    else rebuild="genisoimage -quiet -XA -N -V 'PSP GAME' -o rebuilt.iso small_new 2>/dev/null && "$MAKE_RAW" rebuilt.iso rebuilt.raw 1"; fi
    hyperfine --runs "$RUNS" --export-markdown part.md \
        -n "ZUNA_UMD import, full image (grows)" --prepare "cp full_$form.iso work.iso" \
        "$BIN --iso=work.iso --file=./MANY --quiet" \
        -n "ZUNA_UMD import, image with free space" --prepare "cp free_$form.iso work.iso" \
        "$BIN --iso=work.iso --file=./MANY --quiet" \
        -n "genisoimage rebuild" --prepare "true" "$rebuild"
    cat part.md >>"$RESULTS"
done
rm -f work.iso rebuilt.iso rebuilt.raw part.md

echo
cat "$RESULTS"
if [ "${KEEP:-0}" != 1 ]; then
    cd / && rm -rf "$WORK"
fi

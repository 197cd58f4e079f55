#!/bin/sh
# Directory benchmarks for zuna-iso, with public tools only (hyperfine, genisoimage). Not part
# of the test suite.
#
#   bench/standard_bench.sh [path to zuna-iso]        (default: build/zuna-iso)
#
# Environment: WORK (scratch folder, default a new one under /tmp), RUNS (timed runs per
# command, default 10), KEEP=1 keeps the scratch folder, LAYOUTS (default "spread one").
#
# 1. Importing a folder of 2,000 small files (1-8 KiB): "spread" puts them in 80 folders of
#    25 files each (4 groups of 20), "one" in a single folder.
# 2. Creating 500 directories by importing a folder of empty folders: "spread" as 20 folders
#    of 25, "one" as 500 folders side by side.
# Every import goes into a plain image with free space (made by genisoimage -XA -N).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(realpath "${1:-$ROOT/build/zuna-iso}")
RUNS=${RUNS:-10}
LAYOUTS=${LAYOUTS:-spread one}
WORK=${WORK:-$(mktemp -d /tmp/zuna_std_bench.XXXXXX)}
mkdir -p "$WORK"
cd "$WORK"
RESULTS="$WORK/results.md"
: >"$RESULTS"

for tool in hyperfine genisoimage python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
[ -x "$BIN" ] || { echo "no zuna-iso at $BIN" >&2; exit 1; }

echo "== base image"
rm -rf base && mkdir -p base/PSP_GAME/SYSDIR base/PSP_GAME/USRDIR
head -c 16 /dev/urandom >base/UMD_DATA.BIN
head -c 1M /dev/urandom >base/PSP_GAME/SYSDIR/EBOOT.BIN
head -c 32M /dev/urandom >base/PAD.BIN
genisoimage -quiet -XA -N -V "PSP GAME" -o base.iso base 2>/dev/null
# Free space: an empty PAD.BIN over the 32 MiB one frees its blocks.
: >PAD.BIN
"$BIN" import base.iso ./PAD.BIN >/dev/null

echo "== trees"
rm -rf files_spread files_one dirs_spread dirs_one
n=0
mkdir -p files_one/MANY
for g in 0 1 2 3; do
    for d in $(seq -w 0 19); do
        mkdir -p "files_spread/MANY/G$g/D$d"
        for f in $(seq -w 0 24); do
            n=$((n + 1))
            head -c $((1024 + (n * 2654435761) % 7169)) /dev/urandom >"files_spread/MANY/G$g/D$d/F$f.BIN"
            cp "files_spread/MANY/G$g/D$d/F$f.BIN" "files_one/MANY/G$g$d$f.BIN"
        done
    done
done
for g in $(seq -w 0 19); do
    for d in $(seq -w 0 24); do mkdir -p "dirs_spread/TREE/G$g/D$d"; done
done
for d in $(seq -w 0 499); do mkdir -p "dirs_one/TREE/D$d"; done
sync

median() { # <hyperfine json> <label>
    python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%s: median %.1f ms, mean %.1f ms, processor time (user + system) %.1f ms, %d runs" % (sys.argv[2], r["median"]*1000, r["mean"]*1000, (r["user"]+r["system"])*1000, len(r["times"])))' "$1" "$2"
}
for layout in $LAYOUTS; do
    hyperfine --runs "$RUNS" --export-json part.json \
        --prepare "cp base.iso work.iso" "$BIN import work.iso files_$layout/MANY"
    median part.json "import of 2,000 small files ($layout)" >>"$RESULTS"
    hyperfine --runs "$RUNS" --export-json part.json \
        --prepare "cp base.iso work.iso" "$BIN import work.iso dirs_$layout/TREE"
    median part.json "import of 500 folders ($layout)" >>"$RESULTS"
done
rm -f work.iso part.json

echo
cat "$RESULTS"
if [ "${KEEP:-0}" != 1 ]; then
    cd / && rm -rf "$WORK"
fi

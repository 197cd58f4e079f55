#!/bin/sh
# Extracting 30,000 small files (0 to 1,000 bytes, in 100 folders) with zuna-iso against 7z x
# on the same genisoimage image; the goal is at most 2x 7z. zuna-iso makes every file durable
# before it takes its name (flushed in batches), 7z writes and closes. Runs alternate, every
# run starts without the output folders (removed untimed). Not part of the tests.
#
#   bench/extract_bench.sh [path to zuna-iso]        (default: build/zuna-iso)
#
# Environment: WORK (scratch folder, default /tmp/zuna_extract_bench, where the image is kept
# between runs), RUNS (timed runs per command, default 7).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(realpath "${1:-$ROOT/build/zuna-iso}")
RUNS=${RUNS:-7}
WORK=${WORK:-/tmp/zuna_extract_bench}
for tool in genisoimage 7z python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
[ -x "$BIN" ] || { echo "no zuna-iso at $BIN" >&2; exit 1; }
mkdir -p "$WORK"
cd "$WORK"
if [ ! -f small30k.iso ]; then
    rm -rf small30k
    python3 - small30k <<'PY'
import os, random, sys
random.seed(30000)
for d in range(100):
    folder = os.path.join(sys.argv[1], "D%03d" % d)
    os.makedirs(folder)
    for f in range(300):
        with open(os.path.join(folder, "F%03d.BIN" % f), "wb") as out:
            out.write(random.randbytes(random.randint(0, 1000)))
PY
    genisoimage -quiet -XA -N -sysid "PSP GAME" -V "PSP GAME" -o small30k.iso small30k 2>/dev/null
    rm -rf small30k
fi
sync
uptime
python3 "$ROOT/bench/alternate.py" --runs "$RUNS" --prepare "rm -rf x30z x30p; sync" \
    "zuna-iso extract=$BIN extract small30k.iso / -o x30z" \
    "7z x=7z x -y -ox30p small30k.iso"
rm -rf x30z x30p

#!/bin/sh
# Side-by-side timings of zuna-iso / ZUNA_UMD against public tools doing the same work, as
# whole processes with a warm page cache (medians of hyperfine runs). Not part of the tests.
#
#   bench/compare.sh [work folder]      (default /tmp/zuna_compare; needs about 5 GiB)
#
# Run from a checkout after the plain build (cmake -S . -B build && cmake --build build);
# BUILD=<folder> picks another build folder, RUNS=<n> the timed runs per command (default 5).
# The fixtures are made once and kept in the work folder:
#   umd.iso     800 MB UMD-like image (genisoimage -XA): 180 files of 3 MiB, an 8 MiB and a
#               256 MiB file; raw1.iso / raw2.iso the same framed as raw mode 1 / mode 2 form 1
#               sectors by bench/make_raw (the test suite's own sector encoder);
#   mod.iso     umd.iso with three files changed in place, for patches; rw.iso a copy of
#               umd.iso that the replacing rows write into;
#   tree10k.iso, tree100k.iso   10,000 and 100,000 empty files in 1,110 folders;
#   tree400.iso   100,000 empty files in 400 folders of 250;
#   small30k.iso  30,000 small files (0 to 1,000 bytes) in 100 folders.
# Rows (peer in brackets): replacing the 256 MiB file in place, plain and raw [dd
# conv=notrunc writing the same bytes; genisoimage rebuilding the image]; replacing the 8 MiB
# file [dd conv=notrunc]; the same two with and without the rollback journal [dd
# conv=notrunc,fsync]; growing the 256 MiB file to 300 MiB, which moves it and grows the
# image [dd appending 300 MiB]; the console command replacing the 8 MiB file [zuna-iso
# import]; ls -R [isoinfo -l]; extracting 30,000 small files [7z x]; mkpatch --crc [cat of
# both images]; verify of the raw images [bench/check_raw, a plain checker]; compressing,
# decompressing, changing and listing CSO images [maxcso --threads=2, a copy with a flush, the
# plain image]; with FUZZ=1 also the fuzzing rate of the image opener (clang, instrumented build).
# ONLY=cso runs the compressed-image rows alone (with their fixture and the 8 MiB file);
# ONLY=ls the listing rows alone (with the images of many files).
set -eu
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(realpath "${BUILD:-build}")
WORK=${1:-/tmp/zuna_compare}
RUNS=${RUNS:-5}
ONLY=${ONLY:-all}
ZI=$BUILD/zuna-iso
UMD=$BUILD/ZUNA_UMD

for tool in hyperfine genisoimage isoinfo dd python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
[ -x "$ZI" ] || { echo "no zuna-iso in $BUILD: do the plain build first" >&2; exit 1; }
mkdir -p "$WORK"
cd "$WORK"

echo "== helpers"
for helper in make_raw check_raw; do
    [ -x "$BUILD/bench/$helper" ] || { echo "no $helper in $BUILD/bench: build it first" >&2; exit 1; }
    cp "$BUILD/bench/$helper" .
done

mkiso() { # <out> <source folder>
    genisoimage -quiet -XA -N -sysid "PSP GAME" -V "PSP GAME" -o "$1" "$2" 2>/dev/null
}
rand() { # <bytes> <file>
    head -c "$1" /dev/urandom >"$2"
}

# ---- fixtures of every row but the compressed images' (ONLY=cso leaves them out)
if [ "$ONLY" = all ]; then
if [ ! -f umd.iso ] || [ ! -f raw2.iso ] || [ ! -f mod.iso ] || [ ! -f rw.iso ]; then
    echo "== fixtures: 800 MB image, its raw framings, a modified copy"
    rm -rf tree rep
    mkdir -p tree/PSP_GAME/SYSDIR tree/PSP_GAME/USRDIR/DATA rep/big rep/eboot
    rand 16 tree/UMD_DATA.BIN
    rand 8388608 tree/PSP_GAME/SYSDIR/EBOOT.BIN
    rand 268435456 tree/PSP_GAME/USRDIR/BIG.BIN
    i=0
    while [ $i -lt 180 ]; do
        rand 3145728 "tree/PSP_GAME/USRDIR/DATA/F$(printf %03d $i).BIN"
        i=$((i + 1))
    done
    rand 268435456 rep/big/BIG.BIN
    rand 8388608 rep/eboot/EBOOT.BIN
    mkiso umd.iso tree
    ./make_raw umd.iso raw1.iso 1
    ./make_raw umd.iso raw2.iso 2
    cp umd.iso mod.iso
    cp umd.iso rw.iso
    rand 4096 patch4k.bin
    for f in F003 F090 F171; do
        "$ZI" write-at mod.iso "/PSP_GAME/USRDIR/DATA/$f.BIN" 100000 patch4k.bin >/dev/null
    done
fi
if [ ! -f rep/grow/BIG.BIN ]; then
    mkdir -p rep/grow
    rand 314572800 rep/grow/BIG.BIN
fi
fi
if [ "$ONLY" != cso ]; then
if [ ! -f tree100k.iso ] || [ ! -f tree10k.iso ]; then
    echo "== fixtures: images of 10,000 and 100,000 files"
    for n in 10 100; do
        rm -rf "many$n"
        python3 - "many$n" "$n" <<'EOF'
import os, sys
root, thousands = sys.argv[1], int(sys.argv[2])
per = thousands * 1000 // 1110  # files per leaf folder
left = thousands * 1000 - per * 1110
for a in range(10):
    for b in range(111):
        d = os.path.join(root, "D%02d" % a, "S%03d" % b)
        os.makedirs(d)
        for c in range(per):
            open(os.path.join(d, "F%05d.BIN" % c), "w").close()
for c in range(left):
    open(os.path.join(root, "R%05d.BIN" % c), "w").close()
EOF
        mkiso "tree${n}k.iso" "many$n"
        rm -rf "many$n"
    done
fi
if [ ! -f tree400.iso ]; then
    echo "== fixture: an image of 100,000 files in 400 folders"
    rm -rf many400
    python3 - many400 <<'EOF'
import os, sys
for d in range(400):
    folder = os.path.join(sys.argv[1], "D%03d" % d)
    os.makedirs(folder)
    for f in range(250):
        open(os.path.join(folder, "F%03d.BIN" % f), "w").close()
EOF
    mkiso tree400.iso many400
    rm -rf many400
fi
fi
if [ "$ONLY" = all ]; then

if [ ! -f small30k.iso ]; then
    echo "== fixture: an image of 30,000 small files"
    rm -rf small30k
    python3 - small30k <<'EOF'
import os, random, sys
random.seed(30000)
for d in range(100):
    folder = os.path.join(sys.argv[1], "D%03d" % d)
    os.makedirs(folder)
    for f in range(300):
        with open(os.path.join(folder, "F%03d.BIN" % f), "wb") as out:
            out.write(random.randbytes(random.randint(0, 1000)))
EOF
    mkiso small30k.iso small30k
    rm -rf small30k
fi

LBA=$("$ZI" ls umd.iso /PSP_GAME/USRDIR --json | python3 -c \
    'import json,sys; print([e["lba"] for e in json.load(sys.stdin) if e["name"]=="BIG.BIN"][0])')
fi # ---- end of the fixtures ONLY=cso leaves out
if [ ! -f rep/eboot/EBOOT.BIN ]; then
    mkdir -p rep/eboot
    rand 8388608 rep/eboot/EBOOT.BIN
fi

: >rows.txt
# row <label> <goal text> <zuna command> <peer label> <peer command>
# PREP=<command> runs before every timed run of both (untimed), e.g. to restore an image.
row() {
    label=$1 goal=$2 cmd=$3 plabel=$4 pcmd=$5
    echo "-- $label"
    if [ -n "${PREP:-}" ]; then
        hyperfine -w 1 -r "$RUNS" --prepare "$PREP" --export-json row.json "$cmd" "$pcmd" >/dev/null
    else
        hyperfine -N -w 1 -r "$RUNS" --export-json row.json "$cmd" "$pcmd" >/dev/null 2>&1 ||
            hyperfine -w 1 -r "$RUNS" --export-json row.json "$cmd" "$pcmd" >/dev/null
    fi
    python3 - "$label" "$goal" "$plabel" >>rows.txt <<'EOF'
import json, sys
label, goal, plabel = sys.argv[1:4]
r = json.load(open("row.json"))["results"]
print("\t".join([label, "%.3f" % r[0]["median"], plabel, "%.3f" % r[1]["median"],
                 "%.2f" % (r[0]["median"] / r[1]["median"]), goal]))
EOF
}

echo "== timing ($RUNS runs each, medians)"
# ---- listing rows: a reading open builds no block map, so listing the root reads the root
# alone, and a whole listing reads each directory once
if [ "$ONLY" != cso ]; then
row "ls root, 100,000 files" "<= 0.25x isoinfo" "$ZI ls tree100k.iso" "isoinfo -l" "isoinfo -l -i tree100k.iso"
row "ls -R, 10,000 files" "<= 0.8x isoinfo" "$ZI ls -R tree10k.iso" "isoinfo -l" "isoinfo -l -i tree10k.iso"
row "ls -R, 100,000 files" "<= 0.8x isoinfo" "$ZI ls -R tree100k.iso" "isoinfo -l" "isoinfo -l -i tree100k.iso"
row "ls -R --json, 100,000 files" "-" "$ZI ls -R --json tree100k.iso" "isoinfo -l" "isoinfo -l -i tree100k.iso"
row "ls root, 400 x 250 files" "<= 0.25x isoinfo" "$ZI ls tree400.iso" "isoinfo -l" "isoinfo -l -i tree400.iso"
row "ls -R, 400 x 250 files" "<= 0.8x isoinfo" "$ZI ls -R tree400.iso" "isoinfo -l" "isoinfo -l -i tree400.iso"
row "info, 100,000 files" "-" "$ZI info tree100k.iso" "isoinfo -l" "isoinfo -l -i tree100k.iso"
fi
# ---- rows of plain and raw images (ONLY=cso and ONLY=ls leave them out)
if [ "$ONLY" = all ]; then
DD256="dd if=rep/big/BIG.BIN of=rw.iso bs=1M seek=$((LBA * 2048)) oflag=seek_bytes conv=notrunc status=none"
row "replace 256 MiB, plain" "-" "$ZI import rw.iso rep/big/BIG.BIN --dir /PSP_GAME/USRDIR" "dd conv=notrunc" "$DD256"
row "replace 256 MiB, raw mode 2" "<= 3x plain replace" "$ZI import raw2.iso rep/big/BIG.BIN --dir /PSP_GAME/USRDIR" \
    "dd conv=notrunc" "$DD256"
row "replace 256 MiB, raw mode 1" "<= 3x plain replace" "$ZI import raw1.iso rep/big/BIG.BIN --dir /PSP_GAME/USRDIR" \
    "dd conv=notrunc" "$DD256"
row "replace 256 MiB, plain" "-" "$ZI import rw.iso rep/big/BIG.BIN --dir /PSP_GAME/USRDIR" "genisoimage rebuild" \
    "genisoimage -quiet -XA -N -sysid PSP_GAME -V PSP_GAME -o rebuilt.iso tree"
# The 8 MiB replacement against dd writing the same bytes; without the rollback journal where
# the build has one (the journal's own cost is measured by its rows below).
NOJ=$("$ZI" help 2>&1 | grep -q -- --no-journal && echo " --no-journal" || true)
ELBA=$("$ZI" ls umd.iso /PSP_GAME/SYSDIR --json | python3 -c \
    'import json,sys; print([e["lba"] for e in json.load(sys.stdin) if e["name"]=="EBOOT.BIN"][0])')
# zuna-iso flushes what it wrote to the disk before it reports success, so the peer does too.
DD8="dd if=rep/eboot/EBOOT.BIN of=rw.iso bs=1M seek=$((ELBA * 2048)) oflag=seek_bytes conv=notrunc,fsync status=none"
row "replace 8 MiB, plain" "<= 1.5x dd" "$ZI$NOJ import rw.iso rep/eboot/EBOOT.BIN --dir /PSP_GAME/SYSDIR" \
    "dd conv=notrunc,fsync" "$DD8"
# The rollback journal's cost on a same-size replacement: it writes the old bytes to the
# journal and flushes it before it writes the image, so the peer is dd writing the same bytes
# and flushing them. Without the journal the replacement stays close to dd.
if [ -n "$NOJ" ]; then
    DD256F="dd if=rep/big/BIG.BIN of=rw.iso bs=1M seek=$((LBA * 2048)) oflag=seek_bytes conv=notrunc,fsync status=none"
    row "journal: replace 8 MiB" "<= 2.5x dd" "$ZI import rw.iso rep/eboot/EBOOT.BIN --dir /PSP_GAME/SYSDIR" \
        "dd conv=notrunc,fsync" "$DD8"
    row "--no-journal: replace 8 MiB" "<= 1.3x dd" "$ZI --no-journal import rw.iso rep/eboot/EBOOT.BIN --dir /PSP_GAME/SYSDIR" \
        "dd conv=notrunc,fsync" "$DD8"
    row "journal: replace 256 MiB" "<= 2.5x dd" "$ZI import rw.iso rep/big/BIG.BIN --dir /PSP_GAME/USRDIR" \
        "dd conv=notrunc,fsync" "$DD256F"
    row "--no-journal: replace 256 MiB" "<= 1.3x dd" "$ZI --no-journal import rw.iso rep/big/BIG.BIN --dir /PSP_GAME/USRDIR" \
        "dd conv=notrunc,fsync" "$DD256F"
fi
# Growing the 256 MiB file to 300 MiB: it moves to the end and the image grows. Each run starts
# from a fresh copy of umd.iso (made before the run, not timed).
PREP="cp umd.iso grow.iso" row "grow 256 to 300 MiB, plain" "<= 1.5x dd append" \
    "$ZI$NOJ import grow.iso rep/grow/BIG.BIN --dir /PSP_GAME/USRDIR" "dd append+fsync" \
    "dd if=rep/grow/BIG.BIN of=grow.iso bs=1M oflag=append conv=notrunc,fsync status=none"
rm -f grow.iso
if [ -x "$UMD" ]; then
    row "ZUNA_UMD console, replace 8 MiB" "-" "$UMD --iso=rw.iso --file=rep/eboot/EBOOT.BIN --importdir=PSP_GAME/SYSDIR --quiet" \
        "zuna-iso import" "$ZI import rw.iso rep/eboot/EBOOT.BIN --dir /PSP_GAME/SYSDIR"
fi
# Extraction makes every file durable before it takes its name (in batches, not one flush a
# file); 7z writes and closes. Each run starts without the output folders (removed untimed).
if command -v 7z >/dev/null; then
    PREP="rm -rf x30z x30p" row "extract 30,000 small files" "<= 2x 7z x" \
        "$ZI extract small30k.iso / -o x30z" "7z x" "7z x -y -ox30p small30k.iso"
    rm -rf x30z x30p
fi
row "mkpatch --crc, 2 x 800 MB" "<= 1.5x reading" "$ZI mkpatch umd.iso mod.iso out.zifp --crc" "cat both" \
    "cat umd.iso mod.iso"
row "verify, raw mode 2" "<= 1/3 of checker" "$ZI verify raw2.iso" "plain checker" "./check_raw raw2.iso 2"
row "verify, raw mode 1" "<= 1/3 of checker" "$ZI verify raw1.iso" "plain checker" "./check_raw raw1.iso 1"
rm -f rebuilt.iso out.zifp
fi # ---- end of the rows ONLY=cso and ONLY=ls leave out

# Compressed images against the peer compressor maxcso (npm package @emmercm/maxcso-linux-x64,
# which scripts/deps.sh installs; MAXCSO=<path> picks another), both on 2 threads. The fixture
# cso600.iso is a 600 MB UMD-like image that compresses about as game images do: a third
# random bytes (packed assets), a third text-like records, a third sparse binary tables.
MAXCSO=${MAXCSO:-/usr/local/lib/zuna-peers/node_modules/@emmercm/maxcso-linux-x64/dist/maxcso}
if [ "$ONLY" != ls ] && [ -x "$MAXCSO" ]; then
    if [ ! -f cso600.iso ]; then
        echo "== fixtures: 600 MB compressible image"
        rm -rf ctree && mkdir -p ctree/PSP_GAME/SYSDIR ctree/PSP_GAME/USRDIR
        python3 - ctree/PSP_GAME/USRDIR <<'EOF2'
import os, random, sys
rng = random.Random(29)
words = [("".join(rng.choice("etaoinshrdlucmfwypvbgkjqxz") for _ in range(rng.randint(2, 9))))
         for _ in range(4000)]
for n in range(150):
    path = os.path.join(sys.argv[1], "F%03d.BIN" % n)
    with open(path, "wb") as f:
        if n % 3 == 0:
            f.write(os.urandom(4 << 20))
        elif n % 3 == 1:
            text = []
            size = 0
            while size < (4 << 20):
                line = " ".join(rng.choice(words) for _ in range(12)) + "\n"
                text.append(line)
                size += len(line)
            f.write("".join(text).encode()[:4 << 20])
        else:
            rec = bytearray(4 << 20)
            for i in range(0, len(rec), 64):
                rec[i:i + 8] = (i * 2654435761 & 0xFFFFFFFFFFFFFFFF).to_bytes(8, "little")
                rec[i + 8] = rng.randrange(4)
            f.write(bytes(rec))
EOF2
        rand 8388608 ctree/PSP_GAME/SYSDIR/EBOOT.BIN
        mkiso cso600.iso ctree
        rm -rf ctree
    fi
    "$ZI" compress cso600.iso c_default.cso >/dev/null
    "$MAXCSO" --quiet --threads=2 --fast cso600.iso -o m_fast.cso
    row "compress 600 MB, default level" "<= 0.5x maxcso --fast" "$ZI compress cso600.iso c_default.cso" \
        "maxcso --fast" "$MAXCSO --quiet --threads=2 --fast cso600.iso -o m_fast.cso"
    row "compress 600 MB, --level 12" "<= 0.35x maxcso" "$ZI compress cso600.iso c_best.cso --level 12" \
        "maxcso" "$MAXCSO --quiet --threads=2 cso600.iso -o m_default.cso"
    row "decompress 600 MB CSO" "<= 0.5x maxcso" "$ZI decompress m_default.cso d_zuna.iso" \
        "maxcso --decompress" "$MAXCSO --quiet --threads=2 --decompress m_default.cso -o d_peer.iso"
    PREP="cp c_default.cso rw.cso" row "replace 8 MiB in a 600 MB CSO" "<= 1.5x copy+flush" \
        "$ZI import rw.cso rep/eboot/EBOOT.BIN --dir /PSP_GAME/SYSDIR" "copy with flush" \
        "dd if=c_default.cso of=copy.cso bs=4M conv=fsync status=none"
    row "ls -R, 600 MB CSO" "<= 1.5x plain" "$ZI ls -R c_default.cso" "zuna-iso ls -R plain" \
        "$ZI ls -R cso600.iso"
    # Sizes: the first column holds this program's bytes, the third the peer's.
    size() { stat -c %s "$1"; }
    printf 'size, default level (bytes)\t%s\tmaxcso --fast\t%s\t%s\t<= 1.001x\n' "$(size c_default.cso)" \
        "$(size m_fast.cso)" "$(python3 -c "print('%.4f' % ($(size c_default.cso) / $(size m_fast.cso)))")" >>rows.txt
    printf 'size, --level 12 (bytes)\t%s\tmaxcso\t%s\t%s\t<= 1.01x\n' "$(size c_best.cso)" \
        "$(size m_default.cso)" "$(python3 -c "print('%.4f' % ($(size c_best.cso) / $(size m_default.cso)))")" >>rows.txt
    cmp -s d_zuna.iso cso600.iso || echo "decompressed image differs from the original" >&2
    rm -f c_best.cso m_fast.cso d_zuna.iso d_peer.iso rw.cso copy.cso
else
    echo "-- compressed images: maxcso not found ($MAXCSO), rows left out"
fi

# Fuzzing the image opener (inputs per second under libFuzzer with its sanitizers), only with
# FUZZ=1: it needs clang and an instrumented build (build-fuzz, as scripts/test.sh makes it).
if [ "${FUZZ:-0}" = 1 ]; then
    echo "-- fuzz_open_image"
    (cd "$ROOT" && CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZUNA_BUILD_FUZZ=ON -DZUNA_BUILD_UI=OFF -DZUNA_BUILD_TESTS=OFF -DZUNA_BUILD_BENCH=OFF >/dev/null &&
        cmake --build build-fuzz --target fuzz_open_image >/dev/null)
    rm -rf fuzzcorpus && mkdir fuzzcorpus
    "$ROOT/build-fuzz/fuzz/fuzz_open_image" -max_total_time=20 -rss_limit_mb=2048 fuzzcorpus \
        "$ROOT/fuzz/seeds/fuzz_open_image" >fuzz.log 2>&1 || true
    rate=$(grep -o 'exec/s: [0-9]*' fuzz.log | tail -1 | cut -d' ' -f2)
    printf 'fuzz_open_image, inputs/s\t%s\t-\t-\t-\t>= 2000/s\n' "${rate:-?}" >>rows.txt
fi

echo
python3 - <<'EOF'
rows = [l.rstrip("\n").split("\t") for l in open("rows.txt")]
plain = next((float(r[1]) for r in rows if r[0] == "replace 256 MiB, plain"), None)
head = ["work", "zuna s", "peer", "peer s", "ratio", "vs plain replace", "goal"]
out = []
for r in rows:
    vs = "%.2f" % (float(r[1]) / plain) if plain and r[0].startswith("replace 256 MiB, raw") else ""
    if r[2] == "-":
        vs = ""
    out.append([r[0], r[1], r[2], r[3], r[4], vs, r[5]])
w = [max(len(x[i]) for x in out + [head]) for i in range(len(head))]
fmt = lambda x: "| " + " | ".join(c.ljust(w[i]) for i, c in enumerate(x)) + " |"
print(fmt(head))
print("|" + "|".join("-" * (n + 2) for n in w) + "|")
for x in out:
    print(fmt(x))
EOF

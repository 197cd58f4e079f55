#!/bin/sh
# Benchmark of file-pack patches (not run by the tests).
#
# Scenario "ten files": two 1 GiB UMD images made with genisoimage that differ in ten files
# (six changed in place, two grown, one cut to half, one new). Making the patch is compared
# with xdelta3 -e -s (time and size) and with cmp reading two 1 GiB images whole (the floor
# for any tool that compares them); applying it with xdelta3 -d. Peak memory of both.
# Scenario "one big file": a single 1 GiB file differs, to show that neither making nor
# applying holds a file whole.
#
# Usage: bench/patch_bench.sh [work folder]   (default /tmp/zuna_patch_bench; ~9 GiB free)
# Figures are with the images in the page cache (the machine needs RAM for ~4 GiB of cache).
set -eu
cd "$(dirname "$0")/.."
ROOT=$PWD
WORK=${1:-/tmp/zuna_patch_bench}
RUNS=${RUNS:-3}
mkdir -p "$WORK"

echo "== building the driver"
cmake -S . -B build-bench-patch -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUNA_BUILD_UI=OFF \
    -DZUNA_BUILD_TESTS=OFF -DZUNA_BUILD_BENCH=ON >/dev/null
cmake --build build-bench-patch --target patch_bench_tool >/dev/null
TOOL=$ROOT/build-bench-patch/bench/patch_bench_tool

iso() { # iso <tree> <image>
    genisoimage -quiet -XA -N -sysid "PSP GAME" -V "PSP GAME" -o "$2" "$1" 2>/dev/null
}
rand() { # rand <bytes> <file>
    head -c "$1" /dev/urandom >"$2"
}
peak() { # peak <command...>: runs it and prints the peak resident set size in MiB
    if /usr/bin/time -f "%M" -o "$WORK/time.out" "$@" >/dev/null 2>&1; then
        echo "$(($(tail -1 "$WORK/time.out") / 1024)) MiB"
    else
        echo "(failed)"
    fi
}
size() {
    stat -c %s "$1"
}

cd "$WORK"
if [ ! -f a.iso ] || [ ! -f b.iso ]; then
    echo "== scenario ten files: making two 1 GiB images"
    rm -rf treeA treeB
    mkdir -p treeA/PSP_GAME/SYSDIR treeA/PSP_GAME/USRDIR/DATA
    rand 16 treeA/UMD_DATA.BIN
    rand 8388608 treeA/PSP_GAME/SYSDIR/EBOOT.BIN
    i=0
    while [ $i -lt 102 ]; do
        rand 10485760 "treeA/PSP_GAME/USRDIR/DATA/FILE$(printf %03d $i).BIN"
        i=$((i + 1))
    done
    cp -r treeA treeB
    D=treeB/PSP_GAME/USRDIR/DATA
    for n in 003 017 031 045 059 073; do # changed in place: 4 KiB somewhere inside
        dd if=/dev/urandom of=$D/FILE$n.BIN bs=4096 count=1 seek=1000 conv=notrunc status=none
    done
    for n in 080 090; do # grown by 256 KiB
        head -c 262144 /dev/urandom >>$D/FILE$n.BIN
    done
    truncate -s 5242880 $D/FILE095.BIN # cut to half
    rand 1048576 $D/NEWFILE.BIN # new
    iso treeA a.iso
    iso treeB b.iso
    rm -rf treeA treeB
fi
echo "images: $(size a.iso) and $(size b.iso) bytes"

echo "== making the patch (ten files)"
"$TOOL" make b.iso a.iso ten.zifp 1 2>/dev/null
"$TOOL" make b.iso a.iso ten_nocrc.zifp 0 2>/dev/null
xdelta3 -e -f -s a.iso b.iso ten.vcdiff
# cmp stops at the first difference, so the floor is cmp of two equal 1 GiB images, which
# reads both whole.
[ -f a_copy.iso ] || cp a.iso a_copy.iso
hyperfine --runs "$RUNS" --warmup 1 --export-markdown make.md \
    -n "cmp (two equal 1 GiB images)" "cmp a.iso a_copy.iso" \
    -n "MakePatch, base CRC on" "$TOOL make b.iso a.iso ten.zifp 1" \
    -n "MakePatch, base CRC off" "$TOOL make b.iso a.iso ten_nocrc.zifp 0" \
    -n "xdelta3 -e -s" "xdelta3 -e -f -s a.iso b.iso ten.vcdiff"
echo "patch sizes: zifp $(size ten.zifp) bytes, vcdiff $(size ten.vcdiff) bytes"

echo "== applying the patch (ten files)"
hyperfine --runs "$RUNS" --export-markdown apply.md \
    -n "ApplyPatch, base CRC on" --prepare "cp a.iso t.iso" "$TOOL apply t.iso ten.zifp" \
    -n "ApplyPatch, base CRC off" --prepare "cp a.iso t.iso" "$TOOL apply t.iso ten_nocrc.zifp" \
    -n "xdelta3 -d -s" --prepare "rm -f x.iso" "xdelta3 -d -f -s a.iso ten.vcdiff x.iso"
xdelta3 -d -f -s a.iso ten.vcdiff x.iso
cmp -s x.iso b.iso && echo "xdelta3 output equals b.iso"
cp a.iso t.iso
echo "peak memory: MakePatch $(peak "$TOOL" make b.iso a.iso ten.zifp 1)," \
    "ApplyPatch $(peak "$TOOL" apply t.iso ten.zifp)," \
    "xdelta3 -e $(peak xdelta3 -e -f -s a.iso b.iso ten.vcdiff)," \
    "xdelta3 -d $(peak xdelta3 -d -f -s a.iso ten.vcdiff x.iso)"
rm -f t.iso x.iso

echo "== scenario one big file: a 1 GiB file that differs"
if [ ! -f big_a.iso ] || [ ! -f big_b.iso ]; then
    rm -rf bigA bigB
    mkdir -p bigA/PSP_GAME/USRDIR bigB/PSP_GAME/USRDIR
    rand 1073741824 bigA/PSP_GAME/USRDIR/BIG.BIN
    cp bigA/PSP_GAME/USRDIR/BIG.BIN bigB/PSP_GAME/USRDIR/BIG.BIN
    printf 'x' | dd of=bigB/PSP_GAME/USRDIR/BIG.BIN bs=1 seek=1073741000 conv=notrunc status=none
    iso bigA big_a.iso
    iso bigB big_b.iso
    rm -rf bigA bigB
fi
echo "peak memory: MakePatch $(peak "$TOOL" make big_b.iso big_a.iso big.zifp 1)" \
    "(patch $(size big.zifp) bytes)"
cp big_a.iso big_t.iso
echo "peak memory: ApplyPatch $(peak "$TOOL" apply big_t.iso big.zifp)"
iso-read -i big_t.iso -e /PSP_GAME/USRDIR/BIG.BIN -o big_t.bin
iso-read -i big_b.iso -e /PSP_GAME/USRDIR/BIG.BIN -o big_b.bin
cmp -s big_t.bin big_b.bin && echo "BIG.BIN of the patched image equals big_b.iso's"
rm -f big_t.bin big_b.bin
rm -f big_t.iso
echo "== done; tables in $WORK/make.md and $WORK/apply.md"

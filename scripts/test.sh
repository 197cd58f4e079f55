#!/bin/sh
# Builds everything twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer),
# runs every test in both builds, checks the Debian package of the plain build, cross-builds the
# Windows programs and runs their tests under Wine, and gives each fuzz target a short run.
set -e
cd "$(dirname "$0")/.."
START=$(date +%s)
# Each step's heading with the seconds since the start, so that a slow step shows.
step() { echo "== $1 ($(($(date +%s) - START)) s)"; }
scripts/deps.sh
JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

step "plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS"

step "Debian package"
scripts/package-check.sh build

step "Windows build (mingw-w64), tests under Wine"
JOBS="$JOBS" scripts/windows-test.sh build build-win

step "sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUNA_SANITIZE=ON -DZUNA_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
ctest --test-dir build-asan --output-on-failure -j "$JOBS"

step "fuzz targets (short runs)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUNA_BUILD_FUZZ=ON -DZUNA_BUILD_UI=OFF -DZUNA_BUILD_TESTS=OFF -DZUNA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$JOBS" --target fuzz_all
for f in build-fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    echo "-- $name"
    mkdir -p "build-fuzz/corpus/$name"
    seeds=""
    [ -d "fuzz/seeds/$name" ] && seeds="fuzz/seeds/$name"
    if ! "$f" -max_total_time=30 -rss_limit_mb=2048 -timeout=10 "build-fuzz/corpus/$name" $seeds \
            >"build-fuzz/$name.log" 2>&1; then
        tail -40 "build-fuzz/$name.log"
        echo "fuzz target $name failed"
        exit 1
    fi
    # libFuzzer's last line is "Done <inputs> runs in <seconds> second(s)".
    sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "build-fuzz/$name.log" |
        awk -v name="$name" '{ printf "%s: %d inputs in %d s = %d inputs/s\n", name, $1, $2,
                               ($2 > 0 ? $1 / $2 : $1) }'
done
step "all tests passed"

#!/bin/sh
# The Win32 window listing a 10,000-file folder against zuna-iso.exe ls, under Wine on a
# virtual display (bench/bench_win32_list.cpp); the window should stay within 2x. Not part of
# the tests.
#
#   bench/win32_list_bench.sh [windows build folder] [runs]      (default build-win, 7)
#
# Builds bench_win32_list.exe and zuna-iso.exe in the Windows build folder (configured as
# scripts/windows-test.sh configures it when it is not yet) and runs them in a Wine prefix of
# their own inside that folder. JOBS=<n> the build's jobs.
set -eu
cd "$(dirname "$0")/.."
WIN_BUILD=${1:-build-win}
RUNS=${2:-7}
JOBS=${JOBS:-$(nproc)}
for tool in wine wineboot wineserver winepath xvfb-run x86_64-w64-mingw32-g++; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/deps.sh installs it)" >&2; exit 1; }
done
[ -f "$WIN_BUILD/CMakeCache.txt" ] ||
    cmake -S . -B "$WIN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$WIN_BUILD" -j "$JOBS" --target bench_win32_list zuna-iso

export WINEDEBUG=-all
export WINEPREFIX="$(pwd)/$WIN_BUILD/wineprefix-bench"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -d "$WINEPREFIX" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
# A session of its own on the virtual display (one started without a display makes no windows).
wineserver -k 2>/dev/null || true
wineserver -w
trap 'wineserver -k 2>/dev/null || true' EXIT
ZI=$(winepath -w "$(pwd)/$WIN_BUILD/zuna-iso.exe")
uptime
xvfb-run -a -s "-screen 0 1024x768x24" wine "$WIN_BUILD/bench/bench_win32_list.exe" "$ZI" "$RUNS"

#!/bin/sh
# Cross-builds the Windows programs and the portable test suites with mingw-w64, runs the
# suites under Wine, then holds zuna-iso.exe against the Linux zuna-iso of the Linux build on
# the same genisoimage images.
#   scripts/windows-test.sh [<linux build folder> [<windows build folder>]]
# The Linux build folder must hold a built zuna-iso (scripts/test.sh builds it first).
set -e
cd "$(dirname "$0")/.."
LINUX_BUILD=${1:-build}
WIN_BUILD=${2:-build-win}
JOBS=${JOBS:-$(nproc)}
# The suites that run on Windows (the window core's, and the Win32 window's under xvfb-run).
# Left out: the Qt window's suites, packaging (Debian tools),
# journal (its faults are injected with LD_PRELOAD), support_selftest (checks the test
# helpers against isoinfo, xorriso and pycdlib), localisation (zuna-iso's language test runs
# the same loader on Windows).
WIN_TARGETS="ZUNA_UMD zuna-iso storage_tests engine_tests operations_tests patch_tests
console_tests zuna_iso_tests ui_core_tests ui_win32_tests"

cmake -S . -B "$WIN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
# shellcheck disable=SC2086
cmake --build "$WIN_BUILD" -j "$JOBS" --target $WIN_TARGETS

# One fresh Wine prefix for every run below, made once; Wine needs no display for console
# programs, and its own diagnostics would only fill the log.
export WINEDEBUG=-all
export WINEPREFIX="$(pwd)/$WIN_BUILD/wineprefix"
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
trap 'wineserver -k 2>/dev/null || true' EXIT
ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$JOBS" -E '^ui_win32_tests$'
# The Win32 window's test needs a display: Wine's processes of a session started without one
# (above) create no windows, so it runs in a session of its own under xvfb-run.
wineserver -k 2>/dev/null || true
wineserver -w
ctest --test-dir "$WIN_BUILD" --output-on-failure -R '^ui_win32_tests$'
wineserver -k 2>/dev/null || true

echo "== Windows against Linux"
# Only here: the plain build's own test runs leave the cross-system test out.
trap 'wineserver -k 2>/dev/null || true
cmake -S . -B "$LINUX_BUILD" -DZUNA_WINDOWS_BUILD_DIR= >/dev/null' EXIT
cmake -S . -B "$LINUX_BUILD" -DZUNA_WINDOWS_BUILD_DIR="$(pwd)/$WIN_BUILD" >/dev/null
cmake --build "$LINUX_BUILD" -j "$JOBS" --target windows_cross_tests zuna-iso ZUNA_UMD
ctest --test-dir "$LINUX_BUILD" --output-on-failure -R '^windows_(cross_tests|program_.*)$'

echo "== The Windows zip"
# The two programs are built above; cpack installs them with the files beside them.
rm -f "$WIN_BUILD"/ZUNA_UMD-*-win64.zip
(cd "$WIN_BUILD" && cpack -G ZIP >/dev/null)
python3 tests/windows/windows_program_test.py zip "$WIN_BUILD"/ZUNA_UMD-*-win64.zip

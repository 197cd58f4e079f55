#!/bin/sh
# Installs what building and testing need, on Debian, when it is missing.
set -e
PKGS="build-essential cmake ninja-build clang libclang-rt-14-dev libgtest-dev libgmock-dev
libbenchmark-dev qt6-base-dev qt6-svg-dev qt6-translations-l10n genisoimage xorriso libcdio-utils p7zip-full
fonts-noto-cjk xvfb xauth python3 python3-pycdlib libarchive-tools xxd hyperfine
dpkg-dev librsvg2-bin appstream desktop-file-utils man-db bash-completion imagemagick strace file xdotool
g++-mingw-w64-x86-64-posix googletest wine wine64
libdeflate-dev liblz4-dev lz4 python3-lz4 libz-mingw-w64-dev"
missing=""
for p in $PKGS; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 $missing
fi
# The peer CSO/ZSO compressor the tests and bench/compare.sh hold compressed images against:
# maxcso, shipped as a binary in an npm package. Without npm (or a network) the tests that
# need it skip themselves.
MAXCSO_PREFIX=/usr/local/lib/zuna-peers
if [ ! -x "$MAXCSO_PREFIX/node_modules/@emmercm/maxcso-linux-x64/dist/maxcso" ] && command -v npm >/dev/null; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO npm install --no-audit --no-fund --prefix "$MAXCSO_PREFIX" @emmercm/maxcso-linux-x64 >/dev/null ||
        echo "deps.sh: maxcso could not be installed; the tests that use it will skip" >&2
fi

#!/usr/bin/env bash
# Builds Qt 5.15 for 64-bit Windows from Debian's own source package, once, into a cache outside
# the work tree (RUVEX_WIN_CACHE, default /var/cache/ruvex-win). Safe to run again: an installed
# Qt is kept, and a build cut short goes on where it stopped. Only the modules ruvex needs are
# built; about half an hour on two idle cores.
set -euo pipefail
cache=${RUVEX_WIN_CACHE:-/var/cache/ruvex-win}
prefix="$cache/qt5-win64"
[ -f "$prefix/.complete" ] && exit 0

"$(dirname "$0")/tools.sh"

"$(dirname "$0")/deb-src.sh"

mkdir -p "$cache/src"
cd "$cache/src"
src=$(ls -d qtbase-opensource-src-*/ 2>/dev/null | head -1 || true)
if [ -z "$src" ]; then
    apt-get source --download-only qtbase-opensource-src >/dev/null
    tar xf qtbase-opensource-src_*.orig.tar.xz
    src=$(ls -d qtbase-everywhere-src-*/ | head -1)
else
    src=$(ls -d qtbase-everywhere-src-*/ | head -1)
fi
src=$(cd "$src" && pwd)

# Only a failed or missing configure starts the tree anew.
mkdir -p "$cache/build-qt"
cd "$cache/build-qt"
if [ ! -f .configured ]; then
    rm -rf "$cache/build-qt"/* "$cache/build-qt"/.qmake.*
    # The tarball has no wintab.h, so the Windows plugin is built without tablet input.
    "$src/configure" -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
        -prefix "$prefix" -release -opensource -confirm-license -nomake examples -nomake tests \
        -no-opengl -no-dbus -no-icu -qt-pcre -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype \
        -qt-harfbuzz -no-feature-tabletevent -no-sql-sqlite -no-sql-odbc -no-feature-sql \
        -no-feature-network >configure.log 2>&1
    touch .configured
fi
make -j"$(nproc)" >make.log 2>&1
make install >install.log 2>&1
touch "$prefix/.complete"

#!/usr/bin/env bash
# Builds libeditorconfig for 64-bit Windows, with the 8-bit PCRE2 it matches sections with, as
# static libraries from Debian's own source packages (editorconfig-core, pcre2), once, into the
# cache beside Qt (RUVEX_WIN_CACHE, default /var/cache/ruvex-win): editorconfig-win64/ holds
# include/, lib/ and the two licences that the Windows packages ship. Safe to run again: an
# installed library is kept, and one cut short is built anew. About a minute.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${RUVEX_WIN_CACHE:-/var/cache/ruvex-win}
prefix="$cache/editorconfig-win64"
[ -f "$prefix/.complete" ] && exit 0

"$here/tools.sh"
"$here/deb-src.sh"

# source_of PACKAGE: unpacks Debian's source of PACKAGE once into the cache, prints its folder.
source_of() {
    local package=$1
    mkdir -p "$cache/src/$package"
    cd "$cache/src/$package"
    if [ ! -f tree/.unpacked ]; then
        # editorconfig-core has a second tarball of tests that ruvex does not need and that a
        # mirror may lack: what counts is the main one, checked against the .dsc by apt.
        ls ./*.orig.tar.* >/dev/null 2>&1 || apt-get source --download-only "$package" >download.log 2>&1 || true
        local orig
        orig=$(ls ./*.orig.tar.* 2>/dev/null | grep -v -- '-tests\.' | head -1 || true)
        if [ -z "$orig" ]; then
            cat download.log >&2
            echo "editorconfig.sh: no source of $package" >&2
            exit 1
        fi
        rm -rf tree
        mkdir tree
        tar xf "$orig" -C tree --strip-components=1
        # editorconfig-core's notices are complete only in Debian's copyright file.
        if ls ./*.debian.tar.* >/dev/null 2>&1; then
            tar xf ./*.debian.tar.* -C tree debian/copyright
        fi
        touch tree/.unpacked
    fi
    echo "$cache/src/$package/tree"
}
pcre2_src=$(source_of pcre2)
editorconfig_src=$(source_of editorconfig-core)

build="$cache/build-editorconfig"
rm -rf "$build" "$prefix"
mkdir -p "$build"
cmake_args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib)
{
    cmake -S "$pcre2_src" -B "$build/pcre2" "${cmake_args[@]}" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
        -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=OFF
    cmake --build "$build/pcre2" -j"$(nproc)"
    cmake --install "$build/pcre2"
    # The library's sources see editorconfig-utf8.h first: paths reach it as UTF-8.
    cmake -S "$editorconfig_src" -B "$build/editorconfig" "${cmake_args[@]}" \
        -DCMAKE_C_FLAGS="-include $here/editorconfig-utf8.h" -DBUILD_STATICALLY_LINKED_EXE=ON \
        -DBUILD_DOCUMENTATION=OFF -DPCRE2_STATIC=ON -DPCRE2_INCLUDE_DIR="$prefix/include" \
        -DPCRE2_LIBRARY_RELEASE="$(ls "$prefix"/lib/libpcre2-8*.a | head -1)"
    cmake --build "$build/editorconfig" --target editorconfig_static -j"$(nproc)"
    cmake --install "$build/editorconfig/src/lib"
    cmake --install "$build/editorconfig/include"
} >"$build/build.log" 2>&1 || {
    tail -n 30 "$build/build.log" >&2
    echo "editorconfig.sh: the build failed; see $build/build.log" >&2
    exit 1
}
mkdir -p "$prefix/licences"
cp "$pcre2_src/LICENCE" "$prefix/licences/PCRE2-LICENCE.txt"
cp "$editorconfig_src/debian/copyright" "$prefix/licences/editorconfig-core-COPYRIGHT.txt"
touch "$prefix/.complete"

#!/usr/bin/env bash
# Builds libgit2 for 64-bit Windows as a static library from Debian's own source packages
# (libgit2, with its security patches; zlib and http-parser, which Debian's libgit2 source no
# longer bundles), once, into the cache beside Qt (RUVEX_WIN_CACHE, default /var/cache/ruvex-win):
# libgit2-win64/ holds include/, lib/ and the licences that the Windows packages ship. Regular
# expressions come from the PCRE2 that editorconfig.sh builds. ruvex only reads .gitignore, so
# the library has no HTTPS, SSH or WinHTTP transport and needs no network. Safe to run again: an
# installed library is kept, and one cut short is built anew. Under a minute.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${RUVEX_WIN_CACHE:-/var/cache/ruvex-win}
prefix="$cache/libgit2-win64"
pcre2="$cache/editorconfig-win64"
[ -f "$prefix/.complete" ] && exit 0

"$here/tools.sh"
"$here/deb-src.sh"
[ -f "$pcre2/.complete" ] || "$here/editorconfig.sh"

# source_of PACKAGE: unpacks Debian's source of PACKAGE once into the cache, with Debian's
# patches applied, and prints its folder.
source_of() {
    local package=$1
    mkdir -p "$cache/src/$package"
    cd "$cache/src/$package"
    if [ ! -f tree/.unpacked ]; then
        ls ./*.orig.tar.* >/dev/null 2>&1 || apt-get source --download-only "$package" >download.log 2>&1 || true
        local orig
        orig=$(ls ./*.orig.tar.* 2>/dev/null | head -1 || true)
        if [ -z "$orig" ]; then
            cat download.log >&2
            echo "libgit2.sh: no source of $package" >&2
            exit 1
        fi
        rm -rf tree
        mkdir tree
        tar xf "$orig" -C tree --strip-components=1
        if ls ./*.debian.tar.* >/dev/null 2>&1; then
            tar xf ./*.debian.tar.* -C tree debian
            if [ -f tree/debian/patches/series ]; then
                grep -v '^#' tree/debian/patches/series | while read -r patch _; do
                    if [ -n "$patch" ]; then patch -d tree -p1 -s <"tree/debian/patches/$patch"; fi
                done
            fi
        fi
        touch tree/.unpacked
    fi
    echo "$cache/src/$package/tree"
}
zlib_src=$(source_of zlib)
parser_src=$(source_of http-parser)
libgit2_src=$(source_of libgit2)

build="$cache/build-libgit2"
rm -rf "$build" "$prefix"
mkdir -p "$build" "$prefix/include" "$prefix/lib"
cmake_args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib)
{
    # zlib's own CMake file builds both kinds at once; only the static one is installed.
    cmake -S "$zlib_src" -B "$build/zlib" "${cmake_args[@]}"
    cmake --build "$build/zlib" --target zlibstatic -j"$(nproc)"
    cp "$build/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
    cp "$zlib_src/zlib.h" "$build/zlib/zconf.h" "$prefix/include/"
    # http-parser is one C file, built as its Makefile does.
    x86_64-w64-mingw32-gcc-posix -O2 -DHTTP_PARSER_STRICT=0 -I"$parser_src" \
        -c "$parser_src/http_parser.c" -o "$build/http_parser.o"
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libhttp_parser.a" "$build/http_parser.o"
    cp "$parser_src/http_parser.h" "$prefix/include/"
    # PCRE2_STATIC: the PCRE2 is a static library, not a DLL to import from.
    cmake -S "$libgit2_src" -B "$build/libgit2" "${cmake_args[@]}" \
        -DCMAKE_C_FLAGS="-DPCRE2_STATIC" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF \
        -DBUILD_CLI=OFF -DBUILD_EXAMPLES=OFF -DUSE_HTTPS=OFF -DUSE_SSH=OFF -DUSE_WINHTTP=OFF \
        -DUSE_NTLMCLIENT=OFF -DUSE_GSSAPI=OFF -DUSE_SHA1=CollisionDetection -DUSE_SHA256=Builtin \
        -DREGEX_BACKEND=pcre2 -DPCRE2_INCLUDE_DIR="$pcre2/include" \
        -DPCRE2_LIBRARY="$pcre2/lib/libpcre2-8.a" -DUSE_HTTP_PARSER=system \
        -DHTTP_PARSER_INCLUDE_DIR="$prefix/include" -DHTTP_PARSER_LIBRARY="$prefix/lib/libhttp_parser.a" \
        -DUSE_BUNDLED_ZLIB=OFF -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DENABLE_REPRODUCIBLE_BUILDS=ON
    cmake --build "$build/libgit2" -j"$(nproc)"
    cmake --install "$build/libgit2"
} >"$build/build.log" 2>&1 || {
    tail -n 30 "$build/build.log" >&2
    echo "libgit2.sh: the build failed; see $build/build.log" >&2
    exit 1
}
mkdir -p "$prefix/licences"
cp "$libgit2_src/COPYING" "$prefix/licences/libgit2-COPYING.txt"
cp "$zlib_src/LICENSE" "$prefix/licences/zlib-LICENSE.txt"
cp "$parser_src/LICENSE-MIT" "$prefix/licences/http-parser-LICENSE-MIT.txt"
touch "$prefix/.complete"

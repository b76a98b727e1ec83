#!/usr/bin/env bash
# The Windows leg, one command: the cross tools, Qt for Windows, libeditorconfig and libgit2 (built
# once into the cache), the cross build in build-win64/, its tests under Wine, the portable zip
# and the installer in build-win64/packages/, the packages tried under Wine as a user would (unpacked,
# installed silently, started, uninstalled), and the window listing and converting a tree.
# Non-zero on any failure; the logs are in build-win64/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-win64"
export RUVEX_WIN_CACHE=${RUVEX_WIN_CACHE:-/var/cache/ruvex-win}
export WINEPREFIX=${WINEPREFIX:-$RUVEX_WIN_CACHE/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
step() { printf '%s  %s\n' "$(date +%H:%M:%S)" "$*"; }
fail() {
    echo "windows: $1; see $2" >&2
    tail -n 30 "$2" >&2
    exit 1
}

step "tools"
"$root/scripts/windows/tools.sh"
if [ ! -f "$RUVEX_WIN_CACHE/qt5-win64/.complete" ]; then
    step "Qt 5 for Windows (once; about half an hour)"
    "$root/scripts/windows/qt.sh"
fi
if [ ! -f "$RUVEX_WIN_CACHE/editorconfig-win64/.complete" ]; then
    step "libeditorconfig for Windows (once; a few minutes)"
    "$root/scripts/windows/editorconfig.sh"
fi
if [ ! -f "$RUVEX_WIN_CACHE/libgit2-win64/.complete" ]; then
    step "libgit2 for Windows (once; a minute)"
    "$root/scripts/windows/libgit2.sh"
fi
step "the Linux ruvex-cli, for the comparison"
"$root/scripts/setup.sh" ruvex-cli

step "cross build"
mkdir -p "$build"
{
    if [ ! -f "$build/CMakeCache.txt" ]; then
        # ccache, when there, makes a second build of unchanged sources quick.
        launcher=()
        command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DRUVEX_LINUX_CLI="$root/build/cli/ruvex-cli" "${launcher[@]}"
    fi
    cmake --build "$build" -j"$(nproc)"
} >"$build/build.log" 2>&1 || fail "the cross build failed" "$build/build.log"

step "tests under Wine"
"$root/scripts/windows/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true # makes the prefix once
xvfb-run -a -s "-screen 0 1024x768x24" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" >"$build/test.log" 2>&1 ||
    fail "tests failed under Wine" "$build/test.log"
grep -E 'tests passed|Skipped|\*\*\*Skipped' "$build/test.log" || true

step "packages"
version=$(sed -n 's/^project(ruvex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
packages="$build/packages"
name="ruvex-$version-win64"
rm -rf "$packages"
mkdir -p "$packages"
{
    cmake --install "$build" --prefix "$packages/$name" --strip
    # Debian ships the MinGW runtime with its symbols: libstdc++ alone would be 23 MB.
    x86_64-w64-mingw32-strip --strip-unneeded "$packages/$name"/lib*.dll
    (cd "$packages" && zip -qr "$name.zip" "$name")
    makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSOURCE="$packages/$name" -DICON="$build/packaging/ruvex.ico" \
        -DOUTFILE="$packages/ruvex-$version-setup.exe" "$root/packaging/windows/ruvex.nsi"
} >"$build/package.log" 2>&1 || fail "packing failed" "$build/package.log"
ls -l "$packages"/*.zip "$packages"/*.exe | awk '{print $5, $9}'

step "packages under Wine"
xvfb-run -a -s "-screen 0 1024x768x24" "$root/scripts/windows/check-packages.sh" \
    "$packages/$name.zip" "$packages/ruvex-$version-setup.exe" "$version" >"$build/packages.log" 2>&1 ||
    fail "a package does not work" "$build/packages.log"
cat "$build/packages.log"

step "the window under Wine"
xvfb-run -a -s "-screen 0 1024x768x24" "$root/scripts/windows/e2e-window.sh" "$packages/$name" \
    "$root/build/cli/ruvex-cli" >"$build/e2e-window.log" 2>&1 ||
    fail "the window does not list and convert" "$build/e2e-window.log"
cat "$build/e2e-window.log"
step "done"

#!/usr/bin/env bash
# Runs a Windows program under Wine with the Windows Qt's and MinGW's DLLs on its search path;
# the cross build's CMAKE_CROSSCOMPILING_EMULATOR. Wine draws on X: without a display the
# program runs in a virtual one. The Wine prefix is made once, in the cache.
set -euo pipefail
cache=${RUVEX_WIN_CACHE:-/var/cache/ruvex-win}
export WINEPREFIX=${WINEPREFIX:-$cache/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers asked for while the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
qt="$cache/qt5-win64"
export WINEPATH="$(windows_path "$qt/bin");$(windows_path /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(windows_path /usr/x86_64-w64-mingw32/lib)"
export QT_PLUGIN_PATH="$(windows_path "$qt/plugins")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        [ -f "$WINEPREFIX/system.reg" ] || { wineboot --init >/dev/null 2>&1; wineserver -w; }
    ) 9>"$WINEPREFIX.lock"
fi
# A drive whose root the file-layer test may fill: Wine's drives are links in the prefix.
mkdir -p "$cache/test-drive"
[ -L "$WINEPREFIX/dosdevices/r:" ] || ln -sfn "$cache/test-drive" "$WINEPREFIX/dosdevices/r:"
export RUVEX_TEST_DRIVE=R:
exec wine "$@"

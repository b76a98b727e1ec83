#!/usr/bin/env bash
# The window under Wine at 144 DPI (150 %), as a Windows user with a scaled display sees it:
# ruvex.exe lists a remembered tree of Shift_JIS, EUC-JP and UTF-8 sources, and the picture is
# taken of the screen. The DPI is set in a copy of the cached Wine prefix, so the tests' prefix
# keeps 96 DPI.
# Usage: scripts/windows/screenshot-144dpi.sh FOLDER_WITH_RUVEX_EXE PNG
# Needs xvfb-run, xdotool, ImageMagick's import and convert.
set -euo pipefail
programs=$(realpath "$1")
png=$(realpath -m "$2")
cache=${RUVEX_WIN_CACHE:-/var/cache/ruvex-win}
if [ -z "${DISPLAY_READY:-}" ]; then
    exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'kill ${app:-} 2>/dev/null || true; wait 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
cp -a "$cache/wineprefix" "$WINEPREFIX"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w

mkdir -p "$work/tree/src/net" "$work/tree/include"
printf '// \x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x52\x83\x81\x83\x93\x83\x67\r\nint main() { return 0; }\r\n' >"$work/tree/src/main.cpp"
printf '// \x92\xca\x90\x4d\x82\xf0\x8f\x88\x97\x9d\x82\xb7\x82\xe9\r\nvoid send();\r\n' >"$work/tree/src/net/socket.cpp"
printf '// \xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xb3\xa5\xe1\xa5\xf3\xa5\xc8\nint e;\n' >"$work/tree/src/net/legacy.h"
printf '// \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x82\xb3\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88\nint u;\n' >"$work/tree/include/modern.h"
printf 'int plain;\n' >"$work/tree/include/ascii.h"
cat >"$work/ruvex.json" <<JSON
{ "lastInput": ["Z:$work/tree"], "pos": "20 20", "size": "900 520", "characterCode": "UTF8", "lineFeedCode": "LF" }
JSON
(cd "$work" && exec wine "$programs/ruvex.exe" >"$work/ruvex.log" 2>&1) &
app=$!
window=""
for _ in $(seq 1 600); do
    window=$(xdotool search --onlyvisible --name '^ruvex$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window titled ruvex within a minute"; cat "$work/ruvex.log"; exit 1; }
sleep 4 # the listing ends and the window paints
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$work/shot.png"
convert "$work/shot.png" +repage "$png"
echo "$png: ${WIDTH}x${HEIGHT} at 144 DPI"

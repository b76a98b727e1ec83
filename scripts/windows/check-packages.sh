#!/usr/bin/env bash
# Tries the Windows packages under Wine as a user would, with nothing on Wine's search path but
# what they bring: the zip unpacked and the installer run silently, each time ruvex-cli.exe
# --version and ruvex.exe showing its window titled "ruvex"; then the uninstaller removes it.
# Usage (on an X display): check-packages.sh ZIP SETUP.EXE VERSION
set -euo pipefail
zip=$(realpath "$1")
setup=$(realpath "$2")
version=$3
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
unset WINEPATH QT_PLUGIN_PATH

# ruvex-cli.exe --version and ruvex.exe's window, run from the folder $1 in the folder $2.
try_programs() {
    local dir=$1 where=$2
    local said
    said=$(cd "$where" && wine "$dir/ruvex-cli.exe" --version | tr -d '\r')
    case "$said" in "ruvex-cli $version"*) ;; *) echo "ruvex-cli.exe --version said: $said"; return 1 ;; esac
    echo "  ruvex-cli.exe --version: $said"
    (cd "$where" && exec wine "$dir/ruvex.exe" >"$work/ruvex.log" 2>&1) &
    local app=$! window=""
    for _ in $(seq 1 600); do
        window=$(xdotool search --name '^ruvex$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        kill -0 $app 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "no window titled ruvex within a minute"
        cat "$work/ruvex.log"
        return 1
    fi
    echo "  ruvex.exe: window \"$(xdotool getwindowname "$window")\" $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
    # Closed as a user closes it, with Alt+F4 (no window manager here): the settings are
    # written in the working directory.
    sleep 1
    xdotool windowfocus --sync "$window" key alt+F4
    for _ in $(seq 1 100); do
        kill -0 $app 2>/dev/null || break
        sleep 0.1
    done
    kill -0 $app 2>/dev/null && { kill $app; echo "ruvex.exe did not end when its window closed"; return 1; }
    [ -f "$where/ruvex.json" ] || { echo "no ruvex.json in the working directory"; return 1; }
    echo "  ruvex.json written in the working directory"
}

echo "portable zip: $(basename "$zip")"
mkdir -p "$work/unpacked" "$work/home"
(cd "$work/unpacked" && unzip -q "$zip")
portable=$(ls -d "$work"/unpacked/*/)
try_programs "${portable%/}" "$work/home"

echo "installer: $(basename "$setup") /S"
wine "$setup" /S
wineserver -w
appdata=$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
installed=$(winepath -u "$appdata\\Programs\\ruvex" | tr -d '\r')
[ -f "$installed/ruvex.exe" ] || { echo "nothing installed in $installed"; exit 1; }
echo "  installed in $appdata\\Programs\\ruvex"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ruvex'
wine reg query "$key" /v DisplayVersion | grep -q "$version" || { echo "no Apps & features entry"; exit 1; }
echo "  Apps & features entry: ruvex $version"
menu=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs\\ruvex.lnk")
[ -f "$menu" ] || { echo "no Start-menu entry at $menu"; exit 1; }
echo "  Start-menu entry: ruvex.lnk"
try_programs "$installed" "$work/home"

echo "uninstaller: uninstall.exe /S"
wine "$installed/uninstall.exe" /S
wineserver -w
# The uninstaller runs on as a copy of itself in the temporary folder.
for _ in $(seq 1 100); do
    [ -e "$installed" ] || break
    sleep 0.1
done
[ ! -e "$installed" ] || { echo "still installed: $(ls "$installed")"; exit 1; }
[ ! -f "$menu" ] || { echo "the Start-menu entry is still there"; exit 1; }
if wine reg query "$key" >/dev/null 2>&1; then
    echo "the Apps & features entry is still there"
    exit 1
fi
echo "  removed: the folder, the Start-menu entry and the Apps & features entry"

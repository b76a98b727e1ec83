#!/usr/bin/env bash
# Tries the Windows packages under Wine as a user would, with nothing on Wine's search path but
# what they bring: the zip unpacked and the installer run silently, each time ruvex-cli.exe
# --version and ruvex.exe showing its window titled "ruvex" and writing its settings where the
# package says (the working directory; %APPDATA%\ruvex when installed). The installer's folder
# menu, Send To entry and PATH are checked in the registry and used; the uninstaller removes them.
# Usage (on an X display): check-packages.sh ZIP SETUP.EXE VERSION
set -euo pipefail
zip=$(realpath "$1")
setup=$(realpath "$2")
version=$3
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
unset WINEPATH QT_PLUGIN_PATH

appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')" | tr -d '\r')
[ -d "$appdata" ] || { echo "no %APPDATA% folder: $appdata"; exit 1; }
settings="$appdata/ruvex/ruvex.json"
# Left by an earlier run in this prefix, it would prove nothing.
rm -rf "$appdata/ruvex"

# ruvex.exe's window, started from the folder $1 in the folder $2 with the arguments after $3,
# closed with Alt+F4; its settings must then be the file $3.
try_window() {
    local dir=$1 where=$2 expected=$3
    shift 3
    (cd "$where" && exec wine "$dir/ruvex.exe" "$@" >"$work/ruvex.log" 2>&1) &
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
    # Closed as a user closes it, with Alt+F4 (no window manager here).
    sleep 1
    xdotool windowfocus --sync "$window" key alt+F4
    for _ in $(seq 1 100); do
        kill -0 $app 2>/dev/null || break
        sleep 0.1
    done
    kill -0 $app 2>/dev/null && { kill $app; echo "ruvex.exe did not end when its window closed"; return 1; }
    [ -f "$expected" ] || { echo "no settings at $expected"; return 1; }
}

# ruvex-cli.exe --version, ruvex.exe --version and its window, run from the folder $1 in the folder
# $2; the window's settings must then be the file $3.
try_programs() {
    local dir=$1 where=$2 expected=$3
    local said
    for program in ruvex ruvex-cli; do
        grep -aq '<dpiAwareness[^>]*>PerMonitor<' "$dir/$program.exe" || { echo "$program.exe has no per-monitor DPI manifest"; return 1; }
    done
    said=$(cd "$where" && wine "$dir/ruvex-cli.exe" --version | tr -d '\r')
    case "$said" in "ruvex-cli $version"*) ;; *) echo "ruvex-cli.exe --version said: $said"; return 1 ;; esac
    echo "  ruvex-cli.exe --version: $said"
    said=$(cd "$where" && wine "$dir/ruvex.exe" --version | tr -d '\r')
    case "$said" in "ruvex $version"*) ;; *) echo "ruvex.exe --version said: $said"; return 1 ;; esac
    echo "  ruvex.exe --version, redirected: $said"
    try_window "$dir" "$where" "$expected"
    echo "  settings written: ${expected#"$work"/}"
}

echo "portable zip: $(basename "$zip")"
mkdir -p "$work/unpacked" "$work/home"
(cd "$work/unpacked" && unzip -q "$zip")
portable=$(ls -d "$work"/unpacked/*/)
try_programs "${portable%/}" "$work/home" "$work/home/ruvex.json"
[ ! -e "$appdata/ruvex" ] || { echo "the portable program wrote to %APPDATA%\\ruvex"; exit 1; }
rm "$work/home/ruvex.json"

echo "installer: $(basename "$setup") /S, on a Japanese system"
# The installer takes the system's language: Japanese here, its first (English) elsewhere.
LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 wine "$setup" /S
wineserver -w
localappdata=$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
installed=$(winepath -u "$localappdata\\Programs\\ruvex" | tr -d '\r')
[ -f "$installed/ruvex.exe" ] || { echo "nothing installed in $installed"; exit 1; }
echo "  installed in $localappdata\\Programs\\ruvex"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ruvex'
wine reg query "$key" /v DisplayVersion | grep -q "$version" || { echo "no Apps & features entry"; exit 1; }
size=$(wine reg query "$key" /v EstimatedSize | sed -n 's/.*REG_DWORD *0x\([0-9a-f]*\).*/\1/p')
[ -n "$size" ] && [ $((16#$size)) -gt 10000 ] || { echo "no size in Apps & features: $size"; exit 1; }
echo "  Apps & features entry: ruvex $version, $((16#$size)) KB"
# The folder-menu commands: the installed ruvex.exe on the folder.
value() { wine reg query "$1" /ve 2>/dev/null | sed -n 's/.*REG_SZ *//p' | tr -d '\r'; }
folder_command=$(value 'HKCU\Software\Classes\Directory\shell\ruvex\command')
background_command=$(value 'HKCU\Software\Classes\Directory\Background\shell\ruvex\command')
exe="$localappdata\\Programs\\ruvex\\ruvex.exe"
[ "$folder_command" = "\"$exe\" \"%1\"" ] || { echo "folder menu command: $folder_command"; exit 1; }
[ "$background_command" = "\"$exe\" \"%V\"" ] || { echo "background menu command: $background_command"; exit 1; }
# reg prints it in the console's code page; Wine's registry file holds the characters.
grep -q '^@="ruvex \\x3067\\x958b\\x304f"$' "${WINEPREFIX:-$HOME/.wine}/user.reg" ||
    { echo "the folder menu is not 「ruvex で開く」: $(value 'HKCU\Software\Classes\Directory\shell\ruvex')"; exit 1; }
echo "  folder menus: 「ruvex で開く」: $folder_command; background: %V"
sendto=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')\\Microsoft\\Windows\\SendTo\\ruvex.lnk")
[ -f "$sendto" ] || { echo "no Send To entry at $sendto"; exit 1; }
echo "  Send To entry: ruvex.lnk"
user_path=$(wine reg query 'HKCU\Environment' /v Path | sed -n 's/.*REG_EXPAND_SZ *//p' | tr -d '\r')
case "$user_path" in *"Programs\ruvex\path"*) ;; *) echo "ruvex-cli not on the user's PATH: $user_path"; exit 1 ;; esac
said=$(cd "$work" && wine cmd /c ruvex-cli --version | tr -d '\r')
case "$said" in "ruvex-cli $version"*) ;; *) echo "ruvex-cli from PATH said: $said"; exit 1 ;; esac
echo "  ruvex-cli on the user's PATH: $said"
# From a batch file, as a build step runs it: its exit code, and the lines after it still run.
printf '@ruvex-cli detect Z:\\nonexistent\r\n@echo exit %%errorlevel%%\r\n@ruvex-cli --version\r\n@echo after\r\n' >"$work/step.cmd"
said=$(cd "$work" && wine cmd /c step.cmd 2>/dev/null | tr -d '\r' | tr '\n' ' ')
case "$said" in "exit 2 ruvex-cli $version"*" after ") ;; *) echo "ruvex-cli from a batch file: $said"; exit 1 ;; esac
echo "  ruvex-cli from a batch file: $said"
[ -f "$installed/settings-in-appdata.txt" ] || { echo "no settings-in-appdata.txt beside ruvex.exe"; exit 1; }
menu=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs\\ruvex.lnk")
[ -f "$menu" ] || { echo "no Start-menu entry at $menu"; exit 1; }
echo "  Start-menu entry: ruvex.lnk"
try_programs "$installed" "$work/home" "$settings"
[ ! -e "$work/home/ruvex.json" ] || { echo "the installed program wrote ruvex.json in its working directory"; exit 1; }
rm "$settings"
# Started as the folder's menu starts it, in the folder itself, as Explorer does.
mkdir -p "$work/menu-tree"
printf 'int main() { return 0; }\n' >"$work/menu-tree/main.cpp"
folder=$(winepath -w "$work/menu-tree" | tr -d '\r')
try_window "$installed" "$work/menu-tree" "$settings" "$folder"
grep -q 'menu-tree' "$settings" || { echo "the folder's menu did not list it: $(cat "$settings")"; exit 1; }
[ ! -e "$work/menu-tree/ruvex.json" ] || { echo "ruvex.json written into the source tree"; exit 1; }
echo "  started through the folder's menu: listed it, settings in %APPDATA%\\ruvex, none in the tree"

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
[ ! -f "$sendto" ] || { echo "the Send To entry is still there"; exit 1; }
for gone in "$key" 'HKCU\Software\Classes\Directory\shell\ruvex' 'HKCU\Software\Classes\Directory\Background\shell\ruvex'; do
    if wine reg query "$gone" >/dev/null 2>&1; then
        echo "still in the registry: $gone"
        exit 1
    fi
done
if wine reg query 'HKCU\Environment' /v Path 2>/dev/null | grep -q 'Programs\\ruvex\\path'; then
    echo "ruvex-cli still on the user's PATH"
    exit 1
fi
echo "  removed: the folder, the Start-menu and Send To entries, the folder menus, PATH, Apps & features"
# A silent uninstall keeps the user's settings; asked, the user may remove them.
[ -f "$settings" ] || { echo "the silent uninstall removed the settings"; exit 1; }
rm -rf "$appdata/ruvex"
echo "  the settings kept by the silent uninstall"

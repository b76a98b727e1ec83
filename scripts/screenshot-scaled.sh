#!/usr/bin/env bash
# Makes the pictures of the window at a scale factor (QT_SCALE_FACTOR, 1.5 by default, as a
# 150 % Windows display): the main window listing a Shift_JIS tree of a Visual Studio project
# without /utf-8, and the preview of converting it to UTF-8 without a BOM, which names the files
# Visual Studio would read as CP932.
# Usage: scripts/screenshot-scaled.sh RUVEX_BINARY MAIN_PNG PREVIEW_PNG
# Needs xvfb-run, openbox, wmctrl, xdotool, xwd, ImageMagick's convert and python3.
set -euo pipefail
binary=$(realpath "$1")
main_png=$(realpath -m "$2")
preview_png=$(realpath -m "$3")
scale=${QT_SCALE_FACTOR:-1.5}

if [ -z "${DISPLAY_READY:-}" ]; then
    exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

work=$(mktemp -d /tmp/rvXXXX)
trap 'kill ${app:-} ${wm:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import os
os.makedirs("legacy/src/net", exist_ok=True)
def put(path, text, code, bom=b""):
    with open("legacy/" + path, "wb") as f:
        f.write(bom + text.encode(code))
put("app.vcxproj", """<?xml version="1.0" encoding="utf-8"?>
<Project DefaultTargets="Build" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <ItemGroup Label="ProjectConfigurations">
    <ProjectConfiguration Include="Debug|Win32" />
    <ProjectConfiguration Include="Release|Win32" />
  </ItemGroup>
  <ItemDefinitionGroup>
    <ClCompile><AdditionalOptions>/W4 %(AdditionalOptions)</AdditionalOptions></ClCompile>
  </ItemDefinitionGroup>
  <ItemGroup>
    <ClCompile Include="src\\main.cpp" />
    <ClCompile Include="src\\net\\socket.cpp" />
    <ClInclude Include="src\\net\\socket.h" />
  </ItemGroup>
</Project>
""", "ascii")
put("src/main.cpp", "// 起動処理\nint main() { return run(\"設定を読み込みます\"); }\n", "shift_jis")
put("src/net/socket.cpp", "// 接続が切れたときの再試行\r\nint retries = 3;\r\n", "shift_jis")
put("src/net/socket.h", "// ソケットの宣言\nclass Socket;\n", "shift_jis")
put("src/version.h", "#define APP_VERSION \"2.4.1\"\n", "ascii")
put("src/readme.txt", "説明書き\n", "euc_jp")
PY
cat >ruvex.json <<JSON
{ "lastInput": ["$work/legacy"], "pos": "20 20", "size": "760 460", "characterCode": "UTF8",
  "lineFeedCode": "LF", "BOM": false, "keepBOM": false,
  "suffixes": ["c", "cpp", "h", "txt"] }
JSON

openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 100); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
done

QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" "$binary" 2>"$work/ruvex.log" &
app=$!
main=""
for _ in $(seq 1 300); do
    main=$(xdotool search --onlyvisible --name '^ruvex$' 2>/dev/null | head -n 1 || true)
    [ -n "$main" ] && break
    sleep 0.1
done
[ -n "$main" ] || { echo "no window titled ruvex"; cat "$work/ruvex.log"; exit 1; }
sleep 2
xwd -frame -id "$main" -silent | convert xwd:- "$main_png"

# The convert button sits at the right end of the command bar, above the status bar.
eval "$(xdotool getwindowgeometry --shell "$main")"
x=$(python3 -c "print(int($WIDTH - 40 * $scale))")
y=$(python3 -c "print(int($HEIGHT - 42 * $scale))")
preview=""
for _ in 1 2 3; do
    xdotool mousemove --window "$main" "$x" "$y" click 1
    for _ in $(seq 1 50); do
        preview=$(xdotool search --onlyvisible --name '^変換の確認$' 2>/dev/null | head -n 1 || true)
        [ -n "$preview" ] && break 2
        sleep 0.1
    done
done
[ -n "$preview" ] || { echo "no preview"; cat "$work/ruvex.log"; exit 1; }
sleep 1
xwd -frame -id "$preview" -silent | convert xwd:- "$preview_png"
echo "pictures: $main_png $preview_png"

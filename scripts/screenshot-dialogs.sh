#!/usr/bin/env bash
# Makes the README's pictures of the preview (its list of files to rewrite) and of the settings
# page of ignored folders with names and paths typed in.
# Usage: scripts/screenshot-dialogs.sh RUVEX_BINARY OUTPUT_FOLDER
# Needs xvfb-run, openbox, wmctrl, xdotool, xwd, ImageMagick's convert and python3.
set -euo pipefail
binary=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"

if [ -z "${DISPLAY_READY:-}" ]; then
    exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill ${app:-} ${wm:-} 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
export RUVEX_RUNS_DIR="$work/runs"
python3 - <<'PY'
import os
def put(path, text, code, bom=b""):
    path = "project/" + path
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(bom + text.encode(code))
put("src/main.cpp", "// 起動処理\r\nint main() { return run(); }\r\n", "shift_jis")
put("src/app.h", "// アプリケーションの宣言\r\nclass App;\r\n", "shift_jis")
put("src/version.h", "#define APP_VERSION \"2.4.1\"\n", "ascii")
put("src/net/socket.cpp", "// 接続が切れたときの再試行\nint retries = 3;\n", "euc_jp")
put("src/net/socket.h", "// ソケットの宣言\r\nclass Socket;\r\n", "shift_jis")
put("src/ui/dialog.cpp", "// ダイアログの初期化\r\nvoid setup();\r\n", "utf-8", b"\xef\xbb\xbf")
put("src/ui/theme.h", "// 画面の配色\n#define ACCENT 0x3366cc\n", "utf-8")
put("src/build/gen.cpp", "// 生成されたファイル\nint g;\n", "shift_jis")
os.makedirs("project/vendor", exist_ok=True)
PY
cat >ruvex.json <<JSON
{ "lastInput": ["$work/project/src"], "pos": "20 20", "size": "760 500", "characterCode": "UTF8",
  "lineFeedCode": "LF", "lastConfigRow": 1,
  "ignorePaths": ["build", ".vs", "node_modules", "ui/generated", "$work/project/vendor"] }
JSON

openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 100); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$binary" 2>"$work/ruvex.log" &
app=$!
main=""
for _ in $(seq 1 300); do
    main=$(xdotool search --onlyvisible --name '^ruvex$' 2>/dev/null | head -n 1 || true)
    [ -n "$main" ] && break
    sleep 0.1
done
[ -n "$main" ] || { echo "no window titled ruvex"; cat "$work/ruvex.log"; exit 1; }
sleep 2

# Waits for a window titled $1 and saves its picture as $2.
capture() {
    local id=""
    for _ in $(seq 1 50); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "no window titled $1"; return 1; }
    sleep 1
    xwd -id "$id" -silent | convert xwd:- "$out/$2"
    echo "picture: $out/$2"
}

# The settings open on the page of ignored folders; a pattern typed is refused with why.
xdotool mousemove --window "$main" 30 15 click 1
capture "設定" settings-before.png
settings=$(xdotool search --onlyvisible --name '^設定$' | head -n 1)
xdotool mousemove --window "$settings" 300 47 click 1
xdotool type --delay 50 '*.obj'
xdotool key Return
capture "設定" settings-ignored-folders.png
rm -f "$out/settings-before.png"
xdotool key Escape
sleep 1

eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((WIDTH - 40)) $((HEIGHT - 42)) click 1
capture "変換の確認" preview.png

#!/usr/bin/env bash
# Makes the README's picture of the main window: a small tree of legacy and modern sources with
# a few large files, listed, the tinted files ticked, then a conversion started (past its preview)
# and captured while the large files are still being converted, so the status bar shows its
# counts, progress and cancel button.
# Usage: scripts/screenshot.sh RUVEX_BINARY OUTPUT_PNG
# Needs xvfb-run, openbox, wmctrl, xdotool, xwd, ImageMagick's convert and python3.
set -euo pipefail
binary=$(realpath "$1")
output=$(realpath -m "$2")

if [ -z "${DISPLAY_READY:-}" ]; then
    exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill ${app:-} ${wm:-} 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
# Short files convert at once; the large ones (about 100 MB each) take seconds together, which
# is the time the picture is taken in. A file is replaced only when its conversion is complete,
# so an unchanged inode shows it is still pending.
python3 - <<'PY'
import os
os.makedirs("project/src/net", exist_ok=True)
os.makedirs("project/src/ui", exist_ok=True)
def put(path, text, code, bom=b""):
    with open("project/" + path, "wb") as f:
        f.write(bom + text.encode(code))
big = "// 表示用の文字列テーブル: 全角の説明文 {0}\r\nstatic const char* kMessage{0} = \"設定ファイルを読み込めませんでした\";\r\n"
put("src/main.cpp", "int main(int argc, char** argv)\n{\n    return run(argc, argv);\n}\n", "ascii")
put("src/version.h", "// バージョン情報\n#define APP_VERSION \"2.4.1\"\n", "utf-8")
put("src/net/socket.cpp", "// 接続が切れたときの再試行\r\nint retries = 3;\r\n", "euc_jp")
put("src/net/socket.h", "// ソケットの宣言\nclass Socket;\n", "shift_jis")
put("src/net/tables.cpp", "".join(big.format(i) for i in range(700000)), "shift_jis")
put("src/ui/dialog.cpp", "// ダイアログの初期化\r\nvoid setup();\r\n", "utf-8", b"\xef\xbb\xbf")
put("src/ui/labels.h", "".join(big.format(i) for i in range(700000)), "euc_jp")
put("src/ui/strings.cpp", "".join(big.format(i) for i in range(700000)).replace("\r\n", "\n"),
    "utf-8", b"\xef\xbb\xbf")
put("src/ui/theme.h", "// 画面の配色: 強調する部分の色と、背景に使う淡い色\n#define ACCENT 0x3366cc\n", "utf-8")
PY
cat >ruvex.json <<JSON
{ "lastInput": ["$work/project/src"], "pos": "20 20", "size": "760 500", "characterCode": "UTF8",
  "lineFeedCode": "LF" }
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

# The listing has ended once the program's CPU time stays still for a second.
cpu_time() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
last=-1
for _ in $(seq 1 120); do
    now=$(cpu_time)
    [ "$now" = "$last" ] && break
    last=$now
    sleep 1
done

pending=(project/src/net/tables.cpp project/src/ui/labels.h project/src/ui/strings.cpp)
declare -A inode
for f in "${pending[@]}"; do inode[$f]=$(stat -c %i "$f"); done
small=project/src/net/socket.cpp
small_inode=$(stat -c %i "$small")

eval "$(xdotool getwindowgeometry --shell "$main")"
# 色付きだけ選択 first, the third button from the left: the folders' boxes show their mixed state.
xdotool mousemove --window "$main" 226 $((HEIGHT - 42)) click 1
sleep 0.3
xdotool mousemove --window "$main" $((WIDTH - 40)) $((HEIGHT - 42)) click 1
# 変換 shows the preview first; its default button starts the run.
for _ in $(seq 1 300); do
    preview=$(xdotool search --onlyvisible --name '^変換の確認$' 2>/dev/null | head -n 1 || true)
    [ -n "$preview" ] && { xdotool windowfocus --sync "$preview" key Return; break; }
    sleep 0.1
done
[ -n "$preview" ] || { echo "no preview"; cat "$work/ruvex.log"; exit 1; }
# The short files are done first; then the window has shown their rows and its progress.
for _ in $(seq 1 100); do
    [ "$(stat -c %i "$small")" != "$small_inode" ] && break
    sleep 0.1
done
[ "$(stat -c %i "$small")" != "$small_inode" ] || { echo "the conversion did not start"; exit 1; }
sleep 0.2
xwd -frame -id "$main" -silent | convert xwd:- "$work/shot.png"
for f in "${pending[@]}"; do
    [ "$(stat -c %i "$f")" = "${inode[$f]}" ] || { echo "$f was converted before the picture"; exit 1; }
done
cp "$work/shot.png" "$output"
echo "picture: $output"

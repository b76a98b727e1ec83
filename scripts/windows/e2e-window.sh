#!/usr/bin/env bash
# The window under Wine as on Linux: ruvex.exe lists a remembered tree, converts it with its
# convert button and the preview's default button, and the result must equal the same tree
# converted by the Linux ruvex-cli; closed with Alt+F4 it writes its settings. The tree holds a
# file whose path is beyond 260 characters, which is converted too, and folders the settings
# ignore in another letter case and with the other separator, which are left alone.
# Usage (on an X display): e2e-window.sh FOLDER_WITH_RUVEX_EXE LINUX_RUVEX_CLI
set -euo pipefail
programs=$(realpath "$1")
cli=$(realpath "$2")
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
unset WINEPATH QT_PLUGIN_PATH

mkdir -p "$work/tree/src/sub"
printf 'int main() { return 0; }\n' >"$work/tree/src/main.cpp"
printf '// \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x82\xb3\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88\n' >"$work/tree/src/sub/utf8.h"
printf '// \x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x52\x83\x81\x83\x93\x83\x67\r\n' >"$work/tree/src/sub/sjis.h"
printf '// \xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xb3\xa5\xe1\xa5\xf3\xa5\xc8\r\nint e;\r\n' >"$work/tree/src/sub/euc.cpp"
long="src/$(printf 'a%.0s' $(seq 1 60))/$(printf 'b%.0s' $(seq 1 60))/$(printf 'c%.0s' $(seq 1 60))/$(printf 'd%.0s' $(seq 1 60))"
mkdir -p "$work/tree/$long"
printf '// \x92\xb7\x82\xa2\x83\x70\x83\x58\r\n' >"$work/tree/$long/long_path.h"
[ ${#work} -gt 0 ] && [ $((${#work} + ${#long} + 24)) -gt 260 ] || { echo "the long path is not long enough"; exit 1; }
cp -r "$work/tree" "$work/cli-tree"
(cd "$work" && RUVEX_RUNS_DIR="$work/runs" "$cli" convert --to UTF8 --lf CRLF cli-tree/src >/dev/null)
# Added after ruvex-cli's conversion, to both trees: the window must leave them as they are.
for tree in tree cli-tree; do
    mkdir -p "$work/$tree/src/VsProj" "$work/$tree/src/sub/obj"
    cp "$work/tree/src/sub/sjis.h" "$work/$tree/src/VsProj/ignored.h"
    cp "$work/tree/src/sub/sjis.h" "$work/$tree/src/sub/obj/ignored.h"
done
# As a user types them on Windows: backslashes, a lower-case drive, another letter case.
typed="z:$(printf '%s' "$work/tree/src/VSPROJ" | tr '/' '\\')"
ignored_path=${typed//\\/\\\\} # as JSON writes it
# Wine sees the Linux root as drive Z:.
cat >"$work/ruvex.json" <<JSON
{ "lastInput": ["Z:$work/tree/src"], "pos": "10 10", "size": "700 500", "characterCode": "UTF8", "lineFeedCode": "CRLF",
  "ignorePaths": ["$ignored_path", "OBJ"] }
JSON

# Its runs kept for undo in a folder of its own: the shared prefix's area would grow with every test.
(cd "$work" && RUVEX_RUNS_DIR="Z:$work/window-runs" exec wine "$programs/ruvex.exe" >"$work/ruvex.log" 2>&1) &
app=$!
window=""
for _ in $(seq 1 600); do
    window=$(xdotool search --onlyvisible --name '^ruvex$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 $app 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window titled ruvex within a minute"; cat "$work/ruvex.log"; exit 1; }
sleep 3 # the listing ends and the window paints
eval "$(xdotool getwindowgeometry --shell "$window")"
converted=""
for _ in 1 2 3; do
    # 変換 sits at the right end of the command bar, above the status bar.
    xdotool mousemove --window "$window" $((WIDTH - 40)) $((HEIGHT - 42)) click 1
    for _ in $(seq 1 50); do
        preview=$(xdotool search --onlyvisible --name '^変換の確認$' 2>/dev/null | head -n 1 || true)
        [ -n "$preview" ] && { xdotool windowfocus --sync "$preview" key Return; break; }
        sleep 0.1
    done
    for _ in $(seq 1 100); do
        diff -r "$work/tree/src" "$work/cli-tree/src" >/dev/null 2>&1 && { converted=1; break 2; }
        sleep 0.1
    done
done
[ -n "$converted" ] || {
    echo "the window's conversion differs from ruvex-cli's"
    diff -r "$work/tree/src" "$work/cli-tree/src" || true
    cat "$work/ruvex.log"
    exit 1
}
echo "  ruvex.exe listed and converted a tree as ruvex-cli does, a path of $((${#work} + ${#long} + 24)) characters among them"
echo "  the folders ignored as $typed and OBJ left alone"
xdotool windowfocus --sync "$window" key alt+F4
for _ in $(seq 1 100); do
    kill -0 $app 2>/dev/null || break
    sleep 0.1
done
kill -0 $app 2>/dev/null && { kill $app; echo "ruvex.exe did not end when its window closed"; exit 1; }
grep -q '"lastInput"' "$work/ruvex.json" || { echo "ruvex.json not written back"; exit 1; }
echo "  closed with Alt+F4, its settings written"

#!/usr/bin/env bash
# Starts the real ruvex in a virtual X server under a window manager, lets it list a remembered
# tree, takes a screenshot, converts the tree with the convert button and compares it with a
# copy converted by ruvex-cli, closes it as a window manager does and checks what it left behind.
# Usage: e2e_window.sh RUVEX_BINARY OUTPUT_DIR RUVEX_CLI_BINARY
set -euo pipefail
binary=$(realpath "$1")
cli=$(realpath "$3")
mkdir -p "$2"
out=$(cd "$2" && pwd)

# Without the virtual display or its tools the test is skipped (ctest's SKIP_RETURN_CODE 77).
for tool in xvfb-run Xvfb openbox wmctrl xdotool xwd xwininfo convert xclip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is missing (scripts/setup.sh with RUVEX_TEST_PACKAGES=1 installs it)"
        exit 77
    fi
done

if [ -z "${DISPLAY_READY:-}" ]; then
    exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Runs kept for undo stay in the test's folder.
export RUVEX_RUNS_DIR="$work/runs"
# Taken at the first preview of this run only.
rm -f "$out/preview-dialog.png"
mkdir -p "$work/tree/src/sub"
printf 'int main() { return 0; }\n' >"$work/tree/src/main.cpp"
printf '// \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x82\xb3\xe3\x83\xa1\xe3\x83\xb3\xe3\x83\x88\n' >"$work/tree/src/sub/utf8.h"
printf '// \x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x52\x83\x81\x83\x93\x83\x67\n' >"$work/tree/src/sub/sjis.h"
printf '// \xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xb3\xa5\xe1\xa5\xf3\xa5\xc8\r\nint e;\r\n' >"$work/tree/src/sub/euc.cpp"
cat >"$work/ruvex.json" <<JSON
{ "lastInput": ["$work/tree/src"], "pos": "10 10", "size": "700 500", "characterCode": "UTF8", "lineFeedCode": "LF" }
JSON
# The peer: the same tree converted by ruvex-cli with the same settings.
cp -r "$work/tree" "$work/cli-tree"
(cd "$work" && "$cli" convert --to UTF8 --lf LF cli-tree/src >"$out/cli.log")

openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 100); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
done
cd "$work"

# Starts ruvex and waits for its window. A start that dies without a crash of its own (the
# window manager or the display gone, a signal from outside) is told and tried once more.
start_ruvex() {
    QT_QPA_PLATFORM=xcb "$binary" 2>"$out/ruvex.log" &
    app=$!
    for _ in $(seq 1 300); do
        wmctrl -l 2>/dev/null | grep ' ruvex$' >/dev/null && return 0
        kill -0 $app 2>/dev/null || break
        sleep 0.1
    done
    local status=0
    if kill -0 $app 2>/dev/null; then
        kill $app
        echo "no window titled ruvex within 30 s"
    else
        wait $app || status=$?
        echo "ruvex ended before showing its window, status $status"
    fi
    kill -0 $wm 2>/dev/null || echo "the window manager is gone"
    xdotool getdisplaygeometry >/dev/null 2>&1 || echo "the display is gone"
    cat "$out/ruvex.log"
    # A crash of ruvex itself (SIGSEGV, SIGABRT, SIGBUS, SIGFPE) is a failure, never retried.
    case $status in 134 | 135 | 136 | 139) exit 1 ;; esac
    return 1
}
start_ruvex || { echo "trying once more"; start_ruvex; } || exit 1
sleep 2 # let the listing finish and the window paint
xwd -root -silent | convert xwd:- "$out/main-window.png"

main=$(xdotool search --onlyvisible --name '^ruvex$' | head -n 1)

# Clicks the tool button at x = $1 until a window titled $2 shows, then saves its picture as $3.
open_dialog() {
    local id=""
    for _ in 1 2 3; do
        xdotool mousemove --window "$main" "$1" 15 click 1
        for _ in $(seq 1 50); do
            id=$(xdotool search --name "^$2\$" 2>/dev/null | head -n 1 || true)
            [ -n "$id" ] && break 2
            sleep 0.1
        done
    done
    [ -n "$id" ] || { echo "no window titled $2"; return 1; }
    sleep 1
    xwd -id "$id" -silent | convert xwd:- "$out/$3"
}

# Closes the dialog titled $1 with Escape and waits until it is gone.
close_dialog() {
    xdotool key Escape
    for _ in $(seq 1 50); do
        xdotool search --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "the dialog $1 stayed open"
    return 1
}

# Both dialogs open from the tool bar; the page chosen in the settings dialog is remembered.
open_dialog 30 "設定" settings-dialog.png
xdotool key Down
close_dialog "設定"
open_dialog 95 "情報" info-dialog.png
close_dialog "情報"

# The convert button sits at the right end of the command bar, above the status bar.
shown=$(xdotool search --onlyvisible --name '^ruvex$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$shown")"
converted=""
for _ in 1 2 3; do
    xdotool mousemove --window "$shown" $((WIDTH - 40)) $((HEIGHT - 42)) click 1
    # 変換 first shows what it will do; its default button goes on.
    for _ in $(seq 1 50); do
        preview=$(xdotool search --onlyvisible --name '^変換の確認$' 2>/dev/null | head -n 1)
        [ -n "$preview" ] && break
        sleep 0.1
    done
    if [ -n "$preview" ]; then
        [ -f "$out/preview-dialog.png" ] || xwd -id "$preview" -silent | convert xwd:- "$out/preview-dialog.png"
        xdotool windowactivate --sync "$preview" key Return
    fi
    for _ in $(seq 1 50); do
        diff -r "$work/tree/src" "$work/cli-tree/src" >/dev/null 2>&1 && { converted=1; break 2; }
        sleep 0.1
    done
done
xwd -root -silent | convert xwd:- "$out/main-window-converted.png"
[ -n "$converted" ] || { echo "the window's conversion differs from ruvex-cli's"; diff -r "$work/tree/src" "$work/cli-tree/src" || true; exit 1; }

wmctrl -c ruvex
status=0
wait $app || status=$?
[ "$status" -eq 0 ] || { echo "exit code $status"; cat "$out/ruvex.log"; exit 1; }

# The settings file is written in Qt's indented layout: one top-level member per line.
settings="$work/ruvex.json"
fail() { echo "ruvex.json: $1"; cat "$settings"; exit 1; }
[ "$(grep -c '^    "' "$settings")" -eq 13 ] || fail "not thirteen members"
grep -A1 '"lastInput": \[' "$settings" | grep -F "\"$work/tree/src\"" >/dev/null || fail "lastInput"
grep -q '"fileTreeHeader": "[0-9a-f][0-9a-f]*"' "$settings" || fail "header state not stored"
grep -q '"lastConfigRow": 1,' "$settings" || fail "settings page not remembered"
grep -q '"size": "[1-9][0-9]* [1-9][0-9]*"' "$settings" || fail "size"

# A second start elsewhere: a broken settings file, and a folder named on the command line whose
# one file nobody may write. The notice about the settings stays until the user closes it, and
# the refusal is told in Japanese in the window.
second="$work/second"
mkdir -p "$second/tree"
printf '// \x93\xfa\x96\x7b\x8c\xea\n' >"$second/tree/readonly.cpp"
chmod 444 "$second/tree/readonly.cpp"
printf '{ "lastInput": [' >"$second/ruvex.json"
cd "$second"
QT_QPA_PLATFORM=xcb "$binary" tree 2>"$out/ruvex-second.log" &
app=$!
notice=""
for _ in $(seq 1 300); do
    notice=$(xdotool search --name '^ruvex: 設定ファイル$' 2>/dev/null | head -n 1 || true)
    [ -n "$notice" ] && break
    sleep 0.1
done
[ -n "$notice" ] || { echo "no notice about the broken settings file"; cat "$out/ruvex-second.log"; exit 1; }
sleep 3 # the listing has long ended and replaced the status bar's message
xdotool search --name '^ruvex: 設定ファイル$' >/dev/null 2>&1 || { echo "the notice did not stay"; exit 1; }
[ -f "$second/ruvex.json.broken" ] || { echo "the broken settings file was not moved aside"; exit 1; }
xwd -id "$notice" -silent | convert xwd:- "$out/settings-notice.png"
wmctrl -c 'ruvex: 設定ファイル'
for _ in $(seq 1 50); do
    xdotool search --name '^ruvex: 設定ファイル$' >/dev/null 2>&1 || break
    sleep 0.1
done
shown=$(xdotool search --onlyvisible --name '^ruvex$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$shown")"
list=""
for _ in 1 2 3; do
    xdotool mousemove --window "$shown" $((WIDTH - 40)) $((HEIGHT - 42)) click 1
    # The preview's default button starts the run.
    for _ in $(seq 1 50); do
        preview=$(xdotool search --onlyvisible --name '^変換の確認$' 2>/dev/null | head -n 1 || true)
        [ -n "$preview" ] && { xdotool windowactivate --sync "$preview" key Return; break; }
        sleep 0.1
    done
    sleep 1
    # The status bar's warning opens the list of refused files.
    xdotool mousemove --window "$shown" 12 $((HEIGHT - 11)) click 1
    for _ in $(seq 1 30); do
        list=$(xdotool search --name '^変換できなかったファイル$' 2>/dev/null | head -n 1 || true)
        [ -n "$list" ] && break 2
        sleep 0.1
    done
done
[ -n "$list" ] || { echo "no list of refused files"; cat "$out/ruvex-second.log"; exit 1; }
xdotool windowactivate --sync "$list"
sleep 1
# The screen with the list laid over it: a capture of the screen alone may miss what the list
# painted last.
xwd -root -silent | convert xwd:- "$out/screen.png"
xwd -id "$list" -silent | convert xwd:- "$out/list.png"
left=$(xwininfo -id "$list" | awk '/Absolute upper-left X/ {print $4}')
top=$(xwininfo -id "$list" | awk '/Absolute upper-left Y/ {print $4}')
convert "$out/screen.png" "$out/list.png" -geometry "+$left+$top" -composite "$out/refusals-window.png"
rm -f "$out/screen.png" "$out/list.png"
xdotool key ctrl+a ctrl+c
sleep 0.5
listed=$(xclip -o -selection clipboard 2>/dev/null || true)
printf '%s' "$listed" | grep -F "$second/tree/readonly.cpp	書き込み禁止です" >/dev/null ||
    { echo "the refusal is not told in Japanese: $listed"; exit 1; }
wmctrl -c ruvex
wait $app || true
kill $wm 2>/dev/null || true
echo "screenshots: $out/main-window.png main-window-converted.png preview-dialog.png settings-dialog.png"
echo "             info-dialog.png"
echo "             settings-notice.png refusals-window.png"

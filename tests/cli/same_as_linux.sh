#!/usr/bin/env bash
# The Linux and the Windows ruvex-cli on one fixture tree: the same codes for every file, the
# same results and exit codes for check and convert, and byte-identical converted trees.
# Usage: same_as_linux.sh LINUX_RUVEX_CLI WINDOWS_RUVEX_CLI.exe EMULATOR DATA_DIR
set -euo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
emulator=$3
data=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The runs both keep for undo stay here, not in the user's area (or Wine's), which would
# grow with every test run and slow each later conversion's start.
export RUVEX_RUNS_DIR="$work/runs"

# The fixture tree: Japanese manual pages in every code and line feed, made by the Linux
# program, and files in no supported code beside them.
mkdir -p base/utf8 base/other
for page in "$data"/manpages-ja/*; do
    cp "$page" "base/utf8/$(basename "$page").cpp"
done
for target in SJIS:CRLF EUC:LF JIS:LF UTF16LE:CRLF UTF16BE:LF UTF8:CR; do
    code=${target%%:*}
    mkdir -p "base/$code"
    cp base/utf8/* "base/$code/"
    "$linux" convert --to "$code" --lf "${target##*:}" "base/$code" >/dev/null
done
printf 'plain ASCII\n' >base/other/ascii.h
printf 'caf\xe9 cr\xe8me\n' >base/other/latin1.h
head -c 4096 "$linux" >base/other/binary.cpp
: >base/other/empty.cs
printf '// mixed\r\nline\nends\r' >base/other/mixed.cc

failed=0
normalise() { tr -d '\r' | tr '\\' '/'; }
run() { # run NAME ARGS...: both programs on their own copy of the tree, then compared
    local name=$1
    shift
    rm -rf linux windows
    cp -r base linux
    cp -r base windows
    local ls=0 ws=0
    (cd linux && "$linux" "$@" tree >../linux.out 2>../linux.err) || ls=$?
    (cd windows && "$emulator" "$windows" "$@" tree >../windows.out 2>../windows.err) || ws=$?
    normalise <linux.out >linux.txt
    normalise <windows.out >windows.txt
    if [ "$ls" != "$ws" ]; then
        echo "$name: exit $ls on Linux, $ws on Windows"
        failed=1
    fi
    if ! diff -u linux.txt windows.txt >diff.txt; then
        echo "$name: the outputs differ"
        head -n 40 diff.txt
        failed=1
    fi
    if ! diff -r linux windows >tree.txt; then
        echo "$name: the trees differ"
        head -n 20 tree.txt
        failed=1
    fi
    echo "$name: $(wc -l <linux.txt) lines, exit $ls"
}
mv base tree && mkdir base && mv tree base/
run detect detect --all
run check check --to UTF8 --lf LF --all
run convert-utf8 convert --to UTF8 --lf LF --all
run convert-sjis convert --to SJIS --lf CRLF --bom --all
run convert-from convert --to EUC --from SJIS --all
# Each folder held to what its .editorconfig files ask, read by libeditorconfig on both systems.
printf 'root = true\n[*.{cpp,h}]\ncharset = utf-8\nend_of_line = lf\n' >base/tree/.editorconfig
printf '[*.cpp]\ncharset = utf-16le\nend_of_line = crlf\n' >base/tree/SJIS/.editorconfig
printf '[*.cpp]\ncharset = utf-8-bom\n' >base/tree/UTF16BE/.editorconfig
run editorconfig-check check --editorconfig --all
run editorconfig-convert convert --editorconfig --all
# What git ignores, read by libgit2 on both systems: a folder, a negation, a `**` pattern and a
# deeper .gitignore.
rm base/tree/.editorconfig base/tree/*/.editorconfig
git init -q base/tree
printf '/SJIS/\nother/*.h\n!other/ascii.h\n**/UTF16LE/a*\n' >base/tree/.gitignore
printf '*.8.cpp\n' >base/tree/EUC/.gitignore
run gitignore-detect detect --gitignore --all
run gitignore-convert convert --to UTF8 --gitignore --all
exit "$failed"

#!/usr/bin/env bash
# A whole conversion against the disk: 20,000 Shift_JIS files (~200 MB) converted to UTF-8 / LF,
# timed from outside the process, median of RUNS (default 5):
#   copy       cp -a of the tree (the disk's floor for writing it once)
#   bare       ruvex-cli convert without syncs and without undo (RUVEX_BENCH_NO_UNDO_NO_SYNC=1)
#   shipped    ruvex-cli convert as shipped: every original kept, every step synced
#   before     the same with an earlier build's ruvex-cli, when BEFORE_CLI names one
#   nkf        nkf -w -Lu --overwrite over the same files, when nkf is installed
# Each timed command starts on a fresh copy of the tree, after a sync, with an empty restore
# area on the tree's file system; as root, a new file system for each command (bench/fresh_fs.sh).
# Usage: bench/convert_disk.sh [BUILD_DIR] [BEFORE_CLI] (default build/). Everything it makes
# stays in $RUVEX_BENCH_WORK (default /tmp/ruvex-convert).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
before=${2:-}
runs=${RUNS:-5}
work=${RUVEX_BENCH_WORK:-/tmp/ruvex-convert}
tree=$work/tree
cli=$build/cli/ruvex-cli
mkdir -p "$work"

if [ ! -f "$tree/.done" ]; then
    rm -rf "$tree"
    python3 - "$tree" <<'PY'
import os, random, sys
tree = sys.argv[1]
random.seed(11)
source = ["#include <vector>\n", "static int sum(const std::vector<int>& v)\n", "{\n",
          "    int total = 0;\n", "    for (int x : v)\n", "        total += x * 3;\n",
          "    return total;\n", "}\n", "\n"]
comments = ["    // 合計を計算する。負の値は無視しない。\n", "    // 設定ファイルから読み込んだ値を使う\n",
            "    /* 変換に失敗した場合は元のファイルを残す */\n", "    // ｶﾀｶﾅの表示と①番目の項目\n"]
for i in range(20000):
    size = int(random.lognormvariate(8.95, 0.6))  # median ~7.7 KB, mean ~10 KB
    lines, n = [], 0
    while n < size:
        line = random.choice(comments) if random.random() < 0.3 else random.choice(source)
        lines.append(line)
        n += len(line.encode("cp932"))
    data = "".join(lines).replace("\n", "\r\n").encode("cp932")
    folder = os.path.join(tree, "d%03d" % (i % 200), "s%d" % (i % 7))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.cpp" % i), "wb") as f:
        f.write(data)
PY
    touch "$tree/.done"
fi
echo "tree: $(find "$tree" -type f -name 'f*' | wc -l) files, $(du -sh "$tree" | cut -f1)"

source "$here/fresh_fs.sh"

# Seconds taken by the command, run on a fresh copy at $place/copy.
timed() {
    place_for_command
    [ "$1" = copy ] || cp -a "$tree" "$place/copy"
    sync
    local start end
    start=$(date +%s.%N)
    case $1 in
        copy) cp -a "$tree" "$place/copy" ;;
        bare) RUVEX_BENCH_NO_UNDO_NO_SYNC=1 RUVEX_RUNS_DIR="$place/runs" "$cli" convert --to UTF8 --lf LF "$place/copy" >/dev/null ;;
        shipped) RUVEX_RUNS_DIR="$place/runs" "$cli" convert --to UTF8 --lf LF "$place/copy" >/dev/null ;;
        before) RUVEX_RUNS_DIR="$place/runs" "$before" convert --to UTF8 --lf LF "$place/copy" >/dev/null ;;
        nkf) find "$place/copy" -type f -name 'f*' -print0 | xargs -0 nkf -w -Lu --overwrite ;;
    esac
    end=$(date +%s.%N)
    end_command
    echo "$end - $start" | bc
}

kinds=(copy bare shipped)
[ -n "$before" ] && kinds+=(before)
command -v nkf >/dev/null && kinds+=(nkf)
declare -A times
for ((i = 0; i < runs; ++i)); do
    for kind in "${kinds[@]}"; do
        t=$(timed "$kind")
        echo "run $((i + 1)): $kind $t" >&2
        times[$kind]+="$t "
    done
done
rm -rf "$work/copy" "$work/runs"

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
echo "load: $(uptime)"
copy=$(echo "${times[copy]}" | median)
bare=$(echo "${times[bare]}" | median)
printf '%-8s %8s %8s %8s   %s\n' what median 'x copy' 'x bare' runs
for kind in "${kinds[@]}"; do
    m=$(echo "${times[$kind]}" | median)
    printf '%-8s %8.2f %8.2f %8.2f   %s\n' "$kind" "$m" "$(echo "$m / $copy" | bc -l)" "$(echo "$m / $bare" | bc -l)" \
        "${times[$kind]}"
done

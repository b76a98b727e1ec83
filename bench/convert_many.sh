#!/usr/bin/env bash
# The preview and the run at 100,000 small files (Shift_JIS, ~1 KB each, 100 a folder) converted
# to UTF-8 / LF, timed from outside the process, median of RUNS (default 3), with the largest
# resident memory of each:
#   dry-run    ruvex-cli convert --dry-run (the preview: every file converted in memory)
#   shipped    ruvex-cli convert as shipped: every original kept, every step synced
#   bare       the same without syncs and without undo (RUVEX_BENCH_NO_UNDO_NO_SYNC=1)
# Each run starts on a fresh copy of the tree, after a sync, with an empty restore area on the
# tree's file system; as root, a new file system for each command (bench/fresh_fs.sh).
# Usage: bench/convert_many.sh [BUILD_DIR]   (default build/)
# Everything it makes stays in $RUVEX_BENCH_WORK (default /tmp/ruvex-convert-many).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${RUNS:-3}
files=${FILES:-100000}
work=${RUVEX_BENCH_WORK:-/tmp/ruvex-convert-many}
tree=$work/tree$files
cli=$build/cli/ruvex-cli
mkdir -p "$work"

if [ ! -f "$tree/.done" ]; then
    rm -rf "$tree"
    python3 - "$tree" "$files" <<'PY'
import os, random, sys
tree, files = sys.argv[1], int(sys.argv[2])
random.seed(13)
source = ["#include <vector>\n", "static int sum(const std::vector<int>& v)\n", "{\n",
          "    int total = 0;\n", "    for (int x : v)\n", "        total += x * 3;\n",
          "    return total;\n", "}\n", "\n"]
comments = ["    // 合計を計算する。負の値は無視しない。\n", "    // 設定ファイルから読み込んだ値を使う\n",
            "    /* 変換に失敗した場合は元のファイルを残す */\n"]
for i in range(files):
    size = int(random.lognormvariate(6.8, 0.4))  # median ~900 bytes
    lines, n = [], 0
    while n < size:
        line = random.choice(comments) if random.random() < 0.3 else random.choice(source)
        lines.append(line)
        n += len(line.encode("cp932"))
    data = "".join(lines).replace("\n", "\r\n").encode("cp932")
    folder = os.path.join(tree, "d%02d" % (i // 10000), "s%03d" % (i // 100 % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%06d.cpp" % i), "wb") as f:
        f.write(data)
PY
    touch "$tree/.done"
fi
echo "tree: $(find "$tree" -type f -name 'f*' | wc -l) files, $(du -sh "$tree" | cut -f1)"

source "$here/fresh_fs.sh"

# "seconds max_rss_kB" of the command, run on a fresh copy at $place/copy.
timed() {
    place_for_command
    cp -a "$tree" "$place/copy"
    sync
    local env=(RUVEX_RUNS_DIR="$place/runs")
    local args=(convert --to UTF8 --lf LF)
    case $1 in
        dry-run) args+=(--dry-run) ;;
        bare) env+=(RUVEX_BENCH_NO_UNDO_NO_SYNC=1) ;;
    esac
    local start end
    start=$(date +%s.%N)
    # --dry-run answers 1 when a file would be refused; none here.
    env "${env[@]}" /usr/bin/time -f %M -o "$work/rss" "$cli" "${args[@]}" "$place/copy" >/dev/null
    end=$(date +%s.%N)
    end_command
    echo "$(echo "$end - $start" | bc) $(cat "$work/rss")"
}

kinds=(dry-run shipped bare)
declare -A times rss
for ((i = 0; i < runs; ++i)); do
    for kind in "${kinds[@]}"; do
        read -r t m < <(timed "$kind")
        echo "run $((i + 1)): $kind ${t}s ${m}kB" >&2
        times[$kind]+="$t "
        rss[$kind]+="$m "
    done
done
rm -rf "$work/copy" "$work/runs"

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
largest() { tr ' ' '\n' | sed '/^$/d' | sort -g | tail -1; }
echo "load: $(uptime)"
printf '%-8s %8s %8s   %s\n' what median max_MB runs
for kind in "${kinds[@]}"; do
    printf '%-8s %8.2f %8.0f   %s\n' "$kind" "$(echo "${times[$kind]}" | median)" \
        "$(echo "$(echo "${rss[$kind]}" | largest) / 1024" | bc -l)" "${times[$kind]}"
done

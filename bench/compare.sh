#!/usr/bin/env bash
# Whole-process detection over one tree of 20,000 mixed files (~200 MB) with hyperfine:
# ruvex-cli against nkf --guess, encoding-japanese (npm, when node is there) and the read floor.
# Usage: bench/compare.sh [BUILD_DIR]   (default build/). Everything it makes stays in /tmp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=/tmp/ruvex-compare
tree=$work/tree
mkdir -p "$work"

if [ ! -f "$tree/.done" ]; then
    rm -rf "$tree"
    python3 - "$tree" <<'PY'
import os, random, sys
tree = sys.argv[1]
random.seed(7)
source = ["#include <vector>\n", "static int sum(const std::vector<int>& v)\n", "{\n",
          "    int total = 0;\n", "    for (int x : v)\n", "        total += x * 3;\n",
          "    return total;\n", "}\n", "\n"]
comments = ["    // 合計を計算する。負の値は無視しない。\n", "    // 設定ファイルから読み込んだ値を使う\n",
            "    /* 変換に失敗した場合は元のファイルを残す */\n", "    // ｶﾀｶﾅの表示と①番目の項目\n"]
prose = ["吾輩はこの町の小さな図書館で、古い雑誌を読みながら午後を過ごすのが好きだ。\n",
         "窓の外では雨が静かに降り続け、通りを歩く人々は傘を差して足早に帰っていく。\n",
         "司書さんは「閉館の時間ですよ」と優しく声をかけ、私は本を棚に戻して外へ出た。\n"]
kinds = [("cpp", "ascii"), ("cpp", "cp932"), ("cpp", "euc_jp"), ("cpp", "iso2022_jp"), ("cpp", "utf-8"),
         ("cpp", "utf-16-le"), ("cpp", "utf-16-be"), ("txt", "utf-8"), ("txt", "cp932")]
for i in range(20000):
    kind, code = kinds[i % len(kinds)]
    size = int(random.lognormvariate(8.7, 0.8))  # median ~6 KB, mean ~10 KB
    lines, n = [], 0
    while n < size:
        if kind == "txt":
            line = random.choice(prose)
        elif code != "ascii" and random.random() < 0.2:
            line = random.choice(comments[:3] if code in ("iso2022_jp", "euc_jp") else comments)
        else:
            line = random.choice(source)
        lines.append(line)
        n += len(line.encode("utf-8"))
    text = "".join(lines)
    data = text.encode("ascii" if code == "ascii" else code)
    folder = os.path.join(tree, "d%03d" % (i % 200), "s%d" % (i % 7))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.%s" % (i, "cpp" if kind == "cpp" else "txt")), "wb") as f:
        f.write(data)
PY
    touch "$tree/.done"
fi
echo "tree: $(find "$tree" -type f -name 'f*' | wc -l) files, $(du -sh "$tree" | cut -f1)"

commands=(
    -n read-floor "$build/bench/read_floor $tree"
    -n ruvex-cli "$build/cli/ruvex-cli detect --all $tree"
    -n nkf "find $tree -type f -print0 | xargs -0 nkf --guess"
)
if command -v node >/dev/null && command -v npm >/dev/null; then
    if [ ! -d "$work/node/node_modules/encoding-japanese" ]; then
        mkdir -p "$work/node"
        (cd "$work/node" && npm install --silent --no-audit --no-fund encoding-japanese >/dev/null)
    fi
    cat > "$work/node/detect.js" <<'JS'
const fs = require("fs"), path = require("path"), Encoding = require("encoding-japanese");
const out = [];
(function walk(dir) {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
        const p = path.join(dir, e.name);
        if (e.isDirectory()) walk(p);
        else if (e.isFile()) out.push(p + "\t" + Encoding.detect(fs.readFileSync(p)));
    }
})(process.argv[2]);
process.stdout.write(out.join("\n") + "\n");
JS
    commands+=(-n encoding-japanese "node $work/node/detect.js $tree")
fi
hyperfine --warmup 1 --runs "${RUNS:-5}" --export-markdown "$work/result.md" "${commands[@]}"
cat "$work/result.md"

# Conversion to UTF-8 in place, on a fresh copy of 1,000 of the files before every run.
rm -rf "$work/convert-src" && mkdir -p "$work/convert-src" && cp -r "$tree"/d00? "$work/convert-src/"
hyperfine --runs "${RUNS:-5}" --prepare "rm -rf $work/convert && cp -r $work/convert-src $work/convert" \
    --export-markdown "$work/result-convert.md" \
    -n ruvex-cli "$build/cli/ruvex-cli convert --to UTF8 --all $work/convert" \
    -n nkf "find $work/convert -type f -print0 | xargs -0 nkf -w --overwrite"
cat "$work/result-convert.md"

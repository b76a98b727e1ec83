#!/usr/bin/env bash
# Regenerates kanjifilter/charset_tables.inc from ICU's converters (commit the result).
# Usage: scripts/gen_charset_tables.sh [build folder, default build]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target kanjifilter_gen
"$build/kanjifilter/gen/kanjifilter_gen" > "$root/kanjifilter/charset_tables.inc.new"
mv "$root/kanjifilter/charset_tables.inc.new" "$root/kanjifilter/charset_tables.inc"

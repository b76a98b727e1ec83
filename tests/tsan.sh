#!/bin/sh
# Builds the scan-and-convert race test and ruvex-cli with ThreadSanitizer (clang) in build-tsan
# and runs them; exits non-zero on any report. Not part of ./test.sh: a second full build.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RUVEX_TSAN_BUILD:-$root/build-tsan}
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_scanrace ruvex-cli
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp halt_on_error=1 exitcode=66"
export QT_QPA_PLATFORM=offscreen
"$build/tests/tree/test_scanrace"
# ruvex-cli guesses on all cores at once.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
for i in $(seq 1 40); do
    printf '// \346\227\245\346\234\254\350\252\236 %d\n' "$i" >"$tree/u$i.cpp"
    printf '// \223\372\226\173\214\352 %d\r\n' "$i" >"$tree/s$i.h"
done
"$build/cli/ruvex-cli" detect "$tree" >/dev/null
"$build/cli/ruvex-cli" convert --to UTF8 "$tree" >/dev/null
echo "tsan: no reports"

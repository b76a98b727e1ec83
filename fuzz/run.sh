#!/bin/sh
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) and runs
# each for the given number of seconds, one after another.
#   fuzz/run.sh [SECONDS] [TARGET...]     default: 60 seconds, every target
# New inputs go to build-fuzz/corpus/TARGET; the seed corpus in fuzz/corpus stays as it is.
# A crash leaves its input as build-fuzz/TARGET-crash-* and makes the script exit non-zero.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${RUVEX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"fuzz_config fuzz_kanjifilter fuzz_convert fuzz_charsets"}

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DRUVEX_FUZZ=ON >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen
status=0
for target in $targets; do
    seeds=$here/corpus/${target#fuzz_}
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    echo "== $target: $seconds s"
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$build/$target-" -print_final_stats=1 "$corpus" "$seeds" || status=1
done
exit $status

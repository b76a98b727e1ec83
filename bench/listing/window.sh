#!/usr/bin/env bash
# Runs bench_window under a virtual X server, so the window paints as on a desktop.
# Usage: bench/listing/window.sh [BUILD_DIR] [BEFORE_BUILD_DIR]   (default build/)
# With BEFORE_BUILD_DIR, that build's remembered start is timed in the same runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
if [ -n "${2:-}" ]; then
    export RUVEX_BENCH_BEFORE
    RUVEX_BENCH_BEFORE=$(cd "$2" && pwd)/bench/listing/bench_window
fi
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/listing/bench_window"

#!/usr/bin/env bash
# Runs bench_window under a virtual X server, so the window paints as on a desktop.
# Usage: bench/listing/window.sh [BUILD_DIR]   (default build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/listing/bench_window"

#!/usr/bin/env bash
# Installs what is missing, builds both programs (ruvex and ruvex-cli), and starts ruvex from the
# current directory; when no source changed since they were built, it starts at once.
# Arguments go to ruvex: folders and files to list, as if dropped on its window.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
gui="$here/build/ruvex" cli="$here/build/cli/ruvex-cli"
# Nothing changed since both programs were built: start at once, without asking the build.
if [ -x "$gui" ] && [ -x "$cli" ]; then
    older=$gui
    [ "$cli" -ot "$gui" ] && older=$cli
    # The folders the two programs are built from (tests and benchmarks are not).
    changed=$(cd "$here" && find CMakeLists.txt cmake app cli core dialogs engine jobs kanjifilter lib res \
        rules statusbar tree ui -newer "$older" -type f -print -quit)
    [ -z "$changed" ] && exec "$gui" "$@"
fi
"$here/scripts/setup.sh" ruvex ruvex-cli
exec "$gui" "$@"

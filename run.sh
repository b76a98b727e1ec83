#!/usr/bin/env bash
# Installs what is missing, builds the program, and starts ruvex from the current directory.
# Arguments go to ruvex: folders and files to list, as if dropped on its window.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh" ruvex
exec "$here/build/ruvex" "$@"

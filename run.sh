#!/usr/bin/env bash
# Installs what is missing, builds, and starts ruvex from the current directory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh"
exec "$here/build/ruvex" "$@"

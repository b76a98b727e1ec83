#!/bin/sh
# Renders the program's icon (the doughnut the info dialog shows, drawn by res/icon/src/render.py)
# in the hicolor sizes of the desktop's icon theme. Needs rsvg-convert (Debian: librsvg2-bin).
# Run again after the picture changes; the results are kept in the repository.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
command -v rsvg-convert >/dev/null || { echo "render.sh: apt-get install librsvg2-bin" >&2; exit 1; }
cp "$here/../../res/icon/src/f_f_health_50_s64_f_health_50_1bg.svg" "$here/ruvex.svg"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" -o "$here/ruvex-$size.png" "$here/ruvex.svg"
done

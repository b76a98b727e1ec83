#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages only), then configures and builds in build/.
set -euo pipefail

packages=(cmake g++ qtbase5-dev libicu-dev libbenchmark-dev fonts-noto-cjk)
if [ "${RUVEX_TEST_PACKAGES:-0}" = 1 ]; then
    # The end-to-end tests drive the real program in a virtual X server with a window manager.
    packages+=(xvfb xauth openbox wmctrl xdotool x11-apps imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)"

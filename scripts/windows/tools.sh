#!/usr/bin/env bash
# Installs the cross tools for the Windows build: MinGW-w64 (posix threads), CMake, NSIS, Wine, Xvfb
# and the tools that find a window on it.
set -euo pipefail
packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools cmake nsis wine wine64 xvfb xauth dpkg-dev
    qttranslations5-l10n zip unzip xdotool wmctrl)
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
# The posix thread model: std::thread and std::mutex need it with GCC 12.
for t in g++ gcc; do
    cur=$(readlink -f "/usr/bin/x86_64-w64-mingw32-$t" || true)
    case "$cur" in *-posix) ;; *) update-alternatives --set "x86_64-w64-mingw32-$t" "/usr/bin/x86_64-w64-mingw32-$t-posix" >/dev/null ;; esac
done

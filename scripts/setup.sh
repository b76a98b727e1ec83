#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages only), then configures and builds.
#   RUVEX_TEST_PACKAGES=1  also the packages the tests need
#   RUVEX_QT_MAJOR=6       build against Qt 6 in build-qt6/ (default: Qt 5 in build/)
#   RUVEX_BUILD_DIR=DIR    build in DIR instead; RUVEX_CMAKE_ARGS: more words for its configure
# Arguments name the targets to build (default: everything). The build's output goes to
# build.log in the build folder and is shown only when the build fails.
set -euo pipefail

qt=${RUVEX_QT_MAJOR:-5}
packages=(cmake g++ pkg-config libicu-dev libbenchmark-dev libeditorconfig-dev libgit2-dev libssl-dev fonts-noto-cjk)
if [ "$qt" = 6 ]; then
    packages+=(qt6-base-dev qt6-translations-l10n)
else
    packages+=(qtbase5-dev qttranslations5-l10n)
fi
if [ "${RUVEX_TEST_PACKAGES:-0}" = 1 ]; then
    # The end-to-end tests drive the real program in a virtual X server with a window manager.
    packages+=(xvfb xauth openbox wmctrl xdotool x11-apps x11-utils imagemagick xclip)
    # The package test builds the .deb and checks it.
    packages+=(dpkg-dev file lintian desktop-file-utils appstream)
    # The file-safety tests set an ACL on a fixture.
    packages+=(acl)
    # The kanji-pair table is checked against its generator run on this dictionary.
    packages+=(naist-jdic)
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
build="$root/build"
[ "$qt" = 6 ] && build="$root/build-qt6"
build=${RUVEX_BUILD_DIR:-$build}
log="$build/build.log"
mkdir -p "$build"
targets=()
for t in "$@"; do
    targets+=(--target "$t")
done
{
    # Once configured, the build configures itself again when a CMakeLists.txt changes.
    if [ ! -f "$build/CMakeCache.txt" ]; then
        # shellcheck disable=SC2086
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVEX_QT_MAJOR="$qt" ${RUVEX_CMAKE_ARGS:-}
    fi
    cmake --build "$build" -j"$(nproc)" "${targets[@]}"
} >"$log" 2>&1 || {
    cat "$log" >&2
    echo "setup.sh: the build failed; its output is in $log" >&2
    exit 1
}

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; non-zero on any failure.
# --qt6 does the same against Qt 6, in build-qt6/. --sanitize builds in build-asan/ with the
# address and undefined-behaviour sanitizers and runs the tests but the package and end-to-end
# ones, which test the installed shape rather than the code. --windows cross-builds for Windows
# in build-win64/, runs its tests under Wine and makes the packages (scripts/windows/build.sh).
# --build-types builds in build-debug/ (Debug: no optimisation, asserts on) and build-release/
# (Release: -O3, asserts off) and runs the fast tests in each, so that no test passes only under
# one build type.
# Shown: the failures and the summary; the whole test output is in test.log in the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = --windows ]; then
    exec "$here/scripts/windows/build.sh"
fi
if [ "${1:-}" = --build-types ]; then
    status=0
    for type in Debug Release; do
        build="$here/build-$(echo "$type" | tr '[:upper:]' '[:lower:]')"
        echo "== $type in $build"
        RUVEX_TEST_PACKAGES=1 RUVEX_BUILD_DIR="$build" RUVEX_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=$type" \
            "$here/scripts/setup.sh" || { status=1; continue; }
        QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -L fast \
            >"$build/test.log" 2>&1 || status=1
        grep -vE '^ *(Start +[0-9]+: |[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed)|^Test project |^Internal ctest |^ *$' \
            "$build/test.log" || true
    done
    exit "$status"
fi
build="$here/build"
labels=()
if [ "${1:-}" = --qt6 ]; then
    export RUVEX_QT_MAJOR=6
    build="$here/build-qt6"
elif [ "${1:-}" = --sanitize ]; then
    build="$here/build-asan"
    export RUVEX_BUILD_DIR="$build"
    # Read by CMake when it configures the folder the first time.
    export CFLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    export CXXFLAGS="$CFLAGS" LDFLAGS="-fsanitize=address,undefined"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=66"
    export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    labels=(-LE 'e2e|package')
fi
RUVEX_TEST_PACKAGES=1 "$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "${labels[@]}" >"$build/test.log" 2>&1 || status=$?
# Everything but the lines of tests that started or passed.
grep -vE '^ *(Start +[0-9]+: |[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed)|^Test project |^Internal ctest |^ *$' "$build/test.log" || true
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; non-zero on any failure.
# --qt6 does the same against Qt 6, in build-qt6/. --windows cross-builds for Windows in
# build-win64/, runs its tests under Wine and makes the packages (scripts/windows/build.sh).
# Shown: the failures and the summary; the whole test output is in test.log in the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build="$here/build"
if [ "${1:-}" = --windows ]; then
    exec "$here/scripts/windows/build.sh"
fi
if [ "${1:-}" = --qt6 ]; then
    export RUVEX_QT_MAJOR=6
    build="$here/build-qt6"
fi
RUVEX_TEST_PACKAGES=1 "$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" >"$build/test.log" 2>&1 || status=$?
# Everything but the lines of tests that started or passed.
grep -vE '^ *(Start +[0-9]+: |[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed)|^Test project |^Internal ctest |^ *$' "$build/test.log" || true
exit "$status"

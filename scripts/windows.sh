#!/usr/bin/env bash
# The Windows stage: cross-builds BoomCurl for Windows x64 with Debian's MinGW-w64 into build-windows/
# (the VST3 module BoomCurl.vst3/Contents/x86_64-win/BoomCurl.vst3, the Standalone BoomCurl.exe and the
# tools) and runs the suites that hold for Windows under Wine through ctest, on the X display the test
# command provides. The libraries the build links are cross-built once per Debian source version and kept
# outside the checkout (scripts/windows-deps.sh); BOOMCURL_WINDOWS_DEPS names a folder of them to use
# instead. The first command that fails ends the script with its status (common.sh sets -euo pipefail).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
LINUX_BUILD="$BUILD"
BUILD="$BUILD-windows"

bash "$ROOT/scripts/setup.sh" --windows
if [ -z "${BOOMCURL_WINDOWS_DEPS:-}" ]; then
    BOOMCURL_WINDOWS_DEPS=$(bash "$ROOT/scripts/windows-deps.sh" "$JOBS")
fi
PREFIX="$BUILD/wineprefix"
configure -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DBOOMCURL_WINDOWS_DEPS="$BOOMCURL_WINDOWS_DEPS" -DBOOMCURL_TESTS=ON -DBOOMCURL_BENCH=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/wine-run.sh;$PREFIX" \
    -DBOOMCURL_LINUX_REFERENCE_DIR="$LINUX_BUILD/reference"
cmake --build "$BUILD" -j "$JOBS"

# A fresh Wine prefix for every run, inside the tree (scripts/wine-prefix.sh); its Wine server ends with
# the stage (it would outlive it by a few seconds).
ensure_display
bash "$ROOT/scripts/wine-prefix.sh" "$PREFIX"
trap 'WINEPREFIX="$PREFIX" wineserver -k 2>/dev/null || true; [ -z "${BOOMCURL_XVFB_PID:-}" ] || kill "$BOOMCURL_XVFB_PID" 2>/dev/null' EXIT

cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --no-tests=error

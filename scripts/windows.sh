#!/usr/bin/env bash
# The Windows stage: cross-builds BoomCurl for Windows x64 with Debian's MinGW-w64 into build-windows/
# (the VST3 module BoomCurl.vst3/Contents/x86_64-win/BoomCurl.vst3, the Standalone BoomCurl.exe and the
# tools) and runs the suites that hold for Windows under Wine through ctest, on the X display the test
# command provides (configure_windows in common.sh says where the libraries it links come from). The first
# command that fails ends the script with its status (common.sh sets -euo pipefail).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh" --windows
configure_windows
BUILD="$WINDOWS_BUILD"
PREFIX="$BUILD/wineprefix"
cmake --build "$BUILD" -j "$JOBS"

# A fresh Wine prefix for every run, inside the tree (scripts/wine-prefix.sh); its Wine server ends with
# the stage (it would outlive it by a few seconds).
ensure_display
bash "$ROOT/scripts/wine-prefix.sh" "$PREFIX"
trap 'WINEPREFIX="$PREFIX" wineserver -k 2>/dev/null || true; [ -z "${BOOMCURL_XVFB_PID:-}" ] || kill "$BOOMCURL_XVFB_PID" 2>/dev/null' EXIT

cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --no-tests=error

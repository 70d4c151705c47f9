#!/usr/bin/env bash
# Builds the libFuzzer targets (in the AddressSanitizer tree, build-address) and runs only them, each for
# FUZZ_SECONDS (default 60) over a working copy of the committed seeds. Crashes are left in
# build-address/fuzz-crashes: add them to tests/fuzz/regressions/<target>/ so the normal suite checks them.
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="$BUILD-address"

bash "$ROOT/scripts/setup.sh"
CC=clang-14 CXX=clang++-14 configure -DBOOMCURL_FUZZ=ON -DBOOMCURL_TESTS=ON -DBOOMCURL_BENCH=OFF \
    -DBOOMCURL_FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
cmake --build "$BUILD" -j "$JOBS" --target fuzz_StateBlock fuzz_SessionTree fuzz_PresetFile
cd "$BUILD"
ctest --output-on-failure -V -j "$JOBS" -L '^fuzz$' --no-tests=error |
    grep -E "executions in|Passed|Failed|tests passed"

#!/usr/bin/env bash
# Installs what is needed, builds the plug-in, the tools and the tests, and runs the whole suite.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
configure -DBOOMCURL_TESTS=ON -DBOOMCURL_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"
cd "$BUILD"
ctest --output-on-failure -j "$JOBS"

#!/usr/bin/env bash
# Builds the product as shipped (Release) with the test suite in build/ and runs every test through ctest.
# The first command that fails ends the script with its status (common.sh sets -euo pipefail).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
configure -DBOOMCURL_TESTS=ON -DBOOMCURL_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"
ensure_display
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --no-tests=error

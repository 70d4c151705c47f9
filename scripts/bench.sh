#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the test suite: they measure, they do not assert).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
configure -DBOOMCURL_BENCH=ON
cmake --build "$BUILD" -j "$JOBS" --target boomcurl_bench
"$BUILD/bench/boomcurl_bench" "$@"

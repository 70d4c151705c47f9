#!/usr/bin/env bash
# Builds the unit tests in a separate tree with a sanitizer and runs them.
#   bash scripts/sanitize.sh thread    # ThreadSanitizer: the session's host-thread tests
#   bash scripts/sanitize.sh address   # AddressSanitizer + UndefinedBehaviorSanitizer: the unit tests
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
kind="${1:-thread}"
BUILD="$ROOT/build-$kind"

bash "$ROOT/scripts/setup.sh"
configure -DBOOMCURL_SANITIZER="$kind" -DBOOMCURL_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS" --target boomcurl_tests boomcurl-render boomcurl-demo-loop
case "$kind" in
    thread) filter='SessionTest.*:State.*:AudioPath.PhaseSwitch*' ;;
    *) filter='*' ;;
esac
# The framework's leak detector and the sanitizers both watch allocations; the interposed allocator
# counter in the test binary stays out of the way when nothing is counting.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp" ASAN_OPTIONS="detect_leaks=1" \
    "$BUILD/tests/boomcurl_tests" --gtest_filter="$filter"

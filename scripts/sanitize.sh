#!/usr/bin/env bash
# Builds the unit tests in a separate tree with a sanitizer and runs them.
#   bash scripts/sanitize.sh thread    # ThreadSanitizer: the session's host-thread tests
#   bash scripts/sanitize.sh address   # AddressSanitizer + UndefinedBehaviorSanitizer: the unit tests
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
kind="${1:-thread}"
BUILD="$ROOT/build-$kind"

bash "$ROOT/scripts/setup.sh"
configure -DBOOMCURL_SANITIZER="$kind" -DBOOMCURL_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS" --target boomcurl_tests boomcurl_engine_tests boomcurl_soak boomcurl-render boomcurl-demo-loop

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
case "$kind" in
    thread)
        # The code that meets more than one thread: the session against host threads, the latency report,
        # and eight instances preparing and running at once.
        "$BUILD/tests/boomcurl_tests" --gtest_filter='SessionTest.*:State.*:AudioPath.PhaseSwitch*'
        "$BUILD/tests/boomcurl_soak" --gtest_filter='*ManyInstances*'
        ;;
    *)
        "$BUILD/tests/boomcurl_engine_tests"
        "$BUILD/tests/boomcurl_tests"
        "$BUILD/tests/boomcurl_soak" --gtest_filter='*ManyInstances*'
        ;;
esac

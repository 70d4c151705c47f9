#!/usr/bin/env bash
# Builds the test suite in a separate tree with a sanitizer and runs it through ctest.
#   bash scripts/sanitize.sh address   # clang, AddressSanitizer + UndefinedBehaviorSanitizer (+ LeakSanitizer):
#                                      # the whole suite (a tenth of the soak, no third-party hosts), and
#                                      # the libFuzzer targets, each for FUZZ_SECONDS (default 60)
#   bash scripts/sanitize.sh thread    # ThreadSanitizer: the tests where more than one thread meets
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
kind="${1:-address}"
# The sanitizer trees sit beside the release tree: build-address/, build-thread/.
BUILD="$BUILD-$kind"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp"
case "$kind" in
    address)
        bash "$ROOT/scripts/setup.sh"
        CC=clang-14 CXX=clang++-14 configure -DBOOMCURL_FUZZ=ON -DBOOMCURL_TESTS=ON -DBOOMCURL_BENCH=OFF \
            -DBOOMCURL_FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
        cmake --build "$BUILD" -j "$JOBS"
        ensure_display
        cd "$BUILD"
        ctest --output-on-failure -j "$JOBS" --no-tests=error
        ;;
    thread)
        bash "$ROOT/scripts/setup.sh"
        configure -DBOOMCURL_SANITIZER=thread -DBOOMCURL_TESTS=ON -DBOOMCURL_BENCH=OFF
        targets=(boomcurl_tests boomcurl_soak)
        # The panel's headless tests, where its thread pool renders, once there are any.
        compgen -G "$ROOT/tests/panel/*.cpp" >/dev/null && targets+=(boomcurl_panel_tests)
        cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"
        cd "$BUILD"
        # The tests labelled "thread" (tests/CMakeLists.txt): the session against host threads, the state
        # calls, the latency report, and eight instances preparing and running at once.
        ctest --output-on-failure -j "$JOBS" -L '^thread$' --no-tests=error
        ;;
    *)
        echo "usage: sanitize.sh address|thread" >&2
        exit 2
        ;;
esac

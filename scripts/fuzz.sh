#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a tree of their own (build-fuzz) and runs each one for a
# bounded time over a copy of the committed seed corpus. New crashes are left in build-fuzz/crashes: add
# them to tests/fuzz/regressions/<target>/ so the normal suite keeps checking them.
#   FUZZ_SECONDS=60 bash scripts/fuzz.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="$ROOT/build-fuzz"
SECONDS_EACH="${FUZZ_SECONDS:-60}"

bash "$ROOT/scripts/setup.sh" clang-14 libclang-rt-14-dev
CC=clang-14 CXX=clang++-14 configure -DBOOMCURL_FUZZ=ON -DBOOMCURL_TESTS=OFF -DBOOMCURL_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS" --target fuzz_StateBlock fuzz_SessionTree fuzz_PresetFile

mkdir -p "$BUILD/crashes"
status=0
for pair in StateBlock:state SessionTree:session PresetFile:preset; do
    target=${pair%%:*}
    seeds=${pair##*:}
    work="$BUILD/corpus/$seeds"
    mkdir -p "$work"
    cp -n "$ROOT/tests/fuzz/corpus/$seeds/"* "$work/" 2>/dev/null || true
    echo "== fuzz_$target for $SECONDS_EACH s"
    ASAN_OPTIONS="detect_leaks=1" "$BUILD/tests/fuzz/fuzz_$target" "$work" \
        -max_total_time="$SECONDS_EACH" -max_len=65536 -artifact_prefix="$BUILD/crashes/$target-" \
        -print_final_stats=1 >"$BUILD/fuzz_$target.log" 2>&1 || status=1
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb|^Done|ERROR" "$BUILD/fuzz_$target.log" || true
    echo "corpus: $(ls "$work" | wc -l) inputs"
done
exit $status

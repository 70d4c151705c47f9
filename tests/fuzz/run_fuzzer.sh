#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time over a working copy of its committed seeds and prints what
# it did. Fails when the fuzzer finds a crash, a leak, undefined behaviour or a hang; the input is left at
# the artifact prefix, to be added to tests/fuzz/regressions/ once fixed.
#   run_fuzzer.sh <fuzzer> <seed dir> <work dir> <artifact prefix> <seconds>
set -uo pipefail
fuzzer=$1 seeds=$2 work=$3 artifacts=$4 seconds=$5
mkdir -p "$work" "$(dirname "$artifacts")"
ls "$seeds"/* >/dev/null || { echo "no seed inputs in $seeds"; exit 1; }
cp -n "$seeds"/* "$work"/
log="$work.log"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$fuzzer" "$work" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1
status=$?
# Where the framework's assertions are compiled in, a failing one is logged ("JUCE Assertion failure in
# <file>:<line>"): they are printed here, where the test's checks look for them.
grep -F "JUCE Assertion failure" "$log" | sort | uniq -c | sort -rn | head -n 20
if [ $status -ne 0 ]; then
    tail -n 60 "$log"
fi
echo "$(basename "$fuzzer"): $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') executions in ${seconds} s," \
     "corpus $(ls "$work" | wc -l) inputs, exit $status"
exit $status

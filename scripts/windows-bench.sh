#!/usr/bin/env bash
# The engine's benchmarks built for Linux and for Windows (MinGW-w64) and run one after the other on this
# machine, the Windows one under Wine; prints each benchmark's time on both and their ratio.
#   bash scripts/windows-bench.sh [GTEST-STYLE BENCHMARK FILTER]   (default: the processor's audio path)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
filter="${1:-engineThroughProcessor}"
LINUX_BUILD="$BUILD"
WINDOWS_BUILD="$BUILD-windows"

bash "$ROOT/scripts/setup.sh" --windows
deps="${BOOMCURL_WINDOWS_DEPS:-$(bash "$ROOT/scripts/windows-deps.sh" "$JOBS")}"
configure -DBOOMCURL_BENCH=ON
cmake --build "$LINUX_BUILD" -j "$JOBS" --target boomcurl_bench
BUILD="$WINDOWS_BUILD" configure -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DBOOMCURL_WINDOWS_DEPS="$deps" -DBOOMCURL_BENCH=ON
cmake --build "$WINDOWS_BUILD" -j "$JOBS" --target boomcurl_bench
prefix="$WINDOWS_BUILD/bench-wineprefix"
ensure_display # Wine's start-up wants a display even for a program with no window
bash "$ROOT/scripts/wine-prefix.sh" "$prefix"
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; [ -z "${BOOMCURL_XVFB_PID:-}" ] || kill "$BOOMCURL_XVFB_PID" 2>/dev/null' EXIT

out=$(mktemp -d)
"$LINUX_BUILD/bench/boomcurl_bench" --benchmark_filter="$filter" --benchmark_out="$out/linux.json" \
    --benchmark_out_format=json >/dev/null
"$ROOT/scripts/wine-run.sh" "$prefix" "$WINDOWS_BUILD/bench/boomcurl_bench.exe" --benchmark_filter="$filter" \
    "--benchmark_out=Z:$out/windows.json" --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$out/linux.json" "$out/windows.json" <<'PY'
import json, sys
linux, windows = ({b["name"]: b for b in json.load(open(p))["benchmarks"]} for p in sys.argv[1:3])
print(f"{'benchmark':48} {'Linux':>12} {'Windows':>12} {'Windows/Linux':>14}")
for name, b in linux.items():
    if name in windows:
        w = windows[name]
        print(f"{name:48} {b['real_time']:10.1f}{b['time_unit']:>2} {w['real_time']:10.1f}{w['time_unit']:>2}"
              f" {w['real_time'] / b['real_time']:14.2f}")
PY
rm -rf "$out"

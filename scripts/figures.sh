#!/usr/bin/env bash
# Renders the README's measured figures into docs/figures/: test signals through boomcurl-render and the
# folder's transfer from boomcurl-fold-curve, analysed and plotted by scripts/figures.py (numpy, scipy and
# matplotlib from Debian). The CPU chart and the README's cost table both come from docs/figures/bench.json,
# a JSON run of scripts/bench.sh; `--bench` (or a missing file) runs the benchmarks again first (a few
# minutes; on a quiet machine, since the file records the load it was measured at).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
configure
cmake --build "$BUILD" -j "$JOBS" --target boomcurl-render boomcurl-fold-curve boomcurl-demo-loop

BENCH_JSON="$ROOT/docs/figures/bench.json"
mkdir -p "$ROOT/docs/figures"
if [ "${1:-}" = "--bench" ] || [ ! -f "$BENCH_JSON" ]; then
    cases='rate:(44100|96000)/block:512|rate:48000/block:(64|512)'
    bash "$ROOT/scripts/bench.sh" --benchmark_filter="^(engineThroughProcessor|stockChain)/($cases)" \
        --benchmark_repetitions=6 --benchmark_report_aggregates_only=true \
        --benchmark_out="$BENCH_JSON.full" --benchmark_out_format=json >/dev/null
    # Only the medians are plotted; the file kept beside the figures holds just those and the machine.
    /usr/bin/python3 - "$BENCH_JSON.full" "$BENCH_JSON" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
data["context"]["boomcurl_repetitions"] = 6
data["benchmarks"] = [b for b in data["benchmarks"] if b.get("aggregate_name") == "median"]
json.dump(data, open(sys.argv[2], "w"), indent=1)
PY
    rm -f "$BENCH_JSON.full"
fi

/usr/bin/python3 "$ROOT/scripts/figures.py" --tools "$BUILD/tools" --out "$ROOT/docs/figures" --bench "$BENCH_JSON" \
    --readme "$ROOT/README.md"
ls -l "$ROOT"/docs/figures/*.png

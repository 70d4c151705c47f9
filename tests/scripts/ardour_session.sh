#!/usr/bin/env bash
# Ardour's headless session tool plays a sine through the built VST3 on a track and exports it.
# Ardour 7.3 sometimes aborts while closing the session after a complete export, so the exported files
# are judged, not the exit codes.
set -uo pipefail
bundle="$1"
wavstat="$2"
expected_latency="$3"
script="$(dirname "$0")/ardour_session.lua"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME/.vst3"
ln -s "$(realpath "$bundle")" "$HOME/.vst3/BoomCurl.vst3"
# The headless tool does not scan: Ardour's scanner fills the cache it reads.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/BoomCurl.vst3" >/dev/null 2>&1

field() { sed -E "s/.*\"$2\": ([-0-9.e+]+).*/\1/" <<<"$1"; }
# On a busy machine Ardour 7.3 now and then exports an empty file (the dummy backend had not started
# rolling); such a run is repeated, up to three attempts, and the repeat is reported on stderr.
export_run() {
    local attempt f stats
    for attempt in 1 2 3; do
        rm -rf "$work/session-$1" "$work/out-$1"
        BOOMCURL_PLUGIN="$1" BOOMCURL_SESSION="$work/session-$1" BOOMCURL_OUT="$work/out-$1" \
            timeout 300 ardour7-lua "$script" >"$work/$1.log" 2>&1
        mkdir -p "$work/out-$1"
        f=$(find "$work/out-$1" -name '*.wav' | head -n 1)
        [ -n "$f" ] || { cat "$work/$1.log" >&2; echo "FAIL: nothing exported ($1)" >&2; exit 1; }
        stats=$("$wavstat" "$f")
        if [ "$(field "$stats" frames)" != "0" ]; then
            echo "$stats"
            return
        fi
        echo "ardour exported an empty file ($1, attempt $attempt)" >&2
    done
    echo "$stats"
}

none=$(export_run none); mix0=$(export_run mix0); original=$(export_run original)
echo "without plug-in: $none"; echo "mix 0:           $mix0"; echo "Original:        $original"

fail=0
latency=$(grep -o 'latency [0-9]*' "$work/mix0.log" | head -n 1 | cut -d' ' -f2)
[ "$latency" = "$expected_latency" ] || { echo "FAIL: track reports latency '$latency', expected $expected_latency"; fail=1; }
awk -v a="$(field "$mix0" rms)" -v b="$(field "$none" rms)" 'BEGIN { d = 20 * log(a / b) / log(10); if (d < -0.5 || d > 0.5) exit 1 }' ||
    { echo "FAIL: mix 0 does not keep the dry level"; fail=1; }
[ "$(field "$original" nonFiniteSamples)" = "0" ] || { echo "FAIL: non-finite samples"; fail=1; }
awk -v a="$(field "$original" rms)" -v b="$(field "$none" rms)" -v p="$(field "$original" peak)" \
    'BEGIN { d = 20 * log(a / b) / log(10); if ((d > -0.5 && d < 0.5) || p <= 0) exit 1 }' ||
    { echo "FAIL: the Original settings did not change the sound"; fail=1; }
[ $fail -eq 0 ] && echo "ok"
exit $fail

#!/usr/bin/env bash
# Scans the built VST3 bundle with Ardour's own scanner and checks what it records about the plug-in.
set -euo pipefail
bundle="$1"
scanner=/usr/lib/ardour7/ardour-vst3-scanner

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

XDG_CACHE_HOME="$work" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f -v "$bundle" >"$work/log" 2>&1 || {
    cat "$work/log"; echo "FAIL: the scanner exited with an error"; exit 1; }

cache=$(find "$work" -name '*.v3i' | head -n 1)
[ -n "$cache" ] || { cat "$work/log"; echo "FAIL: the scanner wrote no cache entry"; exit 1; }

info=$(grep -o '<VST3Info [^>]*' "$cache")
count=$(grep -c '<VST3Info ' "$cache")
fail=0
expect() {
    if ! grep -q -- "$1=\"$2\"" <<<"$info"; then
        echo "FAIL: expected $1=\"$2\" in: $info"; fail=1
    fi
}
[ "$count" -eq 1 ] || { echo "FAIL: expected exactly one effect class, found $count"; fail=1; }
expect uid ABCDEF019182FAEB426D636C426D6331
expect name BoomCurl
expect vendor "quillon sonic"
expect category "Fx|Distortion"
expect version 1.1.0
expect n_inputs 2
expect n_outputs 2
expect n_midi_inputs 0
expect n_midi_outputs 0
grep -q "FactoryInfo: 'quillon sonic' '' ''" "$work/log" || { echo "FAIL: factory info"; cat "$work/log"; fail=1; }
[ $fail -eq 0 ] && echo "ok: $info"
exit $fail

#!/usr/bin/env bash
# Lists the built LV2 bundle with lilv's own tools: lilv must accept its manifest and find the URI.
set -euo pipefail
bundle="$1"
uri="$2"
export LV2_PATH
LV2_PATH=$(dirname "$(realpath "$bundle")")

case "$uri" in http://* | https://*) ;; *) echo "FAIL: URI $uri is not http(s)"; exit 1 ;; esac

listed=$(lv2ls)
grep -qxF "$uri" <<<"$listed" || { echo "FAIL: lv2ls lists: $listed"; exit 1; }
[ "$(wc -l <<<"$listed")" -eq 1 ] || { echo "FAIL: expected one plug-in, lv2ls lists: $listed"; exit 1; }

info=$(lv2info "$uri")
fail=0
check() { grep -Eq -- "$1" <<<"$info" || { echo "FAIL: lv2info lacks /$1/"; fail=1; }; }
check '^[[:space:]]*Name:[[:space:]]+BoomCurl$'
check '^[[:space:]]*Author:[[:space:]]+quillon sonic$'
check 'Has latency:[[:space:]]+yes'
check 'Full Reset'
check 'Original'
audio_in=$(grep -c 'Symbol:[[:space:]]*audio_in_' <<<"$info" || true)
audio_out=$(grep -c 'Symbol:[[:space:]]*audio_out_' <<<"$info" || true)
[ "$audio_in" -eq 2 ] && [ "$audio_out" -eq 2 ] || { echo "FAIL: $audio_in inputs, $audio_out outputs"; fail=1; }
# The parameters are LV2 patch parameters, declared in the bundle's plug-in description.
ttl="$bundle/dsp.ttl"
ids=(amount drive squash split mode sub toneon tone mix output safety phase bypass)
names=(Wavefold Input Squash Split Mode Sub "Tone On" Tone Mix Output "Soft Clipper" Phase Bypass)
for i in "${!ids[@]}"; do
    grep -A2 -x "plug:${ids[$i]}" "$ttl" | grep -qF "rdfs:label \"${names[$i]}\"" ||
        { echo "FAIL: no parameter ${ids[$i]} labelled ${names[$i]}"; fail=1; }
done
[ $fail -eq 0 ] && echo "ok: lilv lists $uri"
exit $fail

#!/usr/bin/env bash
# Lists the built LV2 bundle with lilv's own tools: lilv must accept its manifest and find the URI.
set -euo pipefail
bundle="$1"
uri="$2"
export LV2_PATH
# The LV2 specification's own bundles (as every desktop with LV2 hosts has them installed) tell lilv the
# plug-in classes; the framework carries a copy.
lv2_bundles=/usr/share/juce/modules/juce_audio_processors/format_types/LV2_SDK/lv2/lv2
LV2_PATH=$(dirname "$(realpath "$bundle")"):$lv2_bundles

case "$uri" in http://* | https://*) ;; *) echo "FAIL: URI $uri is not http(s)"; exit 1 ;; esac

listed=$(lv2ls | grep -v '^http://lv2plug.in/' || true)
grep -qxF "$uri" <<<"$listed" || { echo "FAIL: lv2ls lists: $listed"; exit 1; }
[ "$(wc -l <<<"$listed")" -eq 1 ] || { echo "FAIL: expected one plug-in, lv2ls lists: $listed"; exit 1; }

info=$(lv2info "$uri")
fail=0
check() { grep -Eq -- "$1" <<<"$info" || { echo "FAIL: lv2info lacks /$1/"; fail=1; }; }
check '^[[:space:]]*Name:[[:space:]]+BoomCurl$'
check '^[[:space:]]*Author:[[:space:]]+quillon sonic$'
check 'Has latency:[[:space:]]+yes'
check '^[[:space:]]*Class:[[:space:]]+Distortion Plugin$'
check '^[[:space:]]*Author Homepage:[[:space:]]+https://quillonsonic.com$'
if grep -Eq 'Author Email' <<<"$info"; then
    echo "FAIL: lv2info shows an author e-mail: $(grep 'Author Email' <<<"$info")"
    fail=1
fi
check 'Full Reset'
check 'Original'
audio_in=$(grep -c 'Symbol:[[:space:]]*audio_in_' <<<"$info" || true)
audio_out=$(grep -c 'Symbol:[[:space:]]*audio_out_' <<<"$info" || true)
[ "$audio_in" -eq 2 ] && [ "$audio_out" -eq 2 ] || { echo "FAIL: $audio_in inputs, $audio_out outputs"; fail=1; }
# The parameters are control ports after the framework's nine ports, with the parameters' names.
ids=(amount drive squash split mode sub toneon tone mix output safety phase bypass)
names=(Wavefold Input Squash Split Mode Sub "Tone On" Tone Mix Output "Soft Clipper" Phase Bypass)
for i in "${!ids[@]}"; do
    block=$(awk -v n="Port $((i + 9)):" '$0 ~ "^[[:space:]]*" n "$" {on = 1; next} /^[[:space:]]*Port [0-9]+:$/ {on = 0} on' <<<"$info")
    grep -q 'lv2core#ControlPort' <<<"$block" && grep -q 'lv2core#InputPort' <<<"$block" &&
        grep -Eq "Symbol:[[:space:]]+${ids[$i]}$" <<<"$block" && grep -Eq "Name:[[:space:]]+${names[$i]}$" <<<"$block" ||
        { echo "FAIL: port $((i + 9)) is not the control port ${ids[$i]} named ${names[$i]}"; fail=1; }
done
# The latency port has a range (hosts otherwise show it as a 0..1 value).
latency=$(awk '/^[[:space:]]*Port 6:$/ {on = 1; next} /^[[:space:]]*Port [0-9]+:$/ {on = 0} on' <<<"$info")
grep -Eq 'Minimum:[[:space:]]+0' <<<"$latency" && grep -Eq 'Maximum:[[:space:]]+[1-9][0-9]{4,}' <<<"$latency" ||
    { echo "FAIL: the latency port has no range: $latency"; fail=1; }
# The version, 1.1.0 (the URI is the major version), in the manifest as LV2 requires it there.
manifest="$bundle/manifest.ttl"
grep -Eq '^[[:space:]]*lv2:minorVersion 1 ;$' "$manifest" && grep -Eq '^[[:space:]]*lv2:microVersion 0 ;$' "$manifest" ||
    { echo "FAIL: no version in the manifest"; fail=1; }
grep -q 'doap:revision "1.1.0"' "$bundle/dsp.ttl" || { echo "FAIL: no release 1.1.0"; fail=1; }
# No thread-local storage of the module's own: in a module a host opens at run time, each thread gets its
# block on first use, which on the audio thread would be an allocation in the first block.
if readelf -lW "$bundle/libBoomCurl.so" | grep -Eq '^[[:space:]]*TLS[[:space:]]'; then
    echo "FAIL: the module has a thread-local storage segment"
    fail=1
fi
[ $fail -eq 0 ] && echo "ok: lilv lists $uri"
exit $fail

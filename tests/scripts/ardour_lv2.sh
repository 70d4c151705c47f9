#!/usr/bin/env bash
# Ardour's headless session tool with the built LV2 on a track: Ardour's controls show the plug-in's own
# values when it is added, the "Original" preset's values when that is loaded, and a control set to 37 %
# reaches the plug-in: its saved state holds it, and the reopened session shows it again.
#   ardour_lv2.sh <LV2 bundle>
set -uo pipefail
bundle="$1"
script="$(dirname "$0")/ardour_lv2.lua"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
export BOOMCURL_SESSION="$work/session"
# The LV2 specification's bundles (installed wherever LV2 hosts are) name the plug-in classes.
export LV2_PATH
LV2_PATH=$(dirname "$(realpath "$bundle")"):/usr/share/juce/modules/juce_audio_processors/format_types/LV2_SDK/lv2/lv2
mkdir -p "$HOME"

fail=0
# Ardour 7.3's headless tool now and then dies by a signal on its own (see ardour_session.sh): such an end
# is reported and the run tried again, up to three times; an error exit fails at once. The reopening run
# restarts from the session the create run saved, so a create run is repeated from a fresh session.
run() {
    local attempt status
    for attempt in 1 2 3; do
        [ "$1" = create ] && rm -rf "$BOOMCURL_SESSION"
        BOOMCURL_MODE="$1" timeout 300 ardour7-lua "$script" >"$work/$1.log" 2>&1 </dev/null
        status=$?
        [ $status -eq 0 ] && return 0
        if [ $status -lt 128 ] || [ $status -eq 124 ]; then
            cat "$work/$1.log"; echo "FAIL: ardour7-lua ($1) ended with an error ($status)"; exit 1
        fi
        echo "attempt $attempt ($1): ardour7-lua ended by signal $((status - 128)):"
        tail -n 3 "$work/$1.log" | sed 's/^/    /'
    done
    echo "FAIL: ardour7-lua ($1) ended by a signal in every attempt"; exit 1
}
# Every "label=value" on the line tagged $1 of log $2 that $3 lists must be there.
expect() {
    local line
    line=$(grep -m1 "^$1 " "$work/$2.log")
    for pair in $3; do
        grep -q " $pair\( \|$\)" <<<"$line" || { echo "FAIL: $1: expected $pair in: $line"; fail=1; }
    done
}

run create
grep -q '^category Distortion Plugin$' "$work/create.log" ||
    { echo "FAIL: Ardour files it as: $(grep '^category' "$work/create.log")"; fail=1; }
expect added create "Wavefold=0 Input=0 Squash=0 Split=100 Mode=0 Sub=0 Tone_On=0 Tone=16000 Mix=100 Output=0 Soft_Clipper=0 Phase=0 Bypass=0"
expect preset create "Wavefold=80 Squash=50 Split=100 Tone_On=1 Tone=8800 Mix=100 Soft_Clipper=1"
expect edited create "Wavefold=37 Squash=50 Tone=8800"

# The plug-in's own saved state (the framework's base-64 of its binary XML block) holds the edit.
state=$(find "$BOOMCURL_SESSION" -path '*/plugins/*' -name state.ttl | head -n 1)
[ -n "$state" ] || { echo "FAIL: the session holds no plug-in state"; exit 1; }
saved=$(python3 - "$state" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
size, _, digits = re.search(r'StateString> "([^"]+)"', text).group(1).partition(".")
data = bytearray(int(size))
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bit = 0
for c in digits:
    value = alphabet.index(c)
    for b in range(6):
        if bit < len(data) * 8 and (value >> b) & 1:
            data[bit >> 3] |= 1 << (bit & 7)
        bit += 1
xml = data[8:].rstrip(b"\0").decode()
print(" ".join("%s=%g" % (i, float(v)) for i, v in re.findall(r'<PARAM id="(\w+)" value="([^"]+)"', xml)))
PY
)
for pair in amount=37 squash=50 tone=8800 safety=1; do
    grep -q "\(^\| \)$pair\( \|$\)" <<<"$saved" || { echo "FAIL: saved state lacks $pair: $saved"; fail=1; }
done

run reopen
expect reopened reopen "Wavefold=37 Squash=50 Split=100 Tone_On=1 Tone=8800 Mix=100 Soft_Clipper=1 Bypass=0"

[ $fail -eq 0 ] && echo "ok: $(grep '^reopened' "$work/reopen.log")"
exit $fail

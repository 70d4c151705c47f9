#!/usr/bin/env bash
# Ardour's headless session tool plays a sine through the built VST3 on a track and exports it as 32-bit
# float WAV: without the plug-in, at mix 0 (with wavefold and squash up) and with the "Original" program's
# settings. Mix 0 must keep the dry level; the "Original" export must match boomcurl-render's output for
# Ardour's own dry export, and stay finite.
#   ardour_session.sh <VST3 bundle> <boomcurl-wavstat> <boomcurl-render> <expected latency in samples>
set -uo pipefail
bundle="$1"
wavstat="$2"
render="$3"
expected_latency="$4"
script="$(dirname "$0")/ardour_session.lua"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME/.vst3"
ln -s "$(realpath "$bundle")" "$HOME/.vst3/BoomCurl.vst3"
# The headless tool does not scan: Ardour's scanner fills the cache it reads.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/BoomCurl.vst3" \
    >/dev/null 2>&1

# Ardour's own export presets write 16-bit files at most; this one writes 32-bit float, so that non-finite
# samples and the level survive the export.
export BOOMCURL_EXPORT_PRESET=4f0c1c36-1b5e-4d0a-9c2e-b7a86b1f3e51
mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
cat >"$XDG_CONFIG_HOME/ardour7/export/boomcurl-float.format" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="WAV 32-bit float" id="b3a4e0a8-5f0e-4c1f-8d0b-2a6f1c9d7e42" with-cue="false"
    with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="SR_Session"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start>
        <Trim enabled="false"/>
        <Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add>
      </Start>
      <End>
        <Trim enabled="false"/>
        <Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add>
      </End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
EOF
cat >"$XDG_CONFIG_HOME/ardour7/export/boomcurl-float.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$BOOMCURL_EXPORT_PRESET" name="BoomCurl test: WAV 32-bit float">
  <ExportFormat id="b3a4e0a8-5f0e-4c1f-8d0b-2a6f1c9d7e42"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="timespan" enabled="1"/>
  </ExportFilename>
</ExportPreset>
EOF

field() { sed -E "s/.*\"$2\": ([-0-9.e+]+).*/\1/" <<<"$1"; }
# glibc's messages when it finds Ardour's heap damaged and aborts.
known_abort='^(double free or corruption|free\(\): |corrupted |malloc\(\): |munmap_chunk\(\): |realloc\(\): '
known_abort+='|Fatal glibc error: malloc)'
frames_expected=96000
# The samples alone of a complete export (2 channels, 4 bytes each), whether or not its header was finished.
bytes_expected=$((frames_expected * 2 * 4))
attempts_allowed=3
# The run without the plug-in ends abnormally more often (Ardour's own, about one run in eight), and its
# retries cost the plug-in nothing: it has more of them.
attempts_allowed_none=5

# How a run is judged. Ardour 7.3 now and then corrupts its heap around an export, with the plug-in or
# without it, and the damage shows wherever memory is freed next: in the end of the export (after the file
# was written, before the export call returned: a few runs in a hundred), in the session's teardown (a glibc
# heap abort or a segmentation fault at exit: about one run in five), or in releasing a plug-in after the
# export (a few runs in a hundred). So the Lua script ends the process itself with exit status 0 before the
# session's teardown, the export runs keep the plug-in to the end, and the plug-in's release is checked in a
# run of its own, without an export ("release": the plug-in processes a second of the inputs, is taken off
# the track and released, "plug-in released" is printed).
#  - The release run must end with status 0 and the marker: an abnormal end there fails at once, before the
#    marker (processing or being released) or after it (the process's exit, where the plug-in's library is
#    finalised).
#  - In an export run with the plug-in, an abnormal end before "export true" with the export's samples not
#    all in the file happened while the plug-in was processing: a failure at once, never retried.
#  - An abnormal end before "export true" with all the samples in the file (its header finished or not) is
#    the end of Ardour's export, and one after "export true" the process's exit after it; both were measured
#    without the plug-in, the plug-in's own end is the release run's: retried, reported, and not counted
#    against the plug-in below. A plug-in that always dies there still fails when the attempts run out.
# In every mode an export that ended short or empty with a clean exit (Ardour 7.3 on a busy machine, before
# its dummy backend rolls) is retried, and so is any abnormal end or a silent export in the run without the
# plug-in (Ardour's own; a silent dry export was seen about once in twenty runs). The runs with the plug-in
# may not need more attempts than the run without it, the retries after Ardour's own ends aside (they are
# as likely with the plug-in as without it; counting them failed about one test in ten).

# export_run <mode>: runs the session until it gives a complete export, at most $attempts_allowed times
# ($attempts_allowed_none without the plug-in). On success the file is $work/<mode>.wav, $work/<mode>.attempts
# holds the number of attempts and $work/<mode>.counted the number without the retries after Ardour's own
# ends; each failed attempt is reported on stdout.
export_run() {
    local mode=$1 attempt status f frames bytes rms info log counted=0 allowed=$attempts_allowed
    [ "$mode" = none ] && allowed=$attempts_allowed_none
    for attempt in $(seq "$allowed"); do
        echo "$attempt" >"$work/$mode.attempts"
        counted=$((counted + 1))
        echo "$counted" >"$work/$mode.counted"
        log="$work/$mode.log"
        rm -rf "$work/session-$mode" "$work/out-$mode"
        # Line-buffered, so that what the script printed is in the log even if the process dies.
        BOOMCURL_PLUGIN="$mode" BOOMCURL_SESSION="$work/session-$mode" BOOMCURL_OUT="$work/out-$mode" \
            timeout 300 stdbuf -oL -eL ardour7-lua "$script" >"$log" 2>&1
        status=$?
        f=$(find "$work/out-$mode" -name '*.wav' 2>/dev/null | head -n 1)
        frames=0 bytes=0 rms=0
        if [ -n "$f" ]; then
            info=$("$wavstat" "$f")
            frames=$(field "$info" frames)
            rms=$(field "$info" rms)
            bytes=$(stat -c %s "$f")
        fi
        if [ "$status" -ne 0 ] && [ "$mode" != none ]; then
            if ! grep -q '^export true$' "$log" && [ "$frames" != "$frames_expected" ] &&
                [ "$bytes" -lt "$bytes_expected" ]; then
                echo "FAIL ($mode): exit $status while the plug-in was processing ($bytes bytes exported)"
                tail -n 20 "$log"
                return 1
            fi
            # Only the two ways Ardour 7.3 is seen to die there, with or without a plug-in: glibc's heap abort
            # (134, with its message) and a segmentation fault (139). Anything else (a time-out, an error
            # exit) is not Ardour's known end.
            if ! { [ "$status" -eq 134 ] && grep -qE "$known_abort" "$log"; } && [ "$status" -ne 139 ]; then
                echo "FAIL ($mode): exit $status after the export, not one of Ardour's known ends"
                tail -n 20 "$log"
                return 1
            fi
            echo "attempt $attempt ($mode): exit $status after all the samples were written (Ardour's):"
            tail -n 3 "$log" | sed 's/^/    /'
            counted=$((counted - 1))
        elif [ "$status" -ne 0 ]; then
            echo "attempt $attempt ($mode): exit $status without the plug-in (Ardour's own):"
            tail -n 3 "$log" | sed 's/^/    /'
        elif ! grep -q '^export true$' "$log"; then
            echo "attempt $attempt ($mode): the export did not finish"
        elif [ "$frames" != "$frames_expected" ]; then
            echo "attempt $attempt ($mode): exported $frames frames, expected $frames_expected"
        elif [ "$mode" = none ] && awk -v r="$rms" 'BEGIN { exit !(r == 0) }'; then
            echo "attempt $attempt ($mode): the export without the plug-in is silent"
        else
            cp "$f" "$work/$mode.wav"
            return 0
        fi
    done
    tail -n 20 "$log"
    echo "FAIL: no complete export ($mode) in $allowed attempts"
    return 1
}

fail=0
for mode in none mix0 original; do
    export_run "$mode" || fail=1
done
# The plug-in's release, once: nothing of Ardour's is known to fail in it.
BOOMCURL_PLUGIN=release BOOMCURL_SESSION="$work/session-release" \
    timeout 300 stdbuf -oL -eL ardour7-lua "$script" >"$work/release.log" 2>&1
status=$?
if [ "$status" -ne 0 ] || ! grep -q '^plug-in released$' "$work/release.log"; then
    if grep -q '^plug-in released$' "$work/release.log"; then
        echo "FAIL (release): exit $status after the plug-in was released (at the process's exit)"
    else
        echo "FAIL (release): exit $status before the plug-in was released"
    fi
    tail -n 20 "$work/release.log"
    fail=1
fi
[ $fail -eq 0 ] || exit 1

attempts_none=$(cat "$work/none.attempts")
echo "attempts: without plug-in $attempts_none, mix 0 $(cat "$work/mix0.attempts")," \
     "Original $(cat "$work/original.attempts")"
for mode in mix0 original; do
    if [ "$(cat "$work/$mode.counted")" -gt "$attempts_none" ]; then
        echo "FAIL: the run with the plug-in ($mode) needed more attempts than the run without it"
        fail=1
    fi
done

# The plug-in's own rendering of Ardour's dry export, with the "Original" program, latency-compensated.
"$render" "$work/none.wav" "$work/render.wav" --program 1 >/dev/null ||
    { echo "FAIL: boomcurl-render failed"; exit 1; }

# Levels from 0.5 s to the end of the export (2 s): past the plug-in's latency (0.108 s) and the compressors
# settling, the sine's level is steady in every file, however the host aligned it (the renderer's output
# runs on for its tail after that).
window=(--from 0.5 --to 2)
none=$("$wavstat" "$work/none.wav" "${window[@]}")
mix0=$("$wavstat" "$work/mix0.wav" "${window[@]}")
original=$("$wavstat" "$work/original.wav" "${window[@]}")
rendered=$("$wavstat" "$work/render.wav" "${window[@]}")
echo "without plug-in:    $none"
echo "mix 0:              $mix0"
echo "Original:           $original"
echo "boomcurl-render:    $rendered"

# within <label> <a> <b>: the RMS levels a and b are within 0.5 dB of each other.
within() {
    awk -v a="$(field "$2" rms)" -v b="$(field "$3" rms)" 'BEGIN {
            if (a <= 0 || b <= 0) exit 1
            d = 20 * log(a / b) / log(10)
            printf "%+.3f dB\n", d
            exit (d < -0.5 || d > 0.5)
        }' >"$work/d" && echo "$1: $(cat "$work/d")" || { echo "FAIL: $1: $(cat "$work/d") (limit 0.5 dB)"; fail=1; }
}

latency=$(grep -o 'latency [0-9]*' "$work/mix0.log" | head -n 1 | cut -d' ' -f2)
[ "$latency" = "$expected_latency" ] ||
    { echo "FAIL: track reports latency '$latency', expected $expected_latency"; fail=1; }
within "mix 0 against the dry export" "$mix0" "$none"
[ "$(field "$("$wavstat" "$work/original.wav")" nonFiniteSamples)" = "0" ] ||
    { echo "FAIL: non-finite samples"; fail=1; }
within "Original against boomcurl-render" "$original" "$rendered"
# The comparison above means something only if the settings change the level.
awk -v a="$(field "$original" rms)" -v b="$(field "$none" rms)" \
    'BEGIN { d = 20 * log(a / b) / log(10); if (d > -0.5 && d < 0.5) exit 1 }' ||
    { echo "FAIL: the Original settings did not change the level"; fail=1; }
[ $fail -eq 0 ] && echo "ok"
exit $fail

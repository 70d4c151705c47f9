#!/usr/bin/env bash
# Regenerates the panel art in resources/art/ and the previews in docs/: one command, deterministic.
# POV-Ray renders the hardware (scenes/), boomcurl-art turns the renders into sheets, shadows, printed
# legends, the disc, the word marks and the pointer position tables. An ordinary build needs none of this:
# the results are committed.
#   bash resources/generate.sh
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(dirname "$HERE")
source "$ROOT/scripts/common.sh"

bash "$ROOT/scripts/setup.sh" povray
configure
cmake --build "$BUILD" -j "$JOBS" --target boomcurl-art
ART_TOOL="$BUILD/tools/boomcurl-art"

RENDERS="$BUILD/art-renders"
rm -rf "$RENDERS"
mkdir -p "$RENDERS"
"$ART_TOOL" layout "$RENDERS/layout.inc"

render() { # scene, output, width, height, extra options...
    local scene=$1 out=$2 w=$3 h=$4
    shift 4
    povray -D +UA +FN +A0.05 +AM2 +R3 -V -GA +WT"$JOBS" +L"$HERE/scenes" +L"$RENDERS" \
        +I"$HERE/scenes/$scene" +O"$RENDERS/$out" +W"$w" +H"$h" "$@" 2>"$RENDERS/${out%.png}.log" ||
        { tail -20 "$RENDERS/${out%.png}.log"; exit 1; }
}

echo "rendering the background"
render background.pov background.png 1800 1000 -UA
# The ray tracer spends most of a small frame waiting between frames, so the animations run side by side.
echo "rendering the knob pointer frames and the lever"
pids=()
for k in 0 1 2 3 4 5 6; do
    size=$(awk -v k=$k 'BEGIN { split("42x43 42x42 42x43 30x30 30x29 30x29 30x30", s, " "); print s[k + 1] }')
    render pointer.pov "pointer-$k-.png" "${size%x*}" "${size#*x}" Declare=Knob=$k +KFI0 +KFF255 +WT1 &
    pids+=($!)
done
render lever.pov lever-frame-.png 82 62 +KFI0 +KFF60 +WT1 &
pids+=($!)
for pid in "${pids[@]}"; do
    wait "$pid"
done
render lever.pov lever-shadow.png 86 67 Declare=Shadow=1 Declare=HandleFrame=30
echo "rendering the cable"
part=0
for entry in cable-plug:34x66 cable-cord:31x893 cable-shadow:83x963 cable-loose:64x324; do
    name=${entry%%:*} size=${entry##*:}
    render cable.pov "$name.png" "${size%x*}" "${size#*x}" Declare=Part=$part
    part=$((part + 1))
done

echo "composing"
"$ART_TOOL" compose "$RENDERS" "$HERE/art"
"$ART_TOOL" preview "$HERE/art" "$ROOT/docs"
echo "art in $HERE/art, previews in $ROOT/docs"

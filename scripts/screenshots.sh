#!/usr/bin/env bash
# Renders the editor's screenshots in docs/ with boomcurl-shot (run again whenever the editor's look
# changes, and commit the pictures).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
configure
cmake --build "$BUILD" -j "$JOBS" --target boomcurl-shot boomcurl-demo-loop
ensure_display

shot() { "$BUILD/tools/boomcurl-shot" "$@"; }
shot "$ROOT/docs/editor-1x.png" --scale 1 --program 1
shot "$ROOT/docs/editor-2x.png" --scale 2 --program 1
echo "screenshots: docs/editor-1x.png docs/editor-2x.png"

# The main panel's states, at scale 1 and 2.
for s in 1 2; do
    shot "$ROOT/docs/panel-original-${s}x.png" --scale "$s" --program 1
    shot "$ROOT/docs/panel-bypassed-cable-hovered-${s}x.png" --scale "$s" --program 1 --set bypass=1 --hover 874,40
    shot "$ROOT/docs/panel-low-latency-${s}x.png" --scale "$s" --program 1 --set phase=1
    shot "$ROOT/docs/panel-amount-0-${s}x.png" --scale "$s" --program 1 --set amount=0
    shot "$ROOT/docs/panel-intro-1.0s-${s}x.png" --scale "$s" --program 1 --intro --time 1.0
    shot "$ROOT/docs/panel-intro-2.3s-${s}x.png" --scale "$s" --program 1 --intro --time 2.3
    shot "$ROOT/docs/panel-knob-dragged-${s}x.png" --scale "$s" --program 1 --drag 92,248,0,-60 --time 0.3
done

# The disc: at rest, spinning with the demo loop playing at amount 50 and 100, and braking (amount back
# to 0 after 4 s, taken 0.8 s later).
LOOP="$BUILD/demo-loop.wav"
"$BUILD/tools/boomcurl-demo-loop" "$LOOP"
shot "$ROOT/docs/disc-rest.png" --scale 1 --program 1 --set amount=0
shot "$ROOT/docs/disc-amount-50.png" --scale 1 --program 1 --set amount=50 --audio "$LOOP" --time 4
shot "$ROOT/docs/disc-amount-100.png" --scale 1 --program 1 --set amount=100 --audio "$LOOP" --time 4
shot "$ROOT/docs/disc-braking.png" --scale 1 --program 1 --set amount=30 --audio "$LOOP" --time 4.8 \
    --later 4 amount=0
echo "screenshots: docs/panel-*.png docs/disc-*.png"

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

# The disc: at rest, spinning with the demo loop playing at amount 50 and 100, and braking (amount back
# to 0 after 4 s, taken 0.8 s later).
LOOP="$BUILD/demo-loop.wav"
"$BUILD/tools/boomcurl-demo-loop" "$LOOP"
shot "$ROOT/docs/disc-rest.png" --scale 1 --program 1 --set amount=0
shot "$ROOT/docs/disc-amount-50.png" --scale 1 --program 1 --set amount=50 --audio "$LOOP" --time 4
shot "$ROOT/docs/disc-amount-100.png" --scale 1 --program 1 --set amount=100 --audio "$LOOP" --time 4
shot "$ROOT/docs/disc-braking.png" --scale 1 --program 1 --set amount=30 --audio "$LOOP" --time 4.8 \
    --later 4 amount=0
echo "screenshots: docs/editor-1x.png docs/editor-2x.png docs/disc-*.png"

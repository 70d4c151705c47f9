#!/usr/bin/env bash
# Renders the editor's screenshots in docs/ with boomcurl-shot (run again whenever the editor's look
# changes, and commit the pictures).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
configure
cmake --build "$BUILD" -j "$JOBS" --target boomcurl-shot
ensure_display

shot() { "$BUILD/tools/boomcurl-shot" "$@"; }
shot "$ROOT/docs/editor-1x.png" --scale 1 --program 1
shot "$ROOT/docs/editor-2x.png" --scale 2 --program 1
# The right-click menus of a knob, of the mode toggle and of the disc.
for scale in 1 2; do
    shot "$ROOT/docs/menu-knob-${scale}x.png" --scale "$scale" --program 1 --menu drive
    shot "$ROOT/docs/menu-mode-${scale}x.png" --scale "$scale" --program 1 --menu mode
    shot "$ROOT/docs/menu-disc-${scale}x.png" --scale "$scale" --program 1 --menu disc
done
echo "screenshots: docs/editor-{1,2}x.png docs/menu-{knob,mode,disc}-{1,2}x.png"

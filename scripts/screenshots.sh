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

# The toolbar: buttons hovered and pressed, a tip, each menu open and each dialog, at 1x and 2x. Rename
# and delete save a preset first, so these run with a temporary home.
toolbar_home=$(mktemp -d)
for scale in 1 2; do
    for state in hover-4 press-7 tip-1 menu-presets menu-save menu-more dialog-save dialog-rename \
        dialog-delete dialog-notice; do
        HOME="$toolbar_home" XDG_CONFIG_HOME="$toolbar_home/.config" XDG_DATA_HOME="$toolbar_home/.local/share" \
            shot "$ROOT/docs/toolbar-$state-${scale}x.png" --scale "$scale" --program 1 --time 0.5 \
            --toolbar "$state"
    done
done
rm -rf "$toolbar_home"
echo "screenshots: docs/toolbar-*.png"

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
echo "screenshots: docs/panel-*.png"

# The right-click menus of a knob, of the mode toggle and of the disc.
for scale in 1 2; do
    shot "$ROOT/docs/menu-knob-${scale}x.png" --scale "$scale" --program 1 --menu drive
    shot "$ROOT/docs/menu-mode-${scale}x.png" --scale "$scale" --program 1 --menu mode
    shot "$ROOT/docs/menu-disc-${scale}x.png" --scale "$scale" --program 1 --menu disc
done
echo "screenshots: docs/menu-*.png"

# The disc: at rest, spinning with the demo loop playing at amount 50 and 100, and braking (amount back
# to 0 after 4 s, taken 0.8 s later).
LOOP="$BUILD/demo-loop.wav"
"$BUILD/tools/boomcurl-demo-loop" "$LOOP"
shot "$ROOT/docs/disc-rest.png" --scale 1 --program 1 --set amount=0
shot "$ROOT/docs/disc-amount-50.png" --scale 1 --program 1 --set amount=50 --audio "$LOOP" --time 4
shot "$ROOT/docs/disc-amount-100.png" --scale 1 --program 1 --set amount=100 --audio "$LOOP" --time 4
shot "$ROOT/docs/disc-braking.png" --scale 1 --program 1 --set amount=30 --audio "$LOOP" --time 4.8 \
    --later 4 amount=0
echo "screenshots: docs/disc-*.png"

# The editor as the Windows build draws it under Wine (when scripts/windows.sh has built it and left its
# prefix): text through GDI, in the prefix's stand-in fonts.
windows="$BUILD-windows"
if [ -x "$windows/tools/boomcurl-shot.exe" ] && [ -f "$windows/wineprefix/.boomcurl-ready" ]; then
    for s in 1 2; do
        "$ROOT/scripts/wine-run.sh" "$windows/wineprefix" "$windows/tools/boomcurl-shot.exe" \
            "Z:$ROOT/docs/editor-${s}x-wine.png" --scale "$s" --program 1
    done
    echo "screenshots: docs/editor-1x-wine.png docs/editor-2x-wine.png"
fi

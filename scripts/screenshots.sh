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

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

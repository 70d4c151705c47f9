#!/usr/bin/env bash
# Installs what is needed, builds the plug-in and its tools, synthesises the demo drum loop and renders
# it through the "Original" program.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
configure
cmake --build "$BUILD" -j "$JOBS" --target BoomCurl_All boomcurl-render boomcurl-demo-loop

mkdir -p "$ROOT/out"
"$BUILD/tools/boomcurl-demo-loop" "$ROOT/out/demo-loop.wav"
"$BUILD/tools/boomcurl-render" "$ROOT/out/demo-loop.wav" "$ROOT/out/demo-loop-boomcurl.wav" --program 1 --json

echo
echo "Demo loop:         $ROOT/out/demo-loop.wav"
echo "Through BoomCurl:  $ROOT/out/demo-loop-boomcurl.wav"
echo "Plug-ins:          $BUILD/BoomCurl_artefacts/Release/{VST3/BoomCurl.vst3,LV2/BoomCurl.lv2,Standalone/BoomCurl}"

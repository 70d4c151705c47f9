#!/usr/bin/env bash
# A short animated GIF of the disc playing the demo loop (amount 70), cropped from the editor's frames:
#   bash scripts/disc-gif.sh [OUT.gif]      (default docs/disc-playing.gif; the frames stay in the build tree)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
OUT=${1:-$ROOT/docs/disc-playing.gif}

bash "$ROOT/scripts/setup.sh" python3-pil
configure
cmake --build "$BUILD" -j "$JOBS" --target boomcurl-shot boomcurl-demo-loop
ensure_display

LOOP="$BUILD/demo-loop.wav"
FRAMES="$BUILD/disc-frames"
rm -rf "$FRAMES"
mkdir -p "$FRAMES"
"$BUILD/tools/boomcurl-demo-loop" "$LOOP"
# 1.5 s of warm-up, then 3 s at 20 frames per second (every third frame of the 60 Hz clock).
"$BUILD/tools/boomcurl-shot" "$FRAMES/last.png" --scale 1 --program 1 --set amount=70 --audio "$LOOP" \
    --time 4.5 --frames "$FRAMES" --every 3

/usr/bin/python3 - "$FRAMES" "$OUT" <<'PY'
import glob, sys
from PIL import Image
frames_dir, out = sys.argv[1], sys.argv[2]
files = sorted(glob.glob(frames_dir + "/frame-*.png"))[30:]
# The disc: panel centre (450, 248) below the 30-unit toolbar, 368 units across, at scale 1.
box = (450 - 190, 30 + 248 - 190, 450 + 190, 30 + 248 + 190)
frames = [Image.open(f).convert("RGB").crop(box).resize((256, 256), Image.LANCZOS) for f in files]
palette = frames[len(frames) // 2].quantize(colors=96, method=Image.Quantize.MEDIANCUT)
frames = [f.quantize(palette=palette, dither=Image.Dither.NONE) for f in frames]
frames[0].save(out, save_all=True, append_images=frames[1:], duration=50, loop=0, optimize=True)
print(out, len(frames), "frames")
PY
ls -la "$OUT"

#!/usr/bin/env bash
# The Windows zip: one folder named as the zip, holding the VST3 bundle, the Standalone, the licence and
# the third-party notices, which cover what the two binaries hold.
#   package_zip.sh <BoomCurl-…-win64.zip>
set -euo pipefail
zip=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
top="$work/$(basename "$zip" .zip)"
module="$top/BoomCurl.vst3/Contents/x86_64-win/BoomCurl.vst3"
for want in "$module" "$top/BoomCurl.exe" "$top/LICENSE.txt" "$top/THIRD-PARTY.txt"; do
    [ -f "$want" ] || { echo "FAIL: the zip has no ${want#"$work/"}"; exit 1; }
done
bash "$here/package_notices.sh" "$top/THIRD-PARTY.txt" "$module" "$top/BoomCurl.exe"

#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix of its own (made in a temporary folder and deleted
# afterwards): a silent install (/S) puts the VST3 module into the common VST3 folder, the Standalone into
# Program Files with a Start-menu entry and registers the uninstaller; the Windows host tests load the
# installed module from there; the silent uninstall removes every file the install made and its registry
# entry, and leaves the preset and the settings the user saved before, and the shared VST3 folder that was
# there before. The third-party notices installed beside the Standalone cover what the binaries hold. A
# reinstall goes into the folder the install before it was given. The host tests are brought up to date
# first.
#   package_windows_installer.sh <BoomCurl-…-win64-setup.exe> <Windows tree>
# Runs on the X display in DISPLAY (the host tests open the editor).
set -euo pipefail
setup=$(realpath "$1")
tree=$(realpath "$2")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
version=$(cat "$tree/boomcurl-version.txt")
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\BoomCurl'
module_dir='C:\Program Files\Common Files\VST3\BoomCurl.vst3\Contents\x86_64-win'
module="$module_dir\\BoomCurl.vst3"

here="$root/tests/scripts"
# The host tests brought up to date first (the build does nothing when they are), saying so when they were
# older than their sources.
hosttests="$tree/tests/boomcurl_hosttests.exe"
built=$(stat -c %Y "$hosttests" 2>/dev/null || echo none)
cmake --build "$tree" -j "${BOOMCURL_JOBS:-2}" --target boomcurl_hosttests >"$tree.package.log" 2>&1 ||
    { cat "$tree.package.log"; echo "FAIL: building the Windows host tests"; exit 1; }
[ "$(stat -c %Y "$hosttests")" = "$built" ] ||
    echo "The Windows host tests were older than their sources (or missing): built them again"

work=$(mktemp -d)
prefix="$work/prefix"
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
bash "$root/scripts/wine-prefix.sh" "$prefix"
run() { bash "$root/scripts/wine-run.sh" "$prefix" "$@"; }
# Waits until every program of the prefix has ended: the uninstaller hands over to a copy of itself and
# returns at once.
settle() { WINEPREFIX="$prefix" wineserver -w; }
c="$prefix/drive_c"
# The files of the prefix's drive, but for Wine's own folders, which Wine changes as it runs.
files() { (cd "$c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune -o -print | LC_ALL=C sort); }

# What the user saved before installing: a preset and the editor's settings.
preset="$c/boomcurl-home/Documents/Quillon Sonic/BoomCurl/Presets/My Kick.qspreset"
settings="$c/boomcurl-home/AppData/BoomCurl/BoomCurl.settings"
mkdir -p "$(dirname "$preset")" "$(dirname "$settings")"
echo '<?xml version="1.0"?><PRESET name="My Kick"/>' >"$preset"
echo '<?xml version="1.0"?><PROPERTIES/>' >"$settings"
cp "$preset" "$work/preset.saved"
cp "$settings" "$work/settings.saved"

fail=0
# A reinstall finds the folder the first install was given (/D), without being told again.
run "$setup" /S '/D=C:\Studio\BoomCurl'
settle
run "$setup" /S
settle
[ -f "$c/Studio/BoomCurl/BoomCurl.exe" ] && [ ! -e "$c/Program Files/Quillon Sonic" ] ||
    { echo "FAIL: the reinstall did not go into the folder of the install before it"; fail=1; }
run 'C:\Studio\BoomCurl\Uninstall.exe' /S
settle
[ ! -e "$c/Studio/BoomCurl" ] || { echo "FAIL: the uninstall left C:\Studio\BoomCurl"; fail=1; }

# The shared VST3 folder, there before the install (empty: the uninstall could take it for its own).
vst3_folder="$c/Program Files/Common Files/VST3"
mkdir -p "$vst3_folder"
files >"$work/before"
run "$setup" /S
settle
files >"$work/after-install"
LC_ALL=C comm -13 "$work/before" "$work/after-install" >"$work/installed"
for want in "./Program Files/Common Files/VST3/BoomCurl.vst3/Contents/x86_64-win/BoomCurl.vst3" \
    "./Program Files/Quillon Sonic/BoomCurl/BoomCurl.exe" "./Program Files/Quillon Sonic/BoomCurl/Uninstall.exe" \
    "./Program Files/Quillon Sonic/BoomCurl/THIRD-PARTY.txt" \
    "./ProgramData/Microsoft/Windows/Start Menu/Programs/BoomCurl.lnk"; do
    grep -qxF "$want" "$work/installed" || { echo "FAIL: the install made no $want"; fail=1; }
done
cmp -s "$tree/BoomCurl_artefacts/Release/VST3/BoomCurl.vst3/Contents/x86_64-win/BoomCurl.vst3" \
    "$c/Program Files/Common Files/VST3/BoomCurl.vst3/Contents/x86_64-win/BoomCurl.vst3" ||
    { echo "FAIL: the installed module is not the built one"; fail=1; }
bash "$here/package_notices.sh" "$c/Program Files/Quillon Sonic/BoomCurl/THIRD-PARTY.txt" \
    "$c/Program Files/Quillon Sonic/BoomCurl/BoomCurl.exe" \
    "$c/Program Files/Common Files/VST3/BoomCurl.vst3/Contents/x86_64-win/BoomCurl.vst3" || fail=1
run reg query "$key" >"$work/entry" 2>&1 || true
for want in "DisplayName.*BoomCurl" "DisplayVersion.*$version" "Publisher.*Quillon Sonic" \
    'UninstallString.*"C:\\Program Files\\Quillon Sonic\\BoomCurl\\Uninstall.exe"' 'QuietUninstallString.* /S'; do
    grep -qE "$want" "$work/entry" || { echo "FAIL: the uninstall entry has no $want:"; cat "$work/entry"; fail=1; }
done

# The Windows host tests on the installed module: its exports and imports, the framework's VST3 host
# (identity, parameters, programs, state, sound against the Linux renderer), the editor in a host window.
BOOMCURL_INSTALLED_VST3_MODULE="$module" run "$tree/tests/boomcurl_hosttests.exe" \
    --gtest_filter='WindowsModule.*:WindowsHost.*:Vst3Host.*' >"$work/hosttests" 2>&1 || fail=1
grep -F "module loaded from $module" "$work/hosttests" >/dev/null ||
    { fail=1; echo "FAIL: the host tests did not load $module"; }
grep -E '^\[  (PASSED|FAILED) |^\[  FAILED  \]|module loaded from' "$work/hosttests" || cat "$work/hosttests"

run "C:\\Program Files\\Quillon Sonic\\BoomCurl\\Uninstall.exe" /S
settle
left=0
while IFS= read -r path; do
    if [ -e "$c/$path" ]; then
        echo "FAIL: the uninstall left $path"
        left=1
    fi
done <"$work/installed"
[ $left -eq 0 ] || fail=1
if run reg query "$key" >/dev/null 2>&1; then
    echo "FAIL: the uninstall left the registry entry $key"
    fail=1
fi
[ -d "$vst3_folder" ] || { echo "FAIL: the uninstall removed the shared VST3 folder"; fail=1; }
cmp -s "$preset" "$work/preset.saved" || { echo "FAIL: the uninstall touched the user's preset"; fail=1; }
cmp -s "$settings" "$work/settings.saved" || { echo "FAIL: the uninstall touched the user's settings"; fail=1; }
[ $fail -eq 0 ] && echo "ok: installed $(wc -l <"$work/installed") files and folders, the host tests passed on" \
    "the installed module, the uninstall removed them all and its registry entry and kept the user's files"
exit $fail

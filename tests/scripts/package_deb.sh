#!/usr/bin/env bash
# The Debian package: lintian reports no error on it (its full output is printed), and installed for real
# with apt-get (which resolves Depends) lilv lists the LV2 from /usr/lib/lv2, Ardour's VST3 scanner takes
# the VST3 in /usr/lib/vst3 and /usr/bin/boomcurl-render runs; `dpkg --purge` then leaves none of its
# files. The purge runs whatever happens. Before that, the desktop entry's StartupWMClass is checked against
# the window the package's Standalone opens (on the X display in DISPLAY). Installing needs root: without it the install is skipped, which
# the script says, and it exits with 77.
# While the package is installed, every host on the machine can see it: the test command runs this last,
# and every other test loads the plug-in from the build tree by its path.
#   package_deb.sh <boomcurl_…_amd64.deb>
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
uri=https://quillonsonic.com/plugins/boomcurl

status=0
report=$(lintian --fail-on error --display-info --pedantic "$deb" 2>&1) || status=$?
echo "lintian $(basename "$deb") (with its informational and pedantic tags):"
grep -v '^running with root privileges' <<<"$report" || true
[ $status -eq 0 ] || { echo "FAIL: lintian reports errors"; exit 1; }

# The desktop entry's StartupWMClass is the class of the Standalone's window (the desktop matches the two to
# put the running app under its menu entry and icon): the package's own app, unpacked, on the X display in
# DISPLAY, in a home of its own.
unpacked=$(mktemp -d)
app_pid=""
trap 'kill $app_pid 2>/dev/null || true; rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
class=$(sed -n 's/^StartupWMClass=//p' "$unpacked/usr/share/applications/boomcurl.desktop")
mkdir "$unpacked/home"
HOME="$unpacked/home" "$unpacked/usr/bin/boomcurl" >/dev/null 2>&1 &
app_pid=$!
window=$(timeout 120 xdotool search --sync --pid "$app_pid" | head -1) || true
shown=$(xprop -id "${window:-0}" WM_CLASS 2>/dev/null | sed -n 's/.*= "[^"]*", "\(.*\)"$/\1/p')
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
rm -rf "$unpacked"
trap - EXIT
[ -n "$class" ] && [ "$shown" = "$class" ] ||
    { echo "FAIL: the desktop entry's StartupWMClass is \"$class\", the Standalone's window class \"$shown\""; exit 1; }
echo "ok: the desktop entry's StartupWMClass is the Standalone's window class ($class)"

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing the package needs root"
    exit 77
fi
if dpkg-query -W -f='${Status}' boomcurl 2>/dev/null | grep -q installed; then
    echo "FAIL: the package boomcurl $(dpkg-query -W -f='${Version}' boomcurl) was installed before this test" \
        "(a user's, or one a killed run left), with $(dpkg -L boomcurl | wc -l) paths such as" \
        "/usr/lib/vst3/BoomCurl.vst3; the test installs and purges its own and leaves that one alone:" \
        "'dpkg --purge boomcurl' removes it"
    exit 1
fi

work=$(mktemp -d)
trap 'dpkg --purge boomcurl >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt" 2>&1 || { cat "$work/apt"; echo "FAIL: apt-get install"; exit 1; }
dpkg -L boomcurl >"$work/files"

fail=0
(unset LV2_PATH; lv2ls) | grep -qxF "$uri" || { echo "FAIL: lv2ls does not list $uri"; fail=1; }
(unset LV2_PATH; lv2info "$uri") | grep -q "file:///usr/lib/lv2/BoomCurl.lv2/" ||
    { echo "FAIL: lilv does not find the LV2 in /usr/lib/lv2"; fail=1; }
bash "$here/ardour_vst3_scan.sh" /usr/lib/vst3/BoomCurl.vst3 || fail=1
/usr/bin/boomcurl-render --list-params >"$work/params" || { echo "FAIL: boomcurl-render --list-params"; fail=1; }
grep -q amount "$work/params" || { echo "FAIL: boomcurl-render lists no parameter amount"; fail=1; }

dpkg --purge boomcurl >"$work/purge" 2>&1 || { cat "$work/purge"; echo "FAIL: dpkg --purge"; fail=1; }
# Nothing of the package's is left: no file, nor a folder of its own (the shared ones, /usr/bin and the
# like, stay).
left=0
while IFS= read -r path; do
    if [ -e "$path" ] && { [ ! -d "$path" ] || [[ "$path" == *[Bb]oom[Cc]url* ]]; }; then
        echo "FAIL: the purge left $path"
        left=1
    fi
done <"$work/files"
[ $left -eq 0 ] || fail=1
[ $fail -eq 0 ] && echo "ok: installed with apt-get (Depends resolved), found by lilv in /usr/lib/lv2, by" \
    "Ardour's scanner in /usr/lib/vst3, boomcurl-render ran, and the purge left none of its $(wc -l <"$work/files") paths"
exit $fail

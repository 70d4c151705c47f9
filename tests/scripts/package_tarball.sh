#!/usr/bin/env bash
# The Linux tarball: its install.sh into a temporary HOME puts the VST3, the LV2 and the Standalone where
# hosts and the shell look (the LV2 found there by lilv), also when run again over its own install, and
# --uninstall leaves the home as it was: empty, or with the other plug-ins and programs it held before.
# An install that fails partway is undone by --uninstall too; an empty or relative HOME is refused; a link
# where the app goes is replaced, not written through. The third-party notices cover what the binaries hold.
#   package_tarball.sh <BoomCurl-…-linux-x86_64.tar.gz>
set -euo pipefail
tarball=$(realpath "$1")
uri=https://quillonsonic.com/plugins/boomcurl

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
top=$(find "$work/unpacked" -mindepth 1 -maxdepth 1)
[ "$(basename "$top")" = "$(basename "$tarball" .tar.gz)" ] || { echo "FAIL: the tarball holds $top"; exit 1; }
for want in BoomCurl.vst3/Contents/x86_64-linux/BoomCurl.so BoomCurl.lv2/libBoomCurl.so BoomCurl.lv2/manifest.ttl \
    BoomCurl install.sh LICENSE THIRD-PARTY.txt; do
    [ -f "$top/$want" ] || { echo "FAIL: the tarball has no $want"; exit 1; }
done

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail=0
bash "$here/package_notices.sh" "$top/THIRD-PARTY.txt" "$top/BoomCurl" "$top/BoomCurl.vst3/Contents/x86_64-linux/BoomCurl.so" \
    "$top/BoomCurl.lv2/libBoomCurl.so" || fail=1
snapshot() { (cd "$1" && find . | sort); } # snapshot HOME: what the home holds
# check NAME FILE...: installs into a home that holds FILE... beforehand, uninstalls, and compares.
check() {
    local name=$1 home="$work/home-$1" file
    shift
    mkdir -p "$home"
    for file in "$@"; do
        mkdir -p "$(dirname "$home/$file")"
        echo "# $file" >"$home/$file"
    done
    snapshot "$home" >"$work/before"

    # Twice: the second install replaces the first.
    HOME="$home" sh "$top/install.sh" >"$work/log" 2>&1 && HOME="$home" sh "$top/install.sh" >>"$work/log" 2>&1 ||
        { cat "$work/log"; echo "FAIL ($name): install.sh"; fail=1; return; }
    local installed=1
    diff -r "$top/BoomCurl.vst3" "$home/.vst3/BoomCurl.vst3" >/dev/null || installed=0
    diff -r "$top/BoomCurl.lv2" "$home/.lv2/BoomCurl.lv2" >/dev/null || installed=0
    cmp -s "$top/BoomCurl" "$home/.local/bin/boomcurl" && [ -x "$home/.local/bin/boomcurl" ] || installed=0
    [ $installed -eq 1 ] || { echo "FAIL ($name): the bundles and the app are not where install.sh says"; fail=1; }
    LV2_PATH="$home/.lv2" lv2ls | grep -qxF "$uri" || { echo "FAIL ($name): lv2ls does not list $uri from ~/.lv2"; fail=1; }

    HOME="$home" sh "$top/install.sh" --uninstall >"$work/log" 2>&1 ||
        { cat "$work/log"; echo "FAIL ($name): install.sh --uninstall"; fail=1; return; }
    snapshot "$home" >"$work/after"
    if diff "$work/before" "$work/after" >"$work/diff"; then
        echo "ok ($name): installed twice, found by lilv, uninstalled; the home is as it was"
    else
        echo "FAIL ($name): after --uninstall the home differs from before:"
        cat "$work/diff"
        fail=1
    fi
}

check empty-home
check home-with-others .vst3/Other.vst3/Contents/x86_64-linux/Other.so .lv2/other.lv2/manifest.ttl .local/bin/other \
    .local/share/applications/other.desktop

# A failure partway (~/.local/bin is a file, so the app cannot go there after the bundles did): install.sh
# says so and names --uninstall, which then leaves the home as it was.
home="$work/home-failing"
mkdir -p "$home/.local"
echo "# not a folder" >"$home/.local/bin"
snapshot "$home" >"$work/before"
if HOME="$home" sh "$top/install.sh" >"$work/log" 2>&1; then
    echo "FAIL (failing install): install.sh succeeded with ~/.local/bin a file"
    fail=1
fi
grep -qF -- "--uninstall\" removes it" "$work/log" || { cat "$work/log"; echo "FAIL (failing install): no word of --uninstall"; fail=1; }
HOME="$home" sh "$top/install.sh" --uninstall >"$work/log" 2>&1 || { cat "$work/log"; fail=1; }
snapshot "$home" >"$work/after"
diff "$work/before" "$work/after" >"$work/diff" && echo "ok (failing install): --uninstall removed what it had installed" ||
    { echo "FAIL (failing install): after --uninstall the home differs from before:"; cat "$work/diff"; fail=1; }

# HOME empty or relative: refused, nothing made in the folder it runs in.
for bad in "" home; do
    mkdir -p "$work/cwd"
    if (cd "$work/cwd" && HOME="$bad" sh "$top/install.sh") >"$work/log" 2>&1; then
        echo "FAIL: install.sh ran with HOME=\"$bad\""
        fail=1
    fi
    [ -z "$(ls -A "$work/cwd")" ] || { echo "FAIL: install.sh with HOME=\"$bad\" made $(ls -A "$work/cwd")"; fail=1; }
    rm -rf "$work/cwd"
done
[ $fail -ne 0 ] || echo "ok: an empty and a relative HOME refused, nothing made"

# A link where the app goes: replaced by the app, the file it pointed at untouched.
home="$work/home-link"
mkdir -p "$home/.local/bin"
echo "# someone else's" >"$work/linked"
ln -s "$work/linked" "$home/.local/bin/boomcurl"
HOME="$home" sh "$top/install.sh" >"$work/log" 2>&1 || { cat "$work/log"; echo "FAIL (link): install.sh"; fail=1; }
[ "$(cat "$work/linked")" = "# someone else's" ] || { echo "FAIL (link): install.sh wrote through the link"; fail=1; }
[ ! -L "$home/.local/bin/boomcurl" ] && cmp -s "$top/BoomCurl" "$home/.local/bin/boomcurl" ||
    { echo "FAIL (link): ~/.local/bin/boomcurl is not the app"; fail=1; }
[ $fail -ne 0 ] || echo "ok (link): the link at ~/.local/bin/boomcurl replaced by the app, its file untouched"
exit $fail

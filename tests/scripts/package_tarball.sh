#!/usr/bin/env bash
# The Linux tarball: its install.sh into a temporary HOME puts the VST3, the LV2 and the Standalone where
# hosts and the shell look (the LV2 found there by lilv), also when run again over its own install, and
# --uninstall leaves the home as it was: empty, or with the other plug-ins and programs it held before.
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
    BoomCurl install.sh LICENSE; do
    [ -f "$top/$want" ] || { echo "FAIL: the tarball has no $want"; exit 1; }
done

fail=0
# check NAME FILE...: installs into a home that holds FILE... beforehand, uninstalls, and compares.
check() {
    local name=$1 home="$work/home-$1" file
    shift
    mkdir -p "$home"
    for file in "$@"; do
        mkdir -p "$(dirname "$home/$file")"
        echo "# $file" >"$home/$file"
    done
    (cd "$home" && find . | sort) >"$work/before"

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
    (cd "$home" && find . | sort) >"$work/after"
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
exit $fail

#!/bin/sh
# Installs BoomCurl for the current user from this folder: the VST3 into ~/.vst3, the LV2 into ~/.lv2 and
# the Standalone app as ~/.local/bin/boomcurl, where hosts and the shell look. Every file and folder it
# makes is added to ~/.local/share/boomcurl/installed as it is made, and
#   ./install.sh --uninstall
# removes exactly those again (a folder only once it is empty), also after an install that failed
# partway. Installing over an earlier install replaces it.
set -eu
case "${HOME:-}" in
/*) ;;
*)
    echo "install.sh: HOME is empty or not an absolute path (\"${HOME:-}\"); nothing installed" >&2
    exit 1
    ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
list="$HOME/.local/share/boomcurl/installed"

uninstall() {
    [ -f "$list" ] || { echo "BoomCurl is not installed here (no $list)"; return 0; }
    entries=$(cat "$list")
    # Files first, then the list, then the folders, deepest first.
    printf '%s\n' "$entries" | grep '^f ' | cut -c3- | while IFS= read -r path; do rm -f "$path"; done
    rm -f "$list"
    printf '%s\n' "$entries" | grep '^d ' | cut -c3- | sort -r |
        while IFS= read -r path; do rmdir "$path" 2>/dev/null || true; done
    echo "BoomCurl removed"
}

# mkdirs DIR: makes DIR and the folders above it that are missing, listing each one made.
mkdirs() {
    [ -d "$1" ] && return 0
    mkdirs "$(dirname "$1")"
    mkdir "$1"
    echo "d $1" >>"$list"
}

# copy SOURCE TARGET: copies a file or a whole folder, listing what it makes. A link in the target's
# place is replaced, not written through.
copy() {
    [ ! -L "$2" ] || rm -f "$2"
    if [ -d "$1" ]; then
        mkdirs "$2"
        for entry in "$1"/*; do
            copy "$entry" "$2/$(basename "$entry")"
        done
    else
        cp "$1" "$2"
        echo "f $2" >>"$list"
    fi
}

case "${1:-}" in
--uninstall)
    uninstall
    exit 0
    ;;
"") ;;
*)
    echo "usage: $0 [--uninstall]" >&2
    exit 2
    ;;
esac

[ ! -f "$list" ] || uninstall >/dev/null
# The list's own folder first: the folders made for it are the list's first entries.
above=""
folder=$(dirname "$list")
while [ ! -d "$folder" ]; do
    above="d $folder
$above"
    folder=$(dirname "$folder")
done
mkdir -p "$(dirname "$list")"
printf '%s' "$above" >"$list"

# On the way out after a failure: what was installed, and how to remove it.
failed() {
    [ $? -ne 0 ] || return 0
    echo "install.sh: the install failed partway. What it had installed (listed in $list):" >&2
    cut -c3- "$list" >&2
    echo "\"$0 --uninstall\" removes it." >&2
}
trap failed EXIT
mkdirs "$HOME/.vst3"
copy "$here/BoomCurl.vst3" "$HOME/.vst3/BoomCurl.vst3"
mkdirs "$HOME/.lv2"
copy "$here/BoomCurl.lv2" "$HOME/.lv2/BoomCurl.lv2"
mkdirs "$HOME/.local/bin"
copy "$here/BoomCurl" "$HOME/.local/bin/boomcurl"
chmod 755 "$HOME/.local/bin/boomcurl"
echo "BoomCurl installed: $HOME/.vst3/BoomCurl.vst3, $HOME/.lv2/BoomCurl.lv2, $HOME/.local/bin/boomcurl"
case ":$PATH:" in
*":$HOME/.local/bin:"*) ;;
*) echo "($HOME/.local/bin is not on PATH; start the app as $HOME/.local/bin/boomcurl)" ;;
esac

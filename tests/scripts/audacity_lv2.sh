#!/usr/bin/env bash
# Audacity, started on the X display with a fresh home, scans the built LV2 (each plug-in is checked by
# instantiating it in a child process of its own) and records it in its plug-in registry: it must be
# there as a valid, enabled effect. Audacity is ended as soon as the registry holds the plug-in's entry.
#   audacity_lv2.sh <LV2 bundle> <LV2 URI>
set -uo pipefail
bundle="$1"
uri="$2"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display"; exit 1; }

work=$(mktemp -d)
audacity_pid=
cleanup() {
    [ -n "$audacity_pid" ] && kill "$audacity_pid" 2>/dev/null && wait "$audacity_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache"
export LV2_PATH
LV2_PATH=$(dirname "$(realpath "$bundle")")
config="$XDG_CONFIG_HOME/audacity"
mkdir -p "$config" "$work/tmp"
# Preferences of this version (older ones are reset), no welcome screen, and its own temporary folder
# (unsaved projects of other runs there would bring up the crash recovery first).
cat >"$config/audacity.cfg" <<CFG
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$work/tmp
CFG

timeout 180 audacity </dev/null >"$work/audacity.log" 2>&1 &
audacity_pid=$!

registry="$config/pluginregistry.cfg"
entry() {
    [ -f "$registry" ] || return 1
    # The lines of the effect section whose Path is the URI.
    awk -v uri="$uri" '/^\[/ {if (found) exit; section = $0; next}
        $0 == "Path=" uri && section ~ /^\[pluginregistry\/Effect\// {found = 1}
        found {print}' "$registry"
}
for _ in $(seq 600); do
    if entry | grep -q '^Valid='; then
        break
    fi
    kill -0 "$audacity_pid" 2>/dev/null || break
    sleep 0.2
done

record=$(entry)
if [ -z "$record" ]; then
    echo "FAIL: Audacity's registry has no effect entry for $uri:"
    grep -B1 -A10 -F "Path=$uri" "$registry" 2>/dev/null
    exit 1
fi
fail=0
for line in Valid=1 Enabled=1 Name=BoomCurl "Vendor=quillon sonic" EffectType=Process; do
    grep -qxF "$line" <<<"$record" || { echo "FAIL: expected $line in: $record"; fail=1; }
done
[ $fail -eq 0 ] && echo "ok: Audacity registers $uri as a valid effect"
exit $fail

#!/usr/bin/env bash
# A project saved in Ardour comes back with the plug-in's state as saved. Ardour reopens a project by
# selecting the factory preset it remembers, writing its controls' values, then restoring the plug-in's
# state; the plug-in must end up with the state's values, and Ardour's controls with them.
#   ardour_reopen.sh <VST3 bundle>
# Two projects, each saved with Wavefold 37 % and Squash 20 % after Ardour loaded a preset:
#  - "Original" loaded through Ardour's preset list;
#  - "Full Reset" loaded, but the project remembers "Original" as Ardour's preset (as when the user chose
#    another preset in the plug-in's own editor and Ardour's display did not follow).
set -uo pipefail
bundle="$1"
script="$(dirname "$0")/ardour_reopen.lua"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME/.vst3"
# A copy dated a minute back: Ardour takes its scanner's cache entry only if it is newer than the module,
# which a module built the same second is not.
cp -r "$(realpath "$bundle")" "$HOME/.vst3/BoomCurl.vst3"
find "$HOME/.vst3" -exec touch -h -d '1 minute ago' {} +
# The headless tool does not scan: Ardour's scanner fills the cache it reads.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/BoomCurl.vst3" \
    >"$work/scan.log" 2>&1

# The plug-in's own state inside a saved session (the VST3 chunk's "VC2!" block) and Ardour's controls.
read_session() {
    python3 - "$1" <<'PY'
import base64, re, struct, sys
text = open(sys.argv[1]).read()
chunk = base64.b64decode(re.search(r'<chunk>([^<]*)</chunk>', text).group(1))
at = chunk.find(b'VC2!')
length = struct.unpack('<I', chunk[at + 4:at + 8])[0]
xml = chunk[at + 8:at + 8 + length].decode()
values = dict(re.findall(r'<PARAM id="(\w+)" value="([^"]*)"', xml))
ports = re.findall(r'<Port id="\d+" value="([^"]*)"', text)
print("amount=%s squash=%s tone=%s safety=%s program=%s" % (values['amount'], values['squash'], values['tone'],
      values['safety'], re.search(r' program="(\d+)"', xml).group(1)))
print("controls amount=%.2f squash=%.2f" % (float(ports[0]) * 100, float(ports[2]) * 100))
PY
}

# Runs the Lua script with the given environment until it prints "saved": Ardour 7.3's headless tool now and
# then dies by a signal on its own (see ardour_session.sh), which is reported and tried again, up to three
# times; an error exit ends the attempts at once.
#   lua_run <log> <VAR=value>...
lua_run() {
    local log=$1 attempt status
    shift
    for attempt in 1 2 3; do
        env "$@" timeout 300 ardour7-lua "$script" >"$log" 2>&1 </dev/null
        status=$?
        grep -q '^saved$' "$log" && return 0
        if [ $status -lt 128 ] || [ $status -eq 124 ]; then
            return 1
        fi
        echo "attempt $attempt: ardour7-lua ended by signal $((status - 128)) before saving:"
        tail -n 3 "$log" | sed 's/^/    /'
        [ "$BOOMCURL_STEP_NOW" = create ] && rm -rf "$BOOMCURL_DIR_NOW"
    done
    return 1
}

fail=0
check() { # check <name> <preset> <remembered preset label or ""> <expected state line>
    local name=$1 preset=$2 remembered=$3 expected=$4 dir="$work/$1"
    BOOMCURL_STEP_NOW=create BOOMCURL_DIR_NOW="$dir"
    if ! lua_run "$work/$name-create.log" BOOMCURL_STEP=create BOOMCURL_SESSION="$dir" BOOMCURL_PRESET="$preset"; then
        echo "FAIL ($name): the project was not saved"; tail -n 20 "$work/$name-create.log"; fail=1; return
    fi
    if [ -n "$remembered" ]; then
        sed -i -E 's/(last-preset-uri="VST3-P:[0-9A-F]+:)[0-9]+"/\10001"/; s/last-preset-label="[^"]*"/last-preset-label="Original"/' \
            "$dir/reopen.ardour"
    fi
    grep -q 'last-preset-uri="VST3-P:[0-9A-F]*:0001"' "$dir/reopen.ardour" ||
        { echo "FAIL ($name): the project does not remember Ardour's \"Original\""; fail=1; return; }
    local before after
    before=$(read_session "$dir/reopen.ardour")
    BOOMCURL_STEP_NOW=reopen
    if ! lua_run "$work/$name-reopen.log" BOOMCURL_STEP=reopen BOOMCURL_SESSION="$dir"; then
        echo "FAIL ($name): the reopened project was not saved"; tail -n 20 "$work/$name-reopen.log"; fail=1; return
    fi
    after=$(read_session "$dir/reopen.ardour")
    echo "$name: saved $(head -n 1 <<<"$before"); reopened $(head -n 1 <<<"$after"); $(tail -n 1 <<<"$after")"
    if [ "$(head -n 1 <<<"$before")" != "$expected" ]; then
        echo "FAIL ($name): the project was saved with $(head -n 1 <<<"$before"), expected $expected"; fail=1
    fi
    if [ "$after" != "$before" ]; then
        echo "FAIL ($name): reopened as"; echo "$after"; echo "saved as"; echo "$before"; fail=1
    fi
}
check original Original "" "amount=37.0 squash=20.0 tone=8800.0 safety=1.0 program=1"
check other-program "Full Reset" Original "amount=37.0 squash=20.0 tone=16000.0 safety=0.0 program=0"
exit $fail

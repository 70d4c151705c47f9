#!/usr/bin/env bash
# Runs a Windows program of the Windows tree under Wine, in the tree's own prefix (scripts/windows.sh makes
# it fresh for every run), with nothing Wine would ask for: no Mono, no Gecko, no debug channels. The
# program's standard output loses Windows' carriage returns (ctest and GoogleTest's discovery read lines).
#   wine-run.sh PREFIX PROGRAM [ARGUMENT...]
set -uo pipefail
prefix=$(cd "$1" 2>/dev/null && pwd || echo "$1")
shift
if [ ! -f "$prefix/.boomcurl-ready" ]; then
    echo "wine-run: no Wine prefix at $prefix (scripts/windows.sh makes it)" >&2
    exit 1
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The Unix home Wine sees is the prefix's own (windows.sh made it so for wineboot too): its Recycle Bin,
# the desktop trash of the Unix side, is kept in there; the tests are told where.
export HOME="$prefix/unix-home" XDG_CONFIG_HOME="$prefix/unix-home/.config"
export XDG_DATA_HOME="$prefix/unix-home/.local/share"
export BOOMCURL_WINE_RECYCLE_BIN="Z:$XDG_DATA_HOME/Trash/files"
# The documents and application-data folders, as the prefix's registry names them (see windows.sh); a
# test's TempHome points them elsewhere.
export BOOMCURL_TEST_HOME="${BOOMCURL_TEST_HOME:-C:\\boomcurl-home}"
wine "$@" | tr -d '\r'

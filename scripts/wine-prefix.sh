#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows tree's programs (scripts/wine-run.sh runs them in it):
#   wine-prefix.sh PREFIX
# Wine links a prefix's user folders to the Unix home and writes menu entries and its Recycle Bin there, so
# the prefix gets a Unix home of its own inside it. Its documents and application-data folders are named
# through %BOOMCURL_TEST_HOME% (wine-run.sh sets it; a test's temporary home changes it).
set -euo pipefail
prefix=$1
mkdir -p "$(dirname "$prefix")"
prefix="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$prefix" ] && { wineserver -k 2>/dev/null || true; }
rm -rf "$prefix"
export HOME="$prefix/unix-home" XDG_CONFIG_HOME="$prefix/unix-home/.config"
export XDG_DATA_HOME="$prefix/unix-home/.local/share"
mkdir -p "$HOME"
wine wineboot --init >/dev/null 2>&1
folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
wine reg add "$folders" /v Personal /t REG_EXPAND_SZ /d '%BOOMCURL_TEST_HOME%\Documents' /f >/dev/null
wine reg add "$folders" /v AppData /t REG_EXPAND_SZ /d '%BOOMCURL_TEST_HOME%\AppData' /f >/dev/null
# A program that crashes ends with a backtrace instead of waiting at Wine's crash dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
wine wineboot --shutdown >/dev/null 2>&1 || true
mkdir -p "$prefix/drive_c/boomcurl-home/Documents" "$prefix/drive_c/boomcurl-home/AppData"
touch "$prefix/.boomcurl-ready"

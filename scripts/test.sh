#!/usr/bin/env bash
# Installs what is needed and runs the whole test suite through ctest, in three build trees:
#   build/          the product as shipped (Release): every test, the real hosts, the soak
#   build-address/  clang with AddressSanitizer + UndefinedBehaviorSanitizer: the suite again, and each
#                   libFuzzer target for FUZZ_SECONDS (default 60)
#   build-thread/   ThreadSanitizer: the tests where more than one thread meets
#   build-windows/  Windows x64, cross-built with MinGW-w64: the suites that hold for Windows, under Wine
#   dist/           the release files made from build/ and build-windows/, each installed and removed again
#                   (the Debian package for real, so this stage comes last)
# BOOMCURL_QUICK=1 runs the first tree only; BOOMCURL_PACKAGES=0 leaves out the packages stage. Every stage
# runs even when an earlier one fails; the exit status is non-zero if any failed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "${BOOMCURL_QUICK:-0}" != 1 ]; then
    bash "$ROOT/scripts/setup.sh" --windows --packages
else
    bash "$ROOT/scripts/setup.sh"
fi
ensure_display # one X server for every stage's editor windows
# An installed package (a user's, or one a killed run left) puts a copy in /usr/lib/vst3 and /usr/lib/lv2
# where the real hosts look; the tests name the build tree's copies, the packages stage refuses to run
# over it, and it is not removed here.
if dpkg-query -W -f='${Status}' boomcurl 2>/dev/null | grep -q installed; then
    echo "WARNING: the package boomcurl $(dpkg-query -W -f='${Version}' boomcurl) is installed: hosts may see its" \
        "copies in /usr/lib/vst3 and /usr/lib/lv2, and the packages stage will fail; 'dpkg --purge boomcurl' removes it"
fi

status=0
# Each stage is a script of its own, run as a separate bash process under common.sh's `set -euo pipefail`:
# the first command that fails ends that stage, which then reports FAILED, and the next stage still runs.
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "==== $name"
    if bash "$@"; then
        echo "==== $name: passed in $((SECONDS - start)) s"
    else
        echo "==== $name: FAILED after $((SECONDS - start)) s"
        status=1
    fi
}

stage "release build and tests" "$ROOT/scripts/release.sh"
if [ "${BOOMCURL_QUICK:-0}" != 1 ]; then
    stage "AddressSanitizer + UndefinedBehaviorSanitizer, fuzzers" "$ROOT/scripts/sanitize.sh" address
    stage "ThreadSanitizer" "$ROOT/scripts/sanitize.sh" thread
    stage "Windows x64 (MinGW-w64, under Wine)" "$ROOT/scripts/windows.sh"
    if [ "${BOOMCURL_PACKAGES:-1}" != 0 ]; then
        stage "packages: Windows installer and zip, Debian package, tarball" "$ROOT/scripts/packages-test.sh"
    fi
fi
echo "==== all stages: $SECONDS s"
exit $status

#!/usr/bin/env bash
# The packages stage, the test command's last: makes the release files (scripts/package.sh, reusing the
# Release and Windows trees the stages before built) and tests each of them: the Linux tarball's
# install.sh, the Windows installer under Wine, and the Debian package with lintian and installed for real
# (last of all: while it is installed, every host on the machine sees it). Every test runs even when one
# before failed; the stage fails if any did. The Debian package's install needs root; without it that
# part reports "skipped" and does not fail the stage.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh" --windows --packages
bash "$ROOT/scripts/package.sh"
version=$(cat "$BUILD/boomcurl-version.txt")
dist="${BOOMCURL_DIST_DIR:-$ROOT/dist}"
ensure_display

status=0
check() {
    local name=$1 result=0
    shift
    echo "---- $name"
    bash "$@" || result=$?
    case $result in
    0) echo "---- $name: passed" ;;
    77) echo "---- $name: skipped" ;;
    *)
        echo "---- $name: FAILED"
        status=1
        ;;
    esac
}
check "Windows zip" "$ROOT/tests/scripts/package_zip.sh" "$dist/BoomCurl-$version-win64.zip"
check "tarball" "$ROOT/tests/scripts/package_tarball.sh" "$dist/BoomCurl-$version-linux-x86_64.tar.gz"
check "Windows installer" "$ROOT/tests/scripts/package_windows_installer.sh" \
    "$dist/BoomCurl-$version-win64-setup.exe" "$WINDOWS_BUILD"
check "Debian package" "$ROOT/tests/scripts/package_deb.sh" "$dist/boomcurl_${version}-1_amd64.deb"
exit $status

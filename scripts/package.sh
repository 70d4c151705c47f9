#!/usr/bin/env bash
# Writes the release files into dist/, named with the version CMake's project gives
# (build/boomcurl-version.txt):
#   BoomCurl-<version>-win64-setup.exe     the Windows installer (NSIS)
#   BoomCurl-<version>-win64.zip           the Windows VST3 bundle and Standalone, to copy by hand
#   boomcurl_<version>-1_amd64.deb         the Debian package
#   BoomCurl-<version>-linux-x86_64.tar.gz the Linux bundles with install.sh, for other distributions
# from the Release tree (build/) and the Windows tree (build-windows/). A tree that is there is reused (and
# brought up to date); one that is missing is configured and built as the test command's stages do. The
# packaging data is in packaging/. BOOMCURL_DIST_DIR names another folder for the files than dist/. The first command that fails ends the script (common.sh).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# build TREE TARGET...: brings the targets up to date, the build's output in TREE.package.log.
build() {
    local tree=$1
    shift
    cmake --build "$tree" -j "$JOBS" --target "$@" >"$tree.package.log" 2>&1 || { cat "$tree.package.log"; exit 1; }
}
bash "$ROOT/scripts/setup.sh" --windows --packages
[ -f "$BUILD/build.ninja" ] || configure -DBOOMCURL_TESTS=ON -DBOOMCURL_BENCH=OFF
build "$BUILD" BoomCurl_VST3 BoomCurl_LV2 BoomCurl_Standalone boomcurl-render
[ -f "$WINDOWS_BUILD/build.ninja" ] || configure_windows
build "$WINDOWS_BUILD" BoomCurl_VST3 BoomCurl_Standalone

version=$(cat "$BUILD/boomcurl-version.txt")
[ "$(cat "$WINDOWS_BUILD/boomcurl-version.txt")" = "$version" ] ||
    { echo "package: the Windows tree was configured for another version"; exit 1; }
linux="$BUILD/BoomCurl_artefacts/Release"
windows="$WINDOWS_BUILD/BoomCurl_artefacts/Release"
packaging="$ROOT/packaging"
dist="${BOOMCURL_DIST_DIR:-$ROOT/dist}"
# The dates inside the packages are the last commit's time, not the packaging run's.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dist"
# The release files of earlier runs go, and nothing else (BOOMCURL_DIST_DIR may name a folder of the user's).
rm -f "$dist"/BoomCurl-*-win64-setup.exe "$dist"/BoomCurl-*-win64.zip "$dist"/boomcurl_*_amd64.deb \
    "$dist"/BoomCurl-*-linux-x86_64.tar.gz

# No dates in the PNGs; archives in name order, with the commit's time and root as owner.
png() { convert "$1" -resize "$2x$2" -strip -define png:exclude-chunks=date,time "$3"; } # png IN SIZE OUT
tar_gz() { # tar_gz ARCHIVE FOLDER NAME
    tar -C "$2" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner -cf - "$3" |
        gzip -9n >"$1"
}
stamp() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# notices OUT [LIBRARIES]: the third-party notices: the Debian package's copyright file (the framework, the
# SDKs and the fonts every binary holds), then for each library LIBRARIES names (packaging/windows/
# static-libraries.txt: the Windows binaries link them statically) its Debian package's copyright file.
notices() {
    {
        echo "BoomCurl $version: the work of others in its binaries, with their notices and licences."
        echo "BoomCurl itself is under the GNU General Public License, version 3 (LICENSE)."
        echo
        echo "==== In every binary: the framework, the VST3 SDK, the LV2 libraries, the Inter fonts"
        echo
        cat "$packaging/debian/copyright"
        [ $# -lt 2 ] || grep -v '^#' "$2" | while read -r library package; do
            echo
            echo "==== $library, linked into the Windows binaries (from Debian's $package, its copyright file)"
            echo
            cat "/usr/share/doc/$package/copyright"
        done
    } >"$1"
}

# Linux binaries without their symbols and the compiler's notes, as Debian ships them.
strip_program() { strip --remove-section=.comment --remove-section=.note "$1"; }
strip_library() { strip --strip-unneeded --remove-section=.comment --remove-section=.note "$1"; }
# copy_linux_bundles VST3_FOLDER LV2_FOLDER: the stripped VST3 and LV2 bundles into the two folders.
copy_linux_bundles() {
    cp -r "$linux/VST3/BoomCurl.vst3" "$1/"
    cp -r "$linux/LV2/BoomCurl.lv2" "$2/"
    find "$1/BoomCurl.vst3" "$2/BoomCurl.lv2" -name '*.so' -print0 |
        while IFS= read -r -d '' so; do strip_library "$so"; chmod 644 "$so"; done
}

# ---- The icon: the product's disc, at the sizes the desktops ask for and as a Windows icon ------------
art="$ROOT/resources/art/disc.png"
icon_sizes=(16 22 24 32 48 64 128 256)
mkdir -p "$work/icons"
for size in "${icon_sizes[@]}"; do
    png "$art" "$size" "$work/icons/$size.png"
done
convert "$work/icons/16.png" "$work/icons/24.png" "$work/icons/32.png" "$work/icons/48.png" \
    "$work/icons/64.png" "$work/icons/256.png" "$work/icons/BoomCurl.ico"

# ---- Windows: the zip and the installer ------------------------------------------------------------
stage="$work/BoomCurl-$version-win64"
mkdir -p "$stage"
cp -r "$windows/VST3/BoomCurl.vst3" "$windows/Standalone/BoomCurl.exe" "$stage/"
x86_64-w64-mingw32-strip "$stage/BoomCurl.exe" # the module is linked stripped; the app is not
sed 's/$/\r/' "$ROOT/LICENSE" >"$stage/LICENSE.txt"
notices "$work/notices" "$packaging/windows/static-libraries.txt"
sed 's/$/\r/' "$work/notices" >"$stage/THIRD-PARTY.txt"
stamp "$stage"
(cd "$work" && find "BoomCurl-$version-win64" | LC_ALL=C sort | zip -q -X -9 "$dist/BoomCurl-$version-win64.zip" -@)

cp "$work/icons/BoomCurl.ico" "$stage/"
size_kb=$(du -sk "$stage/BoomCurl.vst3" "$stage/BoomCurl.exe" | awk '{ n += $1 } END { print n }')
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DSIZE_KB="$size_kb" \
    -DOUTFILE="$dist/BoomCurl-$version-win64-setup.exe" "$packaging/windows/BoomCurl.nsi"

# ---- The tarball for any Linux -----------------------------------------------------------------------
name="BoomCurl-$version-linux-x86_64"
mkdir -p "$work/$name"
copy_linux_bundles "$work/$name" "$work/$name"
cp "$linux/Standalone/BoomCurl" "$work/$name/BoomCurl"
strip_program "$work/$name/BoomCurl"
cp "$packaging/linux/install.sh" "$ROOT/LICENSE" "$work/$name/"
notices "$work/$name/THIRD-PARTY.txt" # the Linux binaries link the system's libraries
chmod -R u=rwX,go=rX "$work/$name"
tar_gz "$dist/$name.tar.gz" "$work" "$name"

# ---- The Debian package ------------------------------------------------------------------------------
deb="$work/deb"
tree="$deb/root"
mkdir -p "$tree/usr/lib/vst3" "$tree/usr/lib/lv2" "$tree/usr/bin" "$tree/usr/share/man/man1" \
    "$tree/usr/share/applications" "$tree/usr/share/doc/boomcurl" "$deb/debian"
copy_linux_bundles "$tree/usr/lib/vst3" "$tree/usr/lib/lv2"
cp "$linux/Standalone/BoomCurl" "$tree/usr/bin/boomcurl"
cp "$BUILD/tools/boomcurl-render" "$tree/usr/bin/boomcurl-render"
for program in "$tree/usr/bin/"*; do strip_program "$program"; done
for page in boomcurl boomcurl-render; do
    gzip -9n <"$packaging/linux/$page.1" >"$tree/usr/share/man/man1/$page.1.gz"
done
cp "$packaging/linux/boomcurl.desktop" "$tree/usr/share/applications/"
for size in "${icon_sizes[@]}"; do
    mkdir -p "$tree/usr/share/icons/hicolor/${size}x${size}/apps"
    cp "$work/icons/$size.png" "$tree/usr/share/icons/hicolor/${size}x${size}/apps/boomcurl.png"
done
cp "$packaging/debian/copyright" "$tree/usr/share/doc/boomcurl/"
# The changelog: one entry for this release.
cat >"$deb/debian/changelog" <<EOF
boomcurl ($version-1) unstable; urgency=medium

  * BoomCurl $version.

 -- $(sed -n 's/^Maintainer: //p' "$packaging/debian/control")  $(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
EOF
gzip -9n <"$deb/debian/changelog" >"$tree/usr/share/doc/boomcurl/changelog.Debian.gz"
find "$tree" -type d -exec chmod 755 {} +
find "$tree" -type f -exec chmod 644 {} +
chmod 755 "$tree/usr/bin/"*
# Depends from the shared libraries the binaries need (dpkg-shlibdeps), written into the control file with
# the installed size by dpkg-gencontrol; both read debian/ in the folder they run in.
cp "$packaging/debian/control" "$deb/debian/control"
mkdir -p "$tree/DEBIAN"
(
    cd "$deb" || exit 1
    dpkg-shlibdeps -Tdebian/substvars root/usr/bin/boomcurl root/usr/bin/boomcurl-render \
        root/usr/lib/vst3/BoomCurl.vst3/Contents/x86_64-linux/BoomCurl.so root/usr/lib/lv2/BoomCurl.lv2/libBoomCurl.so
    dpkg-gencontrol -pboomcurl -Proot -Tdebian/substvars
)
(cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$tree/DEBIAN/md5sums"
chmod 644 "$tree/DEBIAN/"*
stamp "$tree"
dpkg-deb --root-owner-group -Zxz --build "$tree" "$dist/boomcurl_$version-1_amd64.deb" >/dev/null

ls -l "$dist"

#!/usr/bin/env bash
# Prepares the libraries the Windows build links, cross-built with MinGW-w64 as static libraries:
#   zlib           Debian's libz-mingw-w64-dev (installed by setup.sh; nothing to build)
#   libpng 1.6     Debian's source package libpng1.6
#   libjpeg-turbo  Debian's source package libjpeg-turbo (its SIMD code needs nasm)
#   FFTW 3.3.10    Debian's source package fftw3, single precision, with its SSE2/AVX/AVX2 codelets
#   libFLAC        Debian's source package flac (for the renderer's FLAC files; without Ogg)
#   libebur128     Debian's source package libebur128 (the renderer's loudness figures)
#   benchmark      Debian's source package of Google Benchmark (the engine's benchmarks, scripts/bench.sh)
# The source packages come from Debian's archive through apt, with a private list of deb-src entries copied
# from the system's own sources (the system's configuration is left as it is), and Debian's patches applied.
# Each library is built once per source version and kept in the cache folder; a run that finds every one
# there builds nothing. Prints the folder to pass to the build as BOOMCURL_WINDOWS_DEPS.
#
# Usage: windows-deps.sh [JOBS]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${1:-$(nproc)}
CACHE="${BOOMCURL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/boomcurl/windows}"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
HOST=x86_64-w64-mingw32
PACKAGES=(libpng1.6 libjpeg-turbo fftw3 flac libebur128 benchmark)

# One run at a time uses the cache (runs from other checkouts share it).
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9

APT="$CACHE/apt"
apt_private() {
    apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$APT/sources" \
        -o Dir::State::Lists="$APT/lists" -o Dir::State::Status="$APT/status" -o Dir::Cache="$APT/cache" \
        -o APT::Sandbox::User=root -o Debug::NoLocking=1 "$@"
}

# The source lists: every one of the system's own sources (sources.list, sources.list.d/*.list and
# *.sources; no cdrom: entries) with their types turned into deb-src; read again when they change, are
# missing or were last fetched a day ago (apt dates the list files by the archive's Last-Modified, so a
# stamp of its own tells when).
refresh_lists() {
    mkdir -p "$APT/sources" "$APT/lists/partial" "$APT/cache/archives/partial"
    touch "$APT/status"
    local lines stanzas f
    lines=$(for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        if [ -f "$f" ]; then awk '$1 == "deb" && $0 !~ /cdrom:/ { $1 = "deb-src"; print }' "$f"; fi
    done)
    stanzas=$(for f in /etc/apt/sources.list.d/*.sources; do
        if [ -f "$f" ]; then cat "$f" && echo; fi
    done | awk 'BEGIN { RS = ""; ORS = "\n\n" } !/URIs:[^\n]*cdrom:/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }')
    if [ -z "$lines" ] && [ -z "$stanzas" ]; then
        echo "windows-deps: no apt sources in /etc/apt" >&2
        exit 1
    fi
    if [ "$lines" != "$(cat "$APT/sources/debian-src.list" 2>/dev/null)" ] ||
        [ "$stanzas" != "$(cat "$APT/sources/debian-src.sources" 2>/dev/null)" ] ||
        [ -z "$(find "$APT" -maxdepth 1 -name .updated -mtime -1)" ]; then
        rm -f "$APT/sources/"* "$APT/.updated"
        [ -z "$lines" ] || echo "$lines" >"$APT/sources/debian-src.list"
        [ -z "$stanzas" ] || echo "$stanzas" >"$APT/sources/debian-src.sources"
        apt_private update >/dev/null
        touch "$APT/.updated"
    fi
}

# The version apt would fetch for a source package.
source_version() {
    apt_private source --print-uris "$1" 2>/dev/null | sed -nE "s/^'[^']*' ${1}_([^ ]*)\\.dsc .*/\\1/p" | head -1
}

# Unpacks a source package (Debian's patches applied) into a fresh folder and prints its path.
unpack() {
    local name=$1 version=$2 work
    work=$(mktemp -d "$CACHE/work.XXXXXX")
    # (apt finds no source package by name and version when the name is not also a binary package's.)
    (cd "$work" && apt_private source --download-only "$name" >/dev/null &&
        dpkg-source --no-check -x "${name}_$version.dsc" src >/dev/null) >&2
    [ -d "$work/src" ] || { echo "windows-deps: could not fetch $name $version" >&2; return 1; }
    echo "$work/src"
}

build_libpng1.6() {
    local src=$1 prefix=$2
    cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_INCLUDE_DIR=/usr/$HOST/include -DZLIB_LIBRARY=/usr/$HOST/lib/libz.a
    cmake --build "$src/build" -j "$JOBS"
    cmake --install "$src/build"
}

build_libjpeg-turbo() {
    local src=$1 prefix=$2
    cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
        -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
    cmake --build "$src/build" -j "$JOBS"
    cmake --install "$src/build"
    # The framework's JPEG loader includes jpeglib.h with JPEG_INTERNALS, which wants jpegint.h beside it.
    cp "$src/jpegint.h" "$prefix/include/"
    # jconfig.h leaves out its own typedef of boolean when windows.h (included first, outside the
    # framework's namespace) has declared one; the framework includes jpeglib.h inside its namespace,
    # where the type must be declared too.
    sed -i -E '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#(ifndef __RPCNDR_H__|endif)/d}' "$prefix/include/jconfig.h"
    grep -q 'typedef unsigned char boolean;' "$prefix/include/jconfig.h"
}

build_fftw3() {
    local src=$1 prefix=$2
    # Debian's own SIMD set for single precision (SSE and AVX, as its libfftw3f for Linux is built): the same
    # codelets round alike, and the Windows module sounds as the Linux one (with the AVX2 codelets, which
    # use FMA, the folder turns the FFTs' last-bit differences into audible clicks). A generic tuning: the
    # build machine's processor says nothing of the user's. --with-our-malloc: MinGW has no
    # posix_memalign/memalign, and FFTW's own aligned allocator is what it then uses. The threads code goes
    # into the one library for fftwf_make_planner_thread_safe (the planner's lock).
    (cd "$src" && CFLAGS="-O3 -mtune=generic" ./configure --host=$HOST --prefix="$prefix" --enable-float \
        --enable-sse --enable-avx --disable-fortran --enable-static --disable-shared \
        --with-our-malloc --enable-threads --with-combined-threads --disable-doc >/dev/null &&
        make -j "$JOBS" >/dev/null && make install >/dev/null)
}

build_libebur128() {
    local src=$1 prefix=$2
    cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DENABLE_TESTS=OFF
    cmake --build "$src/build" -j "$JOBS"
    cmake --install "$src/build"
}

build_benchmark() {
    local src=$1 prefix=$2
    cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBENCHMARK_ENABLE_TESTING=OFF \
        -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON \
        -DGIT_VERSION="$(cd "$src" && dpkg-parsechangelog -S Version | sed -E 's/-[^-]*$//')" \
        -DHAVE_STD_REGEX=1 -DHAVE_STEADY_CLOCK=1
    cmake --build "$src/build" -j "$JOBS"
    cmake --install "$src/build"
}

# A library is built again when its build steps or the toolchain file change.
recipe() {
    { declare -f "build_$1"; cat "$TOOLCHAIN"; } | sha1sum | cut -c1-8
}

build_flac() {
    local src=$1 prefix=$2
    # MinGW's stack protector and fortified string functions need a library of their own (libssp).
    cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
        -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF \
        -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
    cmake --build "$src/build" -j "$JOBS"
    cmake --install "$src/build"
}

mkdir -p "$CACHE"
refresh_lists
stamp=""
for name in "${PACKAGES[@]}"; do
    version=$(source_version "$name")
    [ -n "$version" ] || { echo "windows-deps: no source package $name" >&2; exit 1; }
    prefix="$CACHE/$name-$version-$(recipe "$name")"
    stamp+="$(basename "$prefix") "
    if [ -f "$prefix/.built" ]; then
        continue
    fi
    echo "windows-deps: building $name $version" >&2
    rm -rf "$prefix"
    src=$(unpack "$name" "$version") || exit 1
    "build_$name" "$src" "$prefix" >"$src.log" 2>&1 || { cat "$src.log" >&2; exit 1; }
    touch "$prefix/.built"
    rm -rf "$(dirname "$src")"
done

# One folder that holds the installed libraries of exactly these versions, as links into the cache.
zversion=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
stamp+="libz-mingw-w64-dev-$zversion"
deps="$CACHE/deps-$(echo "$stamp" | sha1sum | cut -c1-12)"
if [ ! -f "$deps/.complete" ]; then
    rm -rf "$deps"
    mkdir -p "$deps/include" "$deps/lib"
    for name in "${PACKAGES[@]}"; do
        prefix="$CACHE/$name-$(source_version "$name")-$(recipe "$name")"
        cp -a "$prefix/include/." "$deps/include/"
        cp -a "$prefix/lib/"*.a "$deps/lib/"
    done
    # zlib as the static library alone: beside the import library the linker would take the DLL's.
    cp /usr/$HOST/include/zlib.h /usr/$HOST/include/zconf.h "$deps/include/"
    cp /usr/$HOST/lib/libz.a "$deps/lib/"
    echo "$stamp" >"$deps/.complete"
fi
# The builds in use are marked as used now; builds of other versions, steps or sets, and what a run that
# failed left, go once nobody has used them for a week (another checkout may still want them).
for name in $stamp "$(basename "$deps")"; do
    [ ! -d "$CACHE/$name" ] || touch "$CACHE/$name"
done
find "$CACHE" -mindepth 1 -maxdepth 1 -type d ! -name apt -mtime +7 -exec rm -rf {} +
echo "$deps"

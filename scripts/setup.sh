#!/usr/bin/env bash
# Installs every Debian package the build, the tools and the tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  juce-modules-source
  libflac-dev libvorbis-dev libogg-dev
  libfftw3-dev libebur128-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-inter
  xvfb xauth x11-utils libxtst-dev
  lilv-utils
  ardour
  audacity
  clang-14 libclang-rt-14-dev
  python3-numpy python3-scipy python3-matplotlib
)
# The Windows stage (scripts/windows.sh): MinGW-w64 and its zlib, nasm for libjpeg-turbo's SIMD code,
# dpkg-dev to unpack Debian's source packages, Wine to run what it builds.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  nasm dpkg-dev
  wine wine64
)
# What scripts/package.sh makes the release files with: NSIS's makensis for the Windows installer, zip,
# dpkg-dev's dpkg-shlibdeps and dpkg-gencontrol for the Debian package and lintian to check it, ImageMagick
# for the icons.
PACKAGE_PACKAGES=(
  nsis zip dpkg-dev lintian imagemagick
)
# Callers may ask for more; --windows asks for the Windows stage's packages, --packages for package.sh's.
for arg in "$@"; do
  if [ "$arg" = --windows ]; then
    PACKAGES+=("${WINDOWS_PACKAGES[@]}")
  elif [ "$arg" = --packages ]; then
    PACKAGES+=("${PACKAGE_PACKAGES[@]}")
  else
    PACKAGES+=("$arg")
  fi
done

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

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
# Callers may ask for more.
PACKAGES+=("$@")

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

#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing KELD need (as root; skips what is there).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libdeflate-dev libzopfli-dev libcli11-dev libgtest-dev
  libfltk1.3-dev libx11-dev libxext-dev libxft-dev libxinerama-dev libxcursor-dev libxrender-dev libxfixes-dev
  mtools dosfstools util-linux mount debootstrap
  xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
  python3 dpkg-dev man-db groff-base lintian
  clang libclang-rt-14-dev
  libcups2-dev libcairo2-dev libfontconfig-dev
  cups cups-client cups-daemon cups-filters printer-driver-cups-pdf poppler-utils
  g++-mingw-w64-x86-64-posix wine wine64
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run this script as root, or install them with apt-get)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

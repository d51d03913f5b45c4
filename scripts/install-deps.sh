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
  # What Wine only recommends but its window and printing tests need: its own fonts and the
  # Liberation faces, the print system, and the X extensions its display driver opens at run time.
  fonts-wine fonts-liberation libcups2 libgnutls30 libdbus-1-3 libxrender1 libxcursor1 libxi6 libxrandr2
  libxcomposite1 libxinerama1 libxfixes3 libxxf86vm1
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

#!/usr/bin/env bash
# Makes (or keeps, when it is already complete) a minimal Debian 11 root in DIR from Debian's
# archive, with the development packages that the shipped keld is built against: the sysroot of
# cmake/debian11_sysroot.cmake, and the C library of the test that runs the shipped file on it.
#
#   bash scripts/debian11-root.sh DIR        (as root: debootstrap and chroot)
set -euo pipefail
root=$1
mirror=${KELD_DEBIAN_MIRROR:-http://deb.debian.org/debian}
packages=(
  libc6-dev libstdc++-10-dev zlib1g-dev libdeflate-dev
  libfltk1.3-dev libx11-dev libxext-dev libxft-dev libxinerama-dev libxcursor-dev libxrender-dev libxfixes-dev
  libcups2-dev libcairo2-dev libfontconfig-dev libzopfli-dev
)
stamp=$root/.keld-root
want="bullseye ${packages[*]}"
if [[ -f $stamp && $(cat "$stamp") == "$want" ]]; then exit 0; fi
[[ $(id -u) -eq 0 ]] || { echo "making the Debian 11 root needs root (debootstrap)" >&2; exit 1; }
# As a sysroot the root is read from outside: a link to /lib/... must lead into the root, not to
# this machine's library of the same name.
relink() {
  find "$root/usr/lib" "$root/usr/lib64" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
  done
}
# A complete root made for another package list takes the packages it lacks; nothing is made again.
if [[ -f $stamp && $(cut -d' ' -f1 "$stamp") == bullseye ]]; then
  { chroot "$root" apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get install -y -qq --no-install-recommends \
      -o Dpkg::Options::=--force-unsafe-io "${packages[@]}"; } </dev/null >>"$root.log" 2>&1 ||
    { tail -20 "$root.log" >&2; exit 1; }
  chroot "$root" apt-get clean
  relink
  echo "$want" >"$stamp"
  exit 0
fi
if ! command -v debootstrap >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap </dev/null
fi
# A root left half-made by an interrupted run, or made for another package list, is made again from
# the start; a folder that this script did not make is never removed.
if [[ -e $root ]]; then
  [[ -e $root/.keld-root-making || -f $stamp ]] ||
    { echo "$root exists and is not a root that this script made: not replacing it" >&2; exit 1; }
  rm -rf "$root"
fi
mkdir -p "$root"
touch "$root/.keld-root-making"
debootstrap --variant=minbase bullseye "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log" >&2; exit 1; }
# dpkg need not flush every file it unpacks: an interrupted run starts the root again anyway.
DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get install -y -qq --no-install-recommends \
  -o Dpkg::Options::=--force-unsafe-io "${packages[@]}" \
  </dev/null >>"$root.log" 2>&1 || { tail -20 "$root.log" >&2; exit 1; }
chroot "$root" apt-get clean
relink
rm "$root/.keld-root-making"
echo "$want" >"$stamp"

#!/usr/bin/env bash
# keld.exe's icons are made from the window's XPM icons by scripts/xpm_to_ico.py: the committed
# .ico files must be what the script makes of the XPMs as they stand now, and what it makes must be
# a 32 x 32 icon with the XPM's pixels (ImageMagick reads it back).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 100 116; do
  python3 "$root/scripts/xpm_to_ico.py" "$root/platform/hosts/icons/icon$n.xpm" "$work/icon$n.ico"
  cmp -s "$work/icon$n.ico" "$root/platform/hosts/win32/icon$n.ico" ||
    { echo "FAIL: platform/hosts/win32/icon$n.ico is not made from platform/hosts/icons/icon$n.xpm (run scripts/xpm_to_ico.py)" >&2; exit 1; }
  convert "$root/platform/hosts/icons/icon$n.xpm" -background black -alpha remove "$work/xpm.rgb"
  convert "$work/icon$n.ico" -background black -alpha remove "$work/ico.rgb"
  cmp -s "$work/xpm.rgb" "$work/ico.rgb" || { echo "FAIL: icon$n.ico's pixels differ from icon$n.xpm's" >&2; exit 1; }
  [[ "$(identify -format '%wx%h' "$work/icon$n.ico")" == 32x32 ]] || { echo "FAIL: icon$n.ico is not 32 x 32" >&2; exit 1; }
done

#!/usr/bin/env bash
# The main job on the built-in sample: a FAT diskette image with the sample texts is packed into a
# self-restoring file, which is then restored into an image file through the console host and
# compared with the original byte for byte. The files stay in the folder it names at the end.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/install-deps.sh"
bash "$repo/scripts/build.sh" >/dev/null
work=$(mktemp -d /tmp/keld-demo.XXXXXX)
cd "$work"

mkfs.fat -C -n KELDSAMPLE disk.img 1440 >/dev/null
mcopy -i disk.img "$repo/samples/readme.txt" ::README.TXT
"$repo/build/keldpack" pack disk.img -o disk.keld \
  --label "$repo/samples/label.txt" --message "$repo/samples/message.txt" --technical "$repo/samples/technical.txt"
"$repo/build/keldpack" info disk.keld
echo
echo "\$ ./disk.keld /D=restored.img /Q"
KELD_UI=console ./disk.keld /D=restored.img /Q </dev/null
cmp disk.img restored.img
echo
echo "restored.img is byte for byte the packed disk.img"
echo "The demo's files (disk.img, disk.keld, restored.img) are in $work"

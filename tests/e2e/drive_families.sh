#!/usr/bin/env bash
# The same self-restoring file through both families (NT, and 9x through the emulated VWIN32 device)
# onto media that do not simply match the image: virtual floppies of other sizes, larger media, loop
# devices (made here and detached at the end), a write-protected diskette, an empty drive, images
# smaller than a track, and a virtual floppy on a full file system. For each case, each family must
# end with the expected status and closing message and leave the medium as expected (untouched when
# refused; holding the image at every offset the image covers when written, the rest as it was), and
# both families must leave the same bytes.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"

loops=() mounted=()
cleanup() {
  local d
  for d in "${loops[@]}"; do losetup -d "$d" 2>/dev/null || true; done
  for d in "${mounted[@]}"; do umount "$d" 2>/dev/null || true; done
  remove_work
}
trap cleanup EXIT

# The images and their self-restoring files.
pack_sample 200000                                  # disk.img, disk.keld: 1.44 MB
mkfs.fat -C d720.img 720 >/dev/null
mcopy -i d720.img noise.bin ::NOISE.BIN
mkfs.fat -C d2880.img 2880 >/dev/null
mkfs.fat -C large.img 8192 >/dev/null               # above 7,000,000 bytes: a larger medium's image
mcopy -i large.img noise.bin ::NOISE.BIN
# Images smaller than one track: a FAT boot sector of 1 and of 3 sectors (18 per track, 2 heads).
for sectors in 1 3; do
  python3 - "$sectors" > small$sectors.img <<'EOF'
import struct, sys
n = int(sys.argv[1])
boot = bytearray(512)
boot[0:3] = b'\xeb\x3c\x90'
boot[3:11] = b'KELDTEST'
struct.pack_into('<HBHBHHBHHHII', boot, 11, 512, 1, 1, 1, 16, n, 0xF0, 1, 18, 2, 0, 0)
boot[510:512] = b'\x55\xaa'
sys.stdout.buffer.write(bytes(boot) + bytes(range(256)) * 2 * (n - 1))
EOF
done
for image in d720 d2880 large small1 small3; do
  "$keldpack" pack $image.img -o $image.keld >/dev/null
done

# A medium's starting content: blank N (N zero bytes), fill N (N bytes of E5h), fat KB (a FAT
# diskette or medium of KB kilobytes), named720 (1.44 MB of 5Ah whose boot sector is a 720 KB one),
# empty (a file of no bytes), none (no file: an empty drive).
make_medium() {
  local path=$1 kind=$2 arg=${3:-}
  rm -f "$path"
  case $kind in
    blank) head -c "$arg" /dev/zero > "$path" ;;
    fill) head -c "$arg" /dev/zero | tr '\0' '\345' > "$path" ;;
    fat) mkfs.fat -C "$path" "$arg" >/dev/null ;;
    named720)
      head -c 1474560 /dev/zero | tr '\0' '\132' > "$path"
      dd if=d720.img of="$path" bs=512 count=1 conv=notrunc status=none ;;
    empty) : > "$path" ;;
    none) ;;
  esac
}

# The bytes of a medium: a file as it is, a loop device read past the page cache.
medium_bytes() {
  if [[ -b $1 ]]; then dd if="$1" iflag=direct bs=64k status=none; else cat "$1"; fi
}

# case NAME KELD WHERE KIND [ARG] LETTER STATUS MESSAGE RESULT [MODE]
# WHERE: file, loop (a loop device over the medium), full (a file on a nearly full file system).
# RESULT: image (the medium is the image), front (the image in front and the medium's size as it
# was; on a loop device or a larger medium also the rest), untouched, none (no medium before or after). MODE: ro (write-protected).
check_case() {
  local name=$1 keld=$2 where=$3 kind=$4 arg=$5 letter=$6 status=$7 message=$8 result=$9 mode=${10:-}
  local image=${keld%.keld}.img family target size_before
  # One medium for both families (mkfs.fat gives every volume a serial number of its own).
  make_medium "$work/proto" "$kind" "$arg"
  for family in nt 9x; do
    local dir=$work/$family
    [[ $where == full ]] && dir=$work/full
    mkdir -p "$dir"
    rm -f "$dir/medium"
    if [[ $kind != none ]]; then cp "$work/proto" "$dir/medium"; fi
    [[ $mode == ro ]] && chmod a-w "$dir/medium"
    target=$dir/medium
    if [[ $where == loop ]]; then
      target=$(losetup -f --show "$dir/medium")
      loops+=("$target")
    fi
    if [[ $kind != none ]]; then medium_bytes "$target" > before.$family; fi
    KELD_SYSTEM=$family KELD_DRIVES="$letter=$target" run "./$keld" "${letter,,}:" /Q /T0
    [[ $rc -eq $status ]] || fail "$name through $family: exit $rc, not $status: $(cat out.log err.log)"
    has out.log "$message"
    if [[ $status -ne 0 ]]; then lacks out.log "The operation completed with no error."; fi
    if [[ $kind == none ]]; then
      [[ ! -e $dir/medium ]] || fail "$name through $family: an empty drive got a medium"
    else
      medium_bytes "$target" > after.$family
      size_before=$(stat -c %s before.$family)
      case $result in
        image) cmp -s "$image" after.$family || fail "$name through $family: the medium is not the image" ;;
        untouched) cmp -s before.$family after.$family || fail "$name through $family: a refused medium was changed" ;;
        front)
          [[ $(stat -c %s after.$family) -eq $size_before ]] || fail "$name through $family: the medium changed its size"
          cmp -s -n "$(stat -c %s "$image")" "$image" after.$family || fail "$name through $family: the image is not in front"
          # A diskette is formatted as a whole; a loop device or a larger medium keeps the rest.
          if [[ $where == loop || $size_before -gt 2949120 ]]; then
            cmp -s -i "$(stat -c %s "$image")" before.$family after.$family ||
              fail "$name through $family: the medium past the image was changed"
          fi ;;
      esac
    fi
    if [[ $where == loop ]]; then losetup -d "$target"; unset 'loops[-1]'; fi
    chmod -R u+w "$dir"
    rm -f "$dir/medium"
  done
  if [[ $kind != none ]]; then cmp -s after.nt after.9x || fail "$name: the families left different media"; fi
  echo "ok: $name"
}

done_msg="The operation completed with no error."
too_large="Incompatible image file and diskette size"
# A loop device can't be formatted track by track: a diskette image goes on it sector for sector.
check_case "720 KB image, blank 1.44 MB loop device" d720.keld loop blank 1474560 A 0 "$done_msg" front
check_case "720 KB image, 1.44 MB loop device whose boot sector names 720 KB" d720.keld loop named720 "" A 0 "$done_msg" front
check_case "720 KB image, 1.44 MB virtual floppy whose boot sector names 720 KB" d720.keld file named720 "" A 0 "$done_msg" image
check_case "1.44 MB image, 1.44 MB loop device" disk.keld loop fill 1474560 A 0 "$done_msg" front
# Larger media keep their size and the rest of what they hold.
check_case "1.44 MB image, FAT 10 MB file as A:" disk.keld file fat 10240 A 0 "$done_msg" front
check_case "1.44 MB image, blank 10 MB file as D:" disk.keld file fill 10485760 D 0 "$done_msg" front
check_case "1.44 MB image, FAT 10 MB loop device as D:" disk.keld loop fat 10240 D 0 "$done_msg" front
# An image larger than the medium, or than its drive takes, is refused before anything is written.
check_case "8 MB image, 5 MB file" large.keld file fat 5120 A 238 "$too_large" untouched
check_case "1.44 MB image, 720 KB loop device" disk.keld loop fat 720 A 238 "$too_large" untouched
check_case "2.88 MB image, 1.44 MB virtual floppy" d2880.keld file fat 1440 A 238 "$too_large" untouched
check_case "2.88 MB image, 720 KB virtual floppy" d2880.keld file fat 720 A 238 "$too_large" untouched
check_case "2.88 MB image, unformatted virtual floppy" d2880.keld file empty "" A 238 "$too_large" untouched
# Write-protected and empty drives close as such on both families.
check_case "1.44 MB image, write-protected 720 KB diskette" disk.keld file fat 720 A 19 "Write error, diskette is write protected." untouched ro
check_case "1.44 MB image, write-protected 1.44 MB diskette" disk.keld file fill 1474560 A 19 "Write error, diskette is write protected." untouched ro
check_case "1.44 MB image, empty drive" disk.keld file none "" A 21 "The diskette is not ready." none
# Images smaller than a track.
check_case "one-sector image, 1.44 MB virtual floppy" small1.keld file fat 1440 A 0 "$done_msg" front
check_case "three-sector image, 1.44 MB virtual floppy" small3.keld file fat 1440 A 0 "$done_msg" front
check_case "one-sector image, 1.44 MB loop device" small1.keld loop fat 1440 A 0 "$done_msg" front
check_case "three-sector image, 1.44 MB loop device" small3.keld loop fat 1440 A 0 "$done_msg" front

# A virtual floppy on a file system too full for a formatted diskette: it reports itself full (39).
mkdir -p full
mount -t tmpfs -o size=4k tmpfs full
mounted+=("$work/full")
check_case "1.44 MB image, unformatted virtual floppy on a full file system" disk.keld full empty "" A 39 \
  "Write error, be sure the diskette is not write protected" untouched
umount full
mounted=()
echo "drive_families: all checks passed"

# Shared by every end-to-end script: the built programs ($1 and $2) as $keld and $keldpack, a work
# folder that is the current directory and goes at exit (remove_work), checks on files, and the
# sample self-restoring file. Sourced after `set -euo pipefail`.
keld=$(realpath "$1") keldpack=$(realpath "$2")
export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1
unset KELD_SYSTEM
work=$(mktemp -d)
remove_work() { chmod -R u+w "$work"; rm -rf "$work"; }
trap remove_work EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(cat "$1")"; }
lacks() { if grep -qF -- "$2" "$1"; then fail "$1 has '$2'"; fi; }

# CRC-32 of a file, eight upper-case hex digits, independently of the programs (gzip's trailer).
crc32_of() { gzip -c "$1" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' \n' | tr a-f A-F; }

# The sample texts: a two-line label with CR LF line ends and a one-line message to the user.
write_sample_texts() {
  printf 'Backup of the\r\nsample disk\r\n' > label.txt
  printf 'Keep it dry.\n' > message.txt
}

# pack_sample BYTES [PACK OPTIONS...]: disk.img, a 1.44 MB FAT diskette holding BYTES random bytes
# as NOISE.BIN, packed into disk.keld; $offset is where its payload starts.
pack_sample() {
  head -c "$1" /dev/urandom > noise.bin
  mkfs.fat -C disk.img 1440 >/dev/null
  mcopy -i disk.img noise.bin ::NOISE.BIN
  "$keldpack" pack disk.img -o disk.keld "${@:2}" >/dev/null
  offset=$("$keldpack" info disk.keld | awk '/^Payload offset:/ {print $3}')
}

# flip_stream_byte IN OUT: OUT is IN with one byte of its compressed stream, three quarters in,
# changed (51 bytes of header before the stream, 51 of trailer after it).
flip_stream_byte() {
  local size at byte
  cp "$1" "$2"
  size=$(stat -c %s "$1")
  at=$(( offset + 51 + (size - offset - 51 - 51) * 3 / 4 ))
  byte=$(od -An -tu1 -j "$at" -N1 "$1" | tr -d ' ')
  printf "\\x$(printf %02x $(( byte ^ 0x5A )))" | dd of="$2" bs=1 seek="$at" conv=notrunc status=none
}

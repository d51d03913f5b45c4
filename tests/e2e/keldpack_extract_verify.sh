#!/usr/bin/env bash
# keldpack without running the file: extract gives back the packed image byte for byte (with and
# without a password), verify passes a sound file and names each kind of damage, --json parses,
# and a diskette is packed from a drive (a virtual floppy named by a drive word).
set -euo pipefail
source "$(dirname "$0")/console_run.bash"
unset KELD_DRIVES

# Expects keldpack to fail with status RC and TEXT on standard error.
refused() {
  local want=$1 text=$2; shift 2
  run "$keldpack" "$@"
  [[ $rc -eq $want ]] || fail "keldpack $*: exit $rc, want $want: $(cat err.log)"
  has err.log "$text"
}
# The named fields of a JSON report, through python's own parser.
json_field() { python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(eval("d"+sys.argv[2]))' "$1" "$2"; }

head -c 200000 /dev/urandom >noise.bin
mkfs.fat -C floppy.img 1440 >/dev/null
mcopy -i floppy.img noise.bin ::
printf 'Disk 1\r\nUtilities\r\n' >label.txt
"$keldpack" pack floppy.img -o disk.keld --label label.txt >/dev/null
"$keldpack" pack floppy.img -o secret.keld --password Abc >/dev/null

# --- extract: byte for byte, texts, password, existing outputs ---------------------------------
run "$keldpack" extract disk.keld -o out.img --texts texts
[[ $rc -eq 0 ]] || fail "extract: $(cat err.log)"
cmp floppy.img out.img || fail "extracted image differs"
has out.log "matches"
[[ $(cat texts/label.txt) == $'Disk 1\nUtilities' ]] || fail "label.txt: $(od -c texts/label.txt)"
[[ -f texts/message.txt && ! -s texts/message.txt ]] || fail "empty message.txt expected"
refused 1 "exists; give --force" extract disk.keld -o out.img
refused 1 "exists; give --force" extract disk.keld -o new.img --texts texts
[[ ! -e new.img ]] || fail "a refused extract left new.img"
"$keldpack" extract disk.keld -o out.img --force >/dev/null

run "$keldpack" extract secret.keld -o secret.img --password abc
[[ $rc -eq 0 ]] || fail "extract with the password: $(cat err.log)"
cmp floppy.img secret.img || fail "protected image extracted differs"
refused 1 "wrong password" extract secret.keld -o wrong.img --password abd
refused 1 "password protected" extract secret.keld -o wrong.img
[[ ! -e wrong.img ]] || fail "a refused extract left wrong.img"

# --- verify: sound, and each kind of damage -----------------------------------------------------
run "$keldpack" verify disk.keld
[[ $rc -eq 0 ]] || fail "verify of a sound file: $(cat err.log)"
has out.log "sound"
run "$keldpack" verify secret.keld --password ABC
[[ $rc -eq 0 ]] || fail "verify with the password: $(cat err.log)"
refused 1 "without its password" verify secret.keld

"$keldpack" info --json disk.keld >info.json
python3 -m json.tool info.json >/dev/null || fail "info --json does not parse: $(cat info.json)"
offset=$(json_field info.json '["payloadOffset"]')
compressed=$(json_field info.json '["compressedBytes"]')
[[ $(json_field info.json '["geometry"]["sectorsPerTrack"]') == 18 ]] || fail "json geometry"
[[ $(json_field info.json '["storedCrc32"]') =~ ^[0-9A-F]{8}$ ]] || fail "json CRC"
[[ $(json_field info.json '["checked"]') == header ]] || fail "info claims more than it checked"
[[ $(json_field info.json '["texts"]["label"]') == $'Disk 1\nUtilities' ]] || fail "json label"
"$keldpack" info disk.keld | grep -q '^Checked: *header and texts only' || fail "info does not say what it checked"
"$keldpack" info --verify disk.keld | grep -q '^Checked: *whole image decoded' || fail "info --verify"
"$keldpack" verify --json disk.keld >verify.json
[[ $(json_field verify.json '["sound"]') == True && $(json_field verify.json '["checked"]') == image ]] ||
  fail "verify --json: $(cat verify.json)"

damage() {  # damage NAME POSITION BYTE: a copy of disk.keld with one byte changed
  cp disk.keld "$1"
  printf "\\x$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
stream=$((offset + 51))
damage flipped.keld $((stream + compressed / 2)) 00
damage crc.keld $((offset + 47)) 5a
head -c $((stream + compressed / 3)) disk.keld >cut.keld
for kind in "flipped.keld:" "crc.keld:checksum mismatch" "cut.keld:cut short"; do
  file=${kind%%:*} says=${kind#*:}
  refused 1 "$says" verify "$file"
  refused 1 "$says" extract "$file" -o damaged.img --texts damaged-texts
  [[ ! -e damaged.img && ! -e damaged-texts ]] || fail "extract of $file left output behind"
  run "$keldpack" verify --json "$file"
  python3 -m json.tool out.log >/dev/null || fail "verify --json of $file does not parse"
  [[ $(json_field out.log '["sound"]') == False ]] || fail "verify --json calls $file sound"
done

# --- pack from a drive: a virtual floppy named by a drive word ----------------------------------
export KELD_DRIVES=A=$work/floppy.img,B=$work/nothing.img,C=fixed
run "$keldpack" pack a: -o drive.keld
[[ $rc -eq 0 ]] || fail "pack a:: $(cat err.log)"
has out.log "80 cylinders, 2 heads, 18 sectors per track"
"$keldpack" extract drive.keld -o drive.img >/dev/null
cmp floppy.img drive.img || fail "the image read from the drive differs"
refused 1 "no diskette" pack b: -o x.keld
refused 1 "no removable drive" pack c: -o x.keld
refused 1 "neither a file nor a diskette drive" pack /dev/null -o x.keld
# A fixed disk of this machine, if it has one, is refused before it is read.
for dev in /sys/block/*; do
  [[ -e $dev/removable && $(cat "$dev/removable") == 0 && -b /dev/${dev##*/} && ${dev##*/} != loop* ]] || continue
  refused 1 "fixed disk" pack "/dev/${dev##*/}" -o x.keld
  break
done
[[ ! -e x.keld ]] || fail "a refused pack left x.keld"
unset KELD_DRIVES

# --- the command line ------------------------------------------------------------------------------
[[ $("$keldpack" --version) =~ ^keldpack\ [0-9]+\.[0-9]+ ]] || fail "--version"
"$keldpack" info disk.keld | grep -q "^Program version: *[0-9]" || fail "info lacks the program's version"
"$keldpack" help extract | grep -q -- --texts || fail "help extract"
refused 2 "" info
refused 2 "" frobnicate
echo "keldpack extract/verify: ok"

#!/usr/bin/env bash
# keldpack pack and info on real FAT images; refusals leave no output behind.
set -euo pipefail
source "$(dirname "$0")/setup.bash"

# Expects `keldpack info FILE` to report FIELD with VALUE.
expect_field() {
  local file=$1 field=$2 value=$3 line
  line=$("$keldpack" info "$file" | grep -m1 "^$field:") || fail "$file: no $field line"
  [[ $line =~ ^$field:\ +(.*)$ && ${BASH_REMATCH[1]} == "$value" ]] || fail "$file: '$line', want '$value'"
}

# Expects keldpack to fail with a message on standard error that contains TEXT.
expect_refusal() {
  local text=$1; shift
  local rc=0
  "$keldpack" "$@" >out.log 2>err.log || rc=$?
  [[ $rc -ne 0 ]] || fail "keldpack $* succeeded"
  grep -qF -- "$text" err.log || fail "keldpack $*: stderr '$(cat err.log)' lacks '$text'"
}

# --- a 1.44 MB diskette with files and all three texts --------------------------------------
mkfs.fat -C floppy.img 1440 >/dev/null
head -c 5000 /dev/urandom >data.bin
mcopy -i floppy.img data.bin ::
printf 'Disk 1 of 3\r\nUtilities \x82t\xE9\r\n' >label.txt   # code page 437: é, then Θ
printf 'Please read me.\n' >message.txt
printf 'Made with mkfs.fat\n' >technical.txt
"$keldpack" pack floppy.img -o disk.keld --label label.txt --message message.txt --technical technical.txt >pack.log
[[ -x disk.keld ]] || fail "disk.keld is not executable"
[[ $(stat -c %a disk.keld) == 755 ]] || fail "disk.keld mode $(stat -c %a disk.keld)"
"$keldpack" info disk.keld >info.log

expect_field disk.keld "Payload offset" "$(stat -c %s "$keld")"
expect_field disk.keld "Cylinders" 80
expect_field disk.keld "Heads" 2
expect_field disk.keld "Sectors per track" 18
expect_field disk.keld "Bytes per sector" 512
expect_field disk.keld "Total sectors" 2880
expect_field disk.keld "Media descriptor" 0xF0
expect_field disk.keld "Image size" "1474560 bytes"
expect_field disk.keld "Stored CRC-32" "$(crc32_of floppy.img)"
expect_field disk.keld "Messages" 110
expect_field disk.keld "Password protected" no
grep -qF '  Disk 1 of 3' info.log || fail "label not shown"
grep -qF '  Utilities étΘ' info.log || fail "label not converted from code page 437"
grep -qF '  Please read me.' info.log || fail "message to user not shown"
grep -qF '  Made with mkfs.fat' info.log || fail "technical data not shown"

# The file is the program, then exactly header + stream + trailer.
compressed=$("$keldpack" info disk.keld | sed -n 's/^Compressed size: *\([0-9]*\) bytes$/\1/p')
[[ $(stat -c %s disk.keld) -eq $(( $(stat -c %s "$keld") + 51 + compressed + 51 )) ]] || fail "payload size"
cmp -n "$(stat -c %s "$keld")" "$keld" disk.keld >/dev/null 2>&1 && fail "payload offset not patched into the copy"
# The header's marker and checksum record follow the geometry.
offset=$(stat -c %s "$keld")
[[ $(od -An -tx1 -j $((offset + 36)) -N 2 disk.keld | tr -d ' ') == aa55 ]] || fail "marker"
[[ $(od -An -tx1 -j $((offset + 42)) -N 5 disk.keld | tr -d ' ') == 8504000000 ]] || fail "checksum record"

# --- other formats: boot sector, table, large medium, compression levels -----------------------
mkfs.fat -C f720.img 720 >/dev/null
"$keldpack" pack f720.img -o f720.keld >/dev/null
expect_field f720.keld "Sectors per track" 9
expect_field f720.keld "Total sectors" 1440
grep -qF '(empty)' <("$keldpack" info f720.keld) || fail "empty texts not marked"

mkfs.fat -C f288.img 2880 >/dev/null
"$keldpack" pack f288.img -o f288.keld >/dev/null
expect_field f288.keld "Sectors per track" 36
expect_field f288.keld "Total sectors" 5760

head -c 1474560 /dev/zero >blank.img   # no boot sector: the built-in 1.44 MB format
"$keldpack" pack blank.img -o blank.keld >/dev/null
expect_field blank.keld "Cylinders" 80
expect_field blank.keld "Media descriptor" 0xF0

mkfs.fat -C large.img 16384 >/dev/null   # 16 MiB removable medium
spt=$(od -An -tu2 -j 24 -N 2 large.img | tr -d ' ')
heads=$(od -An -tu2 -j 26 -N 2 large.img | tr -d ' ')
"$keldpack" pack large.img -o large.keld --level 1 >/dev/null
expect_field large.keld "Total sectors" 32768
expect_field large.keld "Cylinders" $(( (32768 + spt * heads - 1) / (spt * heads) ))
expect_field large.keld "Image size" "16777216 bytes"

"$keldpack" pack floppy.img -o level0.keld --level 0 >/dev/null
[[ $(stat -c %s level0.keld) -gt $(stat -c %s disk.keld) ]] || fail "level 0 does not store"

# --- refusals ------------------------------------------------------------------------------
expect_refusal "cannot open the image" pack missing.img -o x.keld
head -c 1000000 /dev/zero >odd.img
expect_refusal "fits no diskette; the sizes are 160 KB" pack odd.img -o x.keld
head -c 4194304 /dev/zero >bigblank.img
expect_refusal "needs a valid FAT boot sector" pack bigblank.img -o x.keld
expect_refusal "cannot create" pack floppy.img -o no/such/dir/x.keld
expect_refusal "Not a directory" pack floppy.img -o floppy.img/x.keld
expect_refusal "is the image itself" pack floppy.img -o floppy.img --force
printf 'a\0b' >nul.txt
expect_refusal "NUL byte" pack floppy.img -o x.keld --label nul.txt
expect_refusal "label" pack floppy.img -o x.keld --label missing.txt
expect_refusal "no payload anchor" pack floppy.img -o x.keld --stub floppy.img
expect_refusal "already carries a payload" pack floppy.img -o x.keld --stub disk.keld
expect_refusal "the level is 0 to 12, or max" pack floppy.img -o x.keld --level 13
expect_refusal "bare keld" info "$keld"
expect_refusal "not a self-restoring image file" info floppy.img
head -c $((offset + 200)) disk.keld >cut.keld
expect_refusal "cut short" info cut.keld
[[ ! -e x.keld ]] || fail "a refused pack left x.keld"
[[ -z $(find . -name '.*.keld.*') ]] || fail "temporary files left: $(find . -name '.*.keld.*')"

# An existing output is kept whole when packing fails, and replaced whole when it succeeds.
printf 'precious' >keep.keld
expect_refusal "NUL byte" pack floppy.img -o keep.keld --label nul.txt --force
[[ $(cat keep.keld) == precious ]] || fail "a failed pack changed the existing output"
"$keldpack" pack floppy.img -o keep.keld --force >/dev/null
expect_field keep.keld "Total sectors" 2880

"$keldpack" --help | grep -q pack || fail "--help"
"$keldpack" pack --help | grep -q -- --level || fail "pack --help"
echo "keldpack pack/info: ok"

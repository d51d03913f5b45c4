#!/usr/bin/env bash
# keldpack compare and list. compare: a virtual floppy equal to the packed image, one with sectors
# changed, one cut short and one longer, a drive word, a password, and a loop device (as root);
# list: images made by mkfs.fat and mcopy (long names, folders, a few sizes, 720 KB FAT12 and a
# 16 MB FAT16 medium) checked entry by entry against mdir, and its JSON through python's parser.
set -euo pipefail
source "$(dirname "$0")/setup.bash"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset KELD_DRIVES

loops=()
detach_loops() {
  local l
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null || true; done
  remove_work
}
trap detach_loops EXIT

# keldpack with its exit status in rc, standard output in out.log and standard error in err.log.
run() {
  rc=0
  timeout 120 "$keldpack" "$@" </dev/null >out.log 2>err.log || rc=$?
  [[ $rc -ne 124 ]] || fail "keldpack $* hung"
}
expect() {
  local want=$1; shift
  run "$@"
  [[ $rc -eq $want ]] || fail "keldpack $*: exit $rc, want $want: $(cat out.log err.log)"
}
# A field of a JSON report (a Python expression on d), through python's own parser.
json_field() { python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"; }
# Overwrites COUNT sectors of IMAGE from cylinder C head H sector S (1.44 MB layout) with noise.
spoil_sectors() {
  local image=$1 c=$2 h=$3 s=$4 count=$5
  dd if=/dev/urandom of="$image" bs=512 seek=$(( (c * 2 + h) * 18 + s - 1 )) count="$count" conv=notrunc status=none
}

# --- compare -----------------------------------------------------------------------------------
head -c 300000 /dev/urandom >noise.bin
mkfs.fat -C floppy.img 1440 >/dev/null
mcopy -i floppy.img noise.bin ::
"$keldpack" pack floppy.img -o disk.keld >/dev/null
"$keldpack" pack floppy.img -o secret.keld --password Abc >/dev/null
cp floppy.img pristine.img

expect 0 compare disk.keld floppy.img
has out.log "floppy.img matches disk.keld: all 2880 sectors (1474560 bytes) are equal"
cmp floppy.img pristine.img || fail "compare changed its source"

cp floppy.img changed.img
spoil_sectors changed.img 3 1 5 1
spoil_sectors changed.img 10 0 1 3
expect 1 compare disk.keld changed.img
has out.log "cylinder 3 head 1 sector 5 differs"
has out.log "cylinder 10 head 0 sectors 1-3 differ"
has out.log "changed.img differs from disk.keld: 4 of 2880 sectors (4 differ, 0 unreadable, 0 missing)"
[[ $(wc -l <out.log) -eq 3 ]] || fail "compare names more than the changed sectors: $(cat out.log)"
expect 1 compare disk.keld changed.img --json
[[ $(json_field out.log '[(m["cylinder"], m["head"], m["sector"], m["kind"]) for m in d["mismatches"]]') == \
   "[(3, 1, 5, 'differs'), (10, 0, 1, 'differs'), (10, 0, 2, 'differs'), (10, 0, 3, 'differs')]" ]] ||
  fail "compare --json mismatches: $(cat out.log)"
[[ $(json_field out.log 'd["equal"], d["differing"], d["sectors"]') == "(False, 4, 2880)" ]] || fail "$(cat out.log)"

# Shorter: the tracks it lacks differ. Longer: the image's extent is compared, and that is said.
head -c $(( 1474560 - 18 * 512 - 512 )) floppy.img >short.img
expect 1 compare disk.keld short.img
has out.log "cylinder 79 head 0 sector 18 is missing from the source"
has out.log "cylinder 79 head 1 sectors 1-18 are missing from the source"
has out.log "(0 differ, 0 unreadable, 19 missing)"
: >empty.img
expect 1 compare disk.keld empty.img
has out.log "(0 differ, 0 unreadable, 2880 missing)"
{ cat floppy.img; head -c 4096 /dev/urandom; } >long.img
expect 0 compare disk.keld long.img
has out.log "long.img holds 1478656 bytes, more than the image's 1474560; only the image's extent was compared"
expect 0 compare disk.keld long.img --json
[[ $(json_field out.log 'd["equal"], d["sourceLarger"], d["comparedBytes"]') == "(True, True, 1474560)" ]] ||
  fail "compare --json of a longer source: $(cat out.log)"

# A drive word through KELD_DRIVES (a virtual floppy), and the drives that have nothing to read.
export KELD_DRIVES=A=$work/floppy.img,B=$work/nothing.img
expect 0 compare disk.keld a:
expect 1 compare disk.keld b:
has err.log "no diskette"
unset KELD_DRIVES
cmp floppy.img pristine.img || fail "compare through a drive word changed its source"

expect 1 compare secret.keld floppy.img
has err.log "password-protected; give its password with --password"
expect 0 compare secret.keld floppy.img --password abc
expect 1 compare secret.keld floppy.img --password wrong --json
[[ $(json_field out.log 'd["equal"], "problem" in d') == "(False, True)" ]] || fail "$(cat out.log)"
expect 1 compare disk.keld nothing.img
has err.log "does not exist"
expect 1 compare floppy.img floppy.img
expect 2 compare disk.keld

# A loop device (made read-only, so that a write would fail loudly), as root only.
if [[ $(id -u) -eq 0 ]] && loop=$(losetup -r -f --show pristine.img 2>/dev/null); then
  loops+=("$loop")
  expect 0 compare disk.keld "$loop"
  has out.log "$loop matches disk.keld"
  loop=$(losetup -r -f --show changed.img)
  loops+=("$loop")
  expect 1 compare disk.keld "$loop" --json
  [[ $(json_field out.log 'd["differing"], d["mismatches"][0]["cylinder"]') == "(4, 3)" ]] ||
    fail "compare of a changed loop device: $(cat out.log)"
else
  echo "note: not root or no loop device; compare on a loop device not tried"
fi

# --- list ---------------------------------------------------------------------------------------
# Entries of mdir -/ (mtools' own reading), one line each: path, size or <DIR>, date, hour:minute.
mdir_entries() {
  mdir -/ -a -i "$1" :: | python3 -c '
import re, sys
folder = None
for line in sys.stdin:
    line = line.rstrip("\n")
    m = re.match(r"Directory for ::(/.*)$", line)
    if m:
        folder = m.group(1).rstrip("/") + "/"
        continue
    m = re.match(r"^(.{8}) (.{3}) +(<DIR>|\d+) +(\d{4}-\d\d-\d\d) +(\d+):(\d\d)  ?(.*)$", line)
    if not m or folder is None:
        continue
    base, ext, size, date, hour, minute, long = m.groups()
    short = base.rstrip() + ("." + ext.rstrip() if ext.strip() else "")
    if short in (".", ".."):
        continue
    name = long.strip() or short
    path = folder + name + ("/" if size == "<DIR>" else "")
    print(path, size, date, "%02d:%s" % (int(hour), minute), sep="|")
' | sort
}
# The same from keldpack list --json.
keldpack_entries() {
  python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
for e in d["entries"]:
    size = "<DIR>" if e["folder"] else str(e["size"])
    print(e["path"], size, e["modified"][:10], e["modified"][11:16], sep="|")
' "$1" | sort
}
mdir_free() { mdir -/ -i "$1" :: | awk '/bytes free/ { $NF = ""; $(NF-1) = ""; gsub(/ /, ""); print }'; }

# check_list IMAGE FILE TYPE LABEL: keldpack list of FILE agrees with mdir on IMAGE.
check_list() {
  local image=$1 file=$2 type=$3 label=$4
  expect 0 list "$file" --json
  cp out.log list.json
  [[ $(json_field list.json 'd["fileSystem"]') == "$type" ]] || fail "$file: not $type: $(cat list.json)"
  [[ $(json_field list.json 'd["label"]') == "$label" ]] || fail "$file: label: $(cat list.json)"
  [[ $(json_field list.json 'd["freeBytes"]') == "$(mdir_free "$image")" ]] ||
    fail "$file: free bytes differ from mdir's $(mdir_free "$image"): $(cat list.json)"
  mdir_entries "$image" >mdir.txt
  keldpack_entries list.json >keldpack.txt
  [[ $(wc -l <mdir.txt) -gt 5 ]] || fail "mdir listed too little: $(cat mdir.txt)"
  diff mdir.txt keldpack.txt >&2 || fail "$file: list and mdir disagree"
  expect 0 list "$file"
  has out.log "File system:   $type"
  has out.log "Volume label:  $label"
  has out.log "$(mdir_free "$image") bytes free"
}

# fill IMAGE: long names, a folder two deep, sizes from empty to several clusters, attributes.
fill() {
  printf 'hello' >'A long file name.txt'
  : >empty.dat
  head -c 1 /dev/urandom >one.bin
  head -c 5000 /dev/urandom >five.bin
  head -c 100000 /dev/urandom >large.bin
  mmd -i "$1" ::/Sub ::/Sub/Deeper ::/UPPER
  mcopy -i "$1" 'A long file name.txt' empty.dat one.bin ::/
  mcopy -i "$1" five.bin ::/Sub/Lower.bin
  mcopy -i "$1" large.bin '::/Sub/Deeper/Ünïcode name with spaces.dat'
  mcopy -i "$1" one.bin ::/UPPER/README.TXT
  mattrib -i "$1" +r +h ::/one.bin
}

mkfs.fat -C -n ARCHIVE f720.img 720 >/dev/null
fill f720.img
"$keldpack" pack f720.img -o f720.keld >/dev/null
check_list f720.img f720.keld FAT12 ARCHIVE
has out.log "/Sub/Deeper/Ünïcode name with spaces.dat"
has out.log "/A long file name.txt  (ALONGF~1.TXT)"
grep -q '^.* RH-A  *1  /one.bin$' out.log || fail "list lacks the attributes of one.bin: $(cat out.log)"
check_list f720.img f720.img FAT12 ARCHIVE   # a plain image is listed as well

mkfs.fat -F 16 -C -n BIGGER f16.img 16384 >/dev/null
fill f16.img
"$keldpack" pack f16.img -o f16.keld >/dev/null
check_list f16.img f16.keld FAT16 BIGGER

expect 1 list secret.keld
has err.log "password-protected"
expect 0 list secret.keld --password ABC --json
[[ $(json_field out.log '[e["path"] for e in d["entries"]]') == "['/noise.bin']" ]] || fail "$(cat out.log)"

# No file system: a diskette of noise, packed and plain. Exit 1, and the JSON says null.
head -c 737280 /dev/urandom >noise.img
expect 1 list noise.img
has err.log "holds no FAT file system"
expect 1 list noise.img --json
[[ $(json_field out.log 'd["fileSystem"]') == "None" ]] || fail "$(cat out.log)"
# A damaged file system: the chain of folder SUB made to come round to its own first cluster.
cp f720.img loop.img
python3 - loop.img <<'PY'
import struct, sys
f = open(sys.argv[1], "r+b")
b = f.read()
bps, spc, reserved, fats, roots = struct.unpack_from("<HBHBH", b, 11)
spf = struct.unpack_from("<H", b, 22)[0]
root = (reserved + fats * spf) * bps
for at in range(root, root + roots * 32, 32):
    if b[at:at + 11] == b"SUB        ":
        c = struct.unpack_from("<H", b, at + 26)[0]
        break
pos = reserved * bps + c + c // 2
v = struct.unpack_from("<H", b, pos)[0]
v = (v & 0x000F) | (c << 4) if c & 1 else (v & 0xF000) | c
f.seek(pos)
f.write(struct.pack("<H", v))
PY
expect 1 list loop.img
has err.log "FAT12 file system is damaged: folder /Sub/"
has err.log "(a loop)"
# A program without a sound payload is not taken for an image.
head -c 100000 disk.keld >cut.keld
expect 1 list cut.keld --json
lacks err.log "no FAT file system"
[[ $(json_field out.log 'd["fileSystem"], "problem" in d') == "(None, True)" ]] || fail "$(cat out.log)"
expect 2 list
echo "keldpack compare/list: ok"

#!/usr/bin/env bash
# keldpack's command line as a user meets it: the commands named when a word is wrong, help,
# verify of several files, "-" for standard input and output, the diskette sizes that mkfs.fat
# makes, --pad-to, --level max, and what info --json claims about a file it did not decode.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"

# Expects keldpack to end with status RC and TEXT on standard error.
refused() {
  local want=$1 text=$2; shift 2
  run "$keldpack" "$@"
  [[ $rc -eq $want ]] || fail "keldpack $*: exit $rc, want $want: $(cat err.log)"
  has err.log "$text"
}
json_field() { python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(eval("d"+sys.argv[2]))' "$1" "$2"; }
# The geometry line that pack prints.
shape() { grep -o '[0-9]* cylinders, [0-9]* heads, [0-9]* sectors per track' "$1"; }

mkfs.fat -C floppy.img 1440 >/dev/null
printf 'hello\r\n' >hello.txt
mcopy -i floppy.img hello.txt ::
"$keldpack" pack floppy.img -o disk.keld >/dev/null

# --- words that are no command, and help ---------------------------------------------------------
refused 2 "no option -V" -V
refused 2 "no command 'bogus'; the commands are pack, info, verify, extract, compare, list, help" bogus
refused 2 "name a command" 
run "$keldpack" help
[[ $rc -eq 0 ]] || fail "help: exit $rc"
for command in pack info verify extract; do grep -q "^ *$command " out.log || fail "help lacks $command: $(cat out.log)"; done

# --- info --json claims soundness only for what it checked --------------------------------------
offset=$("$keldpack" info disk.keld | awk '/^Payload offset:/ {print $3}')
compressed=$("$keldpack" info disk.keld | awk '/^Compressed size:/ {print $3}')
cp disk.keld flipped.keld
printf '\x00\x00\x00\x00' | dd of=flipped.keld bs=1 seek=$((offset + 51 + compressed / 2)) conv=notrunc status=none
for file in disk.keld flipped.keld; do
  "$keldpack" info --json "$file" >info.json
  [[ $(json_field info.json '["sound"]') == None && $(json_field info.json '["checked"]') == header ]] ||
    fail "info --json on $file: $(cat info.json)"
done
head -c $((offset + 20)) disk.keld >cut.keld
run "$keldpack" info --json cut.keld
[[ $rc -eq 1 && $(json_field out.log '["sound"]') == False ]] || fail "info --json on a cut header: $(cat out.log)"

# --- verify takes several files, one line each --------------------------------------------------
cp disk.keld copy.keld
run "$keldpack" verify disk.keld copy.keld
[[ $rc -eq 0 && $(wc -l <out.log) -eq 2 ]] || fail "verify of two sound files: exit $rc: $(cat out.log err.log)"
run "$keldpack" verify disk.keld flipped.keld copy.keld
[[ $rc -eq 1 ]] || fail "verify with a damaged file among them: exit $rc"
[[ $(wc -l <out.log) -eq 2 && $(wc -l <err.log) -eq 1 ]] || fail "verify lines: $(cat out.log err.log)"
has err.log "flipped.keld:"
run "$keldpack" verify --json disk.keld flipped.keld
[[ $rc -eq 1 && $(json_field out.log '[0]["sound"]') == True && $(json_field out.log '[1]["sound"]') == False ]] ||
  fail "verify --json of two files: $(cat out.log)"

# --- "-": standard input and standard output ----------------------------------------------------
gzip -c floppy.img | { gzip -dc | "$keldpack" pack - -o piped.keld; } >pack.log 2>&1 || fail "pack from a pipe: $(cat pack.log)"
"$keldpack" extract piped.keld -o piped.img >/dev/null
cmp floppy.img piped.img || fail "the image from a pipe differs"
"$keldpack" pack /dev/stdin -o redirected.keld <floppy.img >/dev/null || fail "pack /dev/stdin"
"$keldpack" pack floppy.img -o - >stdout.keld 2>pack.log || fail "pack -o -: $(cat pack.log)"
[[ ! -e ./- ]] || fail "pack -o - wrote a file named -"
has pack.log "standard output"
"$keldpack" verify stdout.keld >/dev/null || fail "the file written to standard output"
"$keldpack" extract disk.keld -o - 2>extract.log | cmp - floppy.img || fail "extract -o -: $(cat extract.log)"
[[ ! -e ./- ]] || fail "extract -o - wrote a file named -"
# A damaged file gives standard output nothing at all.
run "$keldpack" extract flipped.keld -o -
[[ $rc -eq 1 && ! -s out.log ]] || fail "extract -o - of a damaged file: exit $rc, $(stat -c %s out.log) bytes out"

# --- diskette sizes: the shape a drive uses, whatever mkfs.fat wrote ---------------------------
for size in "160:40 cylinders, 1 heads, 8 sectors" "180:40 cylinders, 1 heads, 9 sectors" \
            "320:40 cylinders, 2 heads, 8 sectors" "1680:80 cylinders, 2 heads, 21 sectors"; do
  kb=${size%%:*} want=${size#*:}
  rm -f small.img
  mkfs.fat -C small.img "$kb" >/dev/null
  mcopy -i small.img hello.txt ::
  run "$keldpack" pack small.img -o small.keld --force
  [[ $rc -eq 0 ]] || fail "pack of a ${kb} KB image: $(cat err.log)"
  [[ $(shape out.log) == "$want per track" ]] || fail "${kb} KB: $(cat out.log)"
  run ./small.keld /D=restored.img /Q
  [[ $rc -eq 0 ]] || fail "${kb} KB restore: exit $rc: $(cat out.log err.log)"
  cmp small.img restored.img || fail "${kb} KB: the restored image differs"
  rm -f restored.img
done

# --- an image of no diskette's size: the sizes, and --pad-to ------------------------------------
head -c 1296384 floppy.img >trimmed.img
refused 1 "fits no diskette; the sizes are 160 KB, 180 KB, 320 KB, 360 KB, 720 KB, 1.2 MB, 1.44 MB, 1.68 MB, 2.88 MB; --pad-to 1440" \
  pack trimmed.img -o trimmed.keld
run "$keldpack" pack trimmed.img -o trimmed.keld --pad-to 1440
[[ $rc -eq 0 ]] || fail "--pad-to 1440: $(cat err.log)"
[[ $(shape out.log) == "80 cylinders, 2 heads, 18 sectors per track" ]] || fail "--pad-to 1440: $(cat out.log)"
"$keldpack" extract trimmed.keld -o padded.img >/dev/null
{ cat trimmed.img; head -c $((1474560 - 1296384)) /dev/zero | tr '\0' '\366'; } | cmp - padded.img ||
  fail "--pad-to did not fill with F6h"
refused 1 "no diskette size" pack trimmed.img -o x.keld --pad-to 1000
refused 1 "more than the 737280" pack trimmed.img -o x.keld --pad-to 720
[[ ! -e x.keld ]] || fail "a refused pack left x.keld"

# --- --level max: the smallest stream, read back as any other -----------------------------------
rm -f tiny.img
mkfs.fat -C tiny.img 160 >/dev/null
mcopy -i tiny.img "$keldpack" ::KELDPACK 2>/dev/null || mcopy -i tiny.img hello.txt ::
run "$keldpack" pack tiny.img -o max.keld --level max
[[ $rc -eq 0 ]] || fail "--level max: $(cat err.log)"
"$keldpack" pack tiny.img -o twelve.keld --level 12 >/dev/null
"$keldpack" verify max.keld >/dev/null || fail "a file packed at --level max does not verify"
[[ $(stat -c %s max.keld) -le $(stat -c %s twelve.keld) ]] || fail "--level max is larger than level 12"
refused 2 "0 to 12, or max" pack tiny.img -o x.keld --level 13
echo "keldpack command line: ok"

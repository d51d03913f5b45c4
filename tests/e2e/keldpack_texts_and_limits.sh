#!/usr/bin/env bash
# keldpack's texts and limits: UTF-8 texts reach the payload in code page 437 with CR LF, each
# character without an equivalent named with its line; an existing output is kept unless --force;
# texts the restorer would refuse are refused with the reason; and info's memory follows what the
# file holds, not what its message table claims.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"
unset KELD_DRIVES

refused() {
  local text=$1; shift
  run "$keldpack" "$@"
  [[ $rc -ne 0 ]] || fail "keldpack $* succeeded"
  has err.log "$text"
}
# The text table record of a packed file, as Python's own inflate finds it (hex).
text_record() {
  python3 - "$1" "$2" <<'PY'
import sys, zlib
data = open(sys.argv[1], 'rb').read()
offset = int(sys.argv[2])
length = int.from_bytes(data[offset + 38:offset + 42], 'little')
stream = zlib.decompressobj(-15).decompress(data[offset + 51:offset + 51 + length])
at = 9 + int.from_bytes(stream[1:5], 'little') - 4
assert stream[at] == 0x02
size = int.from_bytes(stream[at + 1:at + 5], 'little') - 4
print(stream[at + 9:at + 9 + size].hex())
PY
}
# The peak resident memory, in MiB, of a command run to its end.
peak_mib() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=open("err.log", "w"))
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024)' "$@"
}

mkfs.fat -C floppy.img 720 >/dev/null
offset=$(stat -c %s "$keld")

# --- UTF-8 texts: code page 437, CR LF, a warning per character it lacks -------------------------
printf 'Caf\xc3\xa9 \xc3\xbc\nZ\xc5\x91 line\n' >label.txt   # "Café ü", then "Ző line"
run "$keldpack" pack floppy.img -o utf8.keld --label label.txt
[[ $rc -eq 0 ]] || fail "pack with a UTF-8 label: $(cat err.log)"
has err.log "label.txt line 2: 'ő' (U+0151) has no equivalent in code page 437"
lacks err.log "line 1"
# C a f 82(é) 20 81(ü) CR LF Z ? ... CR LF, then the three other texts' NULs.
[[ $(text_record utf8.keld "$offset") == 4361668220810d0a5a3f206c696e650d0a00000000 ]] ||
  fail "label record: $(text_record utf8.keld "$offset")"
run ./utf8.keld /D=restored.img /Q
has out.log "Café ü"
grep -qF "$(sed -n 's/^  //p' <("$keldpack" info utf8.keld) | head -n 1)" out.log ||
  fail "the restorer shows the label otherwise than keldpack info"

# --- an existing output is kept unless --force ------------------------------------------------
printf 'precious' >keep.keld
refused "exists; give --force to replace it" pack floppy.img -o keep.keld
[[ $(cat keep.keld) == precious ]] || fail "pack replaced an existing output without --force"
"$keldpack" pack floppy.img -o keep.keld --force >/dev/null
"$keldpack" verify keep.keld >/dev/null || fail "pack --force did not replace the output"

# --- what the restorer refuses is refused here -----------------------------------------------
head -c 1048576 /dev/zero | tr '\0' 'a' >big.txt
head -c 600000 /dev/zero | tr '\0' 'b' >half.txt
refused "the restorer takes at most 1048576" pack floppy.img -o big.keld --label big.txt
refused "the restorer takes at most 1048576" pack floppy.img -o big.keld --label half.txt --technical half.txt
[[ ! -e big.keld ]] || fail "a refused pack left big.keld"
head -c 500000 /dev/zero | tr '\0' 'c' >fits.txt
"$keldpack" pack floppy.img -o fits.keld --label fits.txt --message fits.txt >/dev/null
run ./fits.keld /D=fits.img /Q
[[ $rc -eq 0 ]] || fail "the restorer refuses what keldpack packed: exit $rc"

# --- info's memory follows the file -----------------------------------------------------------
# A message table of N empty texts behind a packed file's program part.
table_file() {
  python3 - keep.keld "$offset" floppy.img "$1" "$2" <<'PY'
import sys, zlib
keld, offset, image, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5]
data = open(keld, 'rb').read()
header = bytearray(data[offset:offset + 51])
pixels = open(image, 'rb').read()
def record(tag, body, n):
    return bytes([tag]) + (len(body) + 4).to_bytes(4, 'little') + n.to_bytes(4, 'little') + body
stream = record(0x80, bytes(count), count) + record(0x02, bytes(4), 4) + b'\xff' + pixels
packer = zlib.compressobj(9, zlib.DEFLATED, -15)
compressed = packer.compress(stream) + packer.flush()
header[38:42] = len(compressed).to_bytes(4, 'little')
open(out, 'wb').write(data[:offset] + bytes(header) + compressed + data[offset + 51 + int.from_bytes(data[offset + 38:offset + 42], 'little'):])
PY
}
table_file $((16 << 20)) claims.keld
[[ $(stat -c %s claims.keld) -lt $((offset + 200000)) ]] || fail "the crafted file is not small"
mib=$(peak_mib "$keldpack" info claims.keld)
has err.log "the message table has an impossible length"
[[ $mib -lt 200 ]] || fail "info took $mib MiB for a file of $(stat -c %s claims.keld) bytes"
table_file $((1 << 20)) many.keld
mib=$(peak_mib "$keldpack" info many.keld)
[[ $mib -lt 200 ]] || fail "info took $mib MiB for a table of 1 Mi empty texts"
"$keldpack" info many.keld | grep -q "^Messages: *1048576$" || fail "the count of a large table"
echo "keldpack texts and limits: ok"

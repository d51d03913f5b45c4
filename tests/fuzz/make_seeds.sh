#!/usr/bin/env bash
# Makes the seed corpora of the fuzz harnesses from real packed payloads (run once; the seeds are
# kept in corpus/). Usage: make_seeds.sh path/to/keldpack
set -euo pipefail
keldpack=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1 PATH=$PATH:/usr/sbin:/sbin
mkfs.fat -C small.img 160 >/dev/null
printf 'hello, world\r\n' > hello.txt
mcopy -i small.img hello.txt ::HELLO.TXT
printf 'Backup of the\r\nsample disk\r\n' > label.txt
"$keldpack" pack small.img -o plain.keld --label label.txt >/dev/null
"$keldpack" pack small.img -o secret.keld --password abc >/dev/null
python3 - "$here/corpus" <<'PY'
import os, struct, sys, zlib
out = sys.argv[1]
for d in ("payload_header", "decompressor", "record_parser", "password_table", "keldpack_readers"):
    os.makedirs(os.path.join(out, d), exist_ok=True)
def put(d, name, data):
    open(os.path.join(out, d, name), "wb").write(data)
def payload_offset(blob):
    # The offset stands behind the anchor in the program part; it is the one value that points
    # at a position where the geometry, AA 55 and a compressed length follow.
    for k in range(0, len(blob) - 4):
        off = struct.unpack_from("<I", blob, k)[0]
        if k + 4 <= off < len(blob) - 42 and blob[off + 36:off + 38] == b"\xaa\x55" and \
           off + 42 + struct.unpack_from("<I", blob, off + 38)[0] + 9 <= len(blob) + 64:
            return k, off
    raise SystemExit("no payload offset found")
for name in ("plain", "secret"):
    blob = open(name + ".keld", "rb").read()
    at, off = payload_offset(blob)
    payload = blob[off:]
    length = struct.unpack_from("<I", payload, 38)[0]
    start = 42 + 9 if payload[42] == 0x85 else 42
    stream = payload[start:start + length]
    records = zlib.decompressobj(-15).decompress(stream)
    anchor = blob[at - 16:at]
    put("payload_header", name, b"\x01" + payload[:start + 64])
    put("decompressor", name, b"\x00\x02" + stream)
    put("record_parser", name, payload[:36] + b"\x04" + records)
    put("keldpack_readers", name + "_info", b"\x02" + anchor + struct.pack("<I", 20) + payload)
    put("keldpack_readers", name + "_image", b"\x00" + records[-len(records) + records.index(b"\xff", 3800):][1:513])
    texts_at = records.index(b"\x02", 3000)
    body = records[texts_at + 9:texts_at + 5 + struct.unpack_from("<I", records, texts_at + 1)[0]]
    marker = body.split(b"\0")[3]
    put("password_table", name, b"ABC\0\0\0\0\0\0\0\0\0\0" + bytes([len(marker) + 1]) + marker + b"\0" + blob[:4096])
put("keldpack_readers", "label", b"\x01" + open("label.txt", "rb").read())
PY
echo "seeds written to $here/corpus"

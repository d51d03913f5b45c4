#!/usr/bin/env python3
"""Turns one of the window's XPM icons (platform/hosts/icons) into a Windows .ico: one 32 x 32 image, 32 bits
with alpha and the AND mask that older systems draw with. Usage: xpm_to_ico.py ICON.xpm OUT.ico"""
import re
import struct
import sys


def read_xpm(path):
    rows = re.findall(r'"([^"]*)"', open(path, encoding="ascii").read())
    width, height, colours, per_pixel = (int(v) for v in rows[0].split()[:4])
    palette = {}
    for row in rows[1 : 1 + colours]:
        key, rest = row[:per_pixel], row[per_pixel:].split()
        value = rest[rest.index("c") + 1]
        palette[key] = None if value.lower() == "none" else tuple(int(value[k : k + 2], 16) for k in (1, 3, 5))
    pixels = [[palette[r[x * per_pixel : (x + 1) * per_pixel]] for x in range(width)]
              for r in rows[1 + colours : 1 + colours + height]]
    return width, height, pixels


def ico(width, height, pixels):
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((width + 31) // 32) * 4
    for row in reversed(pixels):  # bottom-up, as bitmaps are stored
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p is None:
                colour += b"\0\0\0\0"
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                colour += bytes((p[2], p[1], p[0], 255))
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as out:
        out.write(ico(*read_xpm(sys.argv[1])))

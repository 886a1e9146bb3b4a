"""png_pixels.py FILE...: for each 8-bit non-interlaced PNG, one line "WIDTH HEIGHT LIT DIGEST":
the lit pixels (any channel above 0) and a digest of the pixels themselves, so that two
pictures compare equal whatever the zlib and libpng that wrote them chose to compress."""
import hashlib
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}


def chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def unfilter(kind, row, above, bpp):
    out = bytearray(row)
    for i in range(len(out)):
        a = out[i - bpp] if i >= bpp else 0
        b = above[i]
        c = above[i - bpp] if i >= bpp else 0
        out[i] = (out[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
    return out


def pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    idat = b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or interlace or colour not in CHANNELS:
        raise SystemExit(f"{path}: only 8-bit non-interlaced pictures are read here")
    bpp = CHANNELS[colour]
    stride = width * bpp
    raw = zlib.decompress(idat)
    rows, above = bytearray(), bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        above = unfilter(line[0], line[1:], above, bpp)
        rows += above
    return width, height, bpp, bytes(rows)


for path in sys.argv[1:]:
    width, height, bpp, rows = pixels(path)
    lit = sum(any(rows[i:i + bpp]) for i in range(0, len(rows), bpp))
    print(width, height, lit, hashlib.sha256(rows).hexdigest())

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Renders the committed icon images from the SVGs (run by hand after changing them).

hicolor PNGs: 16, 24, 32 and 48 px each from its own SVG (nuvrel-16.svg...), drawn on that
size's pixel grid; 64 px and up from nuvrel.svg, which is also the scalable icon. The window icon:
nuvrel-16/24/32/48.rgba, the same images as raw premultiplied RGBA (byte order R, G, B, A), which
the window takes without decoding anything. nuvrel.ico: 32x32 in 2 colours, 32x32 in 16 colours
and 16x16 in 16 colours, then 32-bit images for today's Windows (16, 24, 32, 48 and 64 px: 24 and
64 are what it takes at 150 % and 200 %) and 256 px as a PNG.
Needs rsvg-convert (Debian librsvg2-bin).
"""
import struct
import subprocess
import sys
import zlib
from pathlib import Path

ICONS = Path(__file__).resolve().parent.parent / "resources" / "icons"
SIZES = (16, 24, 32, 48, 64, 128, 256)
FITTED = (16, 24, 32, 48)  # sizes with an SVG of their own

# The 16 colours of the Windows standard palette.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
MONO = [(0, 0, 0), (255, 255, 255)]

# The SVGs' own colours and the entry each takes in the 16-colour and the 2-colour palette, so
# the palette images keep the drawing's colours instead of the nearest greys and teals.
DRAWN = {(0x1f, 0x3a, 0x68): (4, 0), (0x3d, 0x7b, 0xd9): (12, 0), (0xf4, 0xf6, 0xfa): (15, 1),
         (0xe0, 0x52, 0x4a): (9, 0), (0x7d, 0x8a, 0xa3): (8, 0)}


def render(size):
    source = ICONS / (f"nuvrel-{size}.svg" if size in FITTED else "nuvrel.svg")
    return subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), str(source)],
                          check=True, capture_output=True).stdout


def rgba_pixels(png):
    """Rows of (r, g, b, a) from an 8-bit RGBA, non-interlaced PNG, as rsvg-convert writes."""
    pos, idat, width = 8, b"", 0
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), "expected 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        prev = line
    return rows


def palette_index(colour, palette):
    drawn = min(DRAWN, key=lambda d: sum((colour[k] - d[k]) ** 2 for k in range(3)))
    return DRAWN[drawn][0 if palette is VGA else 1]


def packed_rows(values, bits, width):
    """Bottom-up rows of `bits`-per-pixel values, each padded to 32 bits, as a DIB stores them."""
    out = b""
    for row in reversed(values):
        acc, n, line = 0, 0, bytearray()
        for v in row:
            acc, n = (acc << bits) | v, n + bits
            if n == 8:
                line.append(acc)
                acc, n = 0, 0
        if n:
            line.append(acc << (8 - n))
        line += b"\0" * (-len(line) % 4)
        out += bytes(line)
    return out


def dib(rows, palette=()):
    """An icon image: BITMAPINFOHEADER, palette, colour bits, AND mask (1 = transparent)."""
    size = len(rows)
    opaque = [[px[3] >= 128 for px in row] for row in rows]
    if palette:
        bits = {2: 1, 16: 4}[len(palette)]
        colours = [[palette_index(px, palette) if o else 0 for px, o in zip(row, orow)] for row, orow in zip(rows, opaque)]
        body = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette) + packed_rows(colours, bits, size)
    else:
        bits = 32
        body = b"".join(struct.pack("<BBBB", px[2], px[1], px[0], px[3]) for row in reversed(rows) for px in row)
    mask = packed_rows([[0 if o else 1 for o in orow] for orow in opaque], 1, size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, len(body) + len(mask) - 4 * len(palette),
                         0, 0, len(palette), 0)
    return header + body + mask, len(palette), bits


def write_ico(pngs):
    images = [dib(rgba_pixels(pngs[32]), MONO), dib(rgba_pixels(pngs[32]), VGA), dib(rgba_pixels(pngs[16]), VGA)]
    images += [dib(rgba_pixels(pngs[s])) for s in (16, 24, 32, 48, 64)]
    # 256 px as Windows Vista and later take it, a PNG: Explorer and Start draw large icons from it.
    images.append((pngs[256], 0, 32))
    sizes = [32, 32, 16, 16, 24, 32, 48, 64, 256]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (data, colours, bits), size in zip(images, sizes):
        # An entry's width and height are one byte each: 0 stands for 256.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours if colours < 256 else 0, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    (ICONS / "nuvrel.ico").write_bytes(out + b"".join(data for data, _, _ in images))


def raw_rgba(rows):
    out = bytearray()
    for row in rows:
        for r, g, b, a in row:
            out += bytes(((r * a + 127) // 255, (g * a + 127) // 255, (b * a + 127) // 255, a))
    return bytes(out)


def main():
    pngs = {size: render(size) for size in SIZES}
    for size, png in pngs.items():
        (ICONS / f"nuvrel-{size}.png").write_bytes(png)
    for size in FITTED:
        (ICONS / f"nuvrel-{size}.rgba").write_bytes(raw_rgba(rgba_pixels(pngs[size])))
    write_ico(pngs)
    return 0


if __name__ == "__main__":
    sys.exit(main())

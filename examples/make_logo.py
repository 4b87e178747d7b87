#!/usr/bin/env python3
"""Writes examples/logo.png: a 160 x 160 grey logo (a ring, a shaded disc, a dark star) at
600 pixels per inch, with nothing but the standard library. Run once; the PNG is committed."""
import math
import os
import struct
import zlib

SIZE = 160
DPI = 600


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    # The star: five points, inner radius 0.4 of the outer.
    a = math.atan2(dy, dx) + math.pi / 2
    k = (a % (2 * math.pi / 5)) / (2 * math.pi / 5)
    edge = 0.4 + 0.6 * abs(1 - 2 * k)
    if r < 44 * edge:
        return 0
    if r < 60:
        return int(90 + 120 * (r / 60))   # a shaded disc: dithered by the driver
    if 66 <= r < 76:
        return 20                         # the ring
    return 255


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\x00" + bytes(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
    ppm = round(DPI / 0.0254)
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 0, 0, 0, 0))
           + chunk(b"pHYs", struct.pack(">IIB", ppm, ppm, 1))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "logo.png")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()

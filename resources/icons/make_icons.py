#!/usr/bin/env python3
"""Draws the host's two icons and writes them as .ico files.

  make_icons.py OUT_DIR

qelv_app.ico (resource 100): 16, 24, 32, 48, 64, 128 and 256 pixels.
qelv_small.ico (resource 101): 32, 24 and 16 pixels.

Every image is a 32-bit BMP entry (with its AND mask), which every Windows
version and Wine read. The drawing: a rounded square with a blue-to-violet
gradient and a white "play" triangle, antialiased by 4x4 supersampling.
"""

import os
import struct
import sys

SAMPLES = 4


def inside_rounded_square(x, y, radius):
    """(x, y) in [0, 1): inside a square with corners of |radius|."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_triangle(x, y):
    # A play triangle pointing right, a little right of centre.
    ax, ay = 0.38, 0.27
    bx, by = 0.38, 0.73
    cx, cy = 0.75, 0.50

    def side(px, py, qx, qy, rx, ry):
        return (qx - px) * (ry - py) - (qy - py) * (rx - px)

    d1 = side(ax, ay, bx, by, x, y)
    d2 = side(bx, by, cx, cy, x, y)
    d3 = side(cx, cy, ax, ay, x, y)
    return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)


def draw(size):
    """Rows of (b, g, r, a) from the top."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            cover = 0
            white = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if inside_rounded_square(x, y, 0.2):
                        cover += 1
                        if inside_triangle(x, y):
                            white += 1
            n = SAMPLES * SAMPLES
            t = (px + py) / (2.0 * max(size - 1, 1))
            # Gradient from a deep blue to a violet.
            r = int(40 + (120 - 40) * t)
            g = int(90 + (50 - 90) * t)
            b = int(200 + (190 - 200) * t)
            if cover:
                w = white / cover
                r = int(r + (255 - r) * w)
                g = int(g + (255 - g) * w)
                b = int(b + (255 - b) * w)
            row.append((b, g, r, int(255 * cover / n)))
        rows.append(row)
    return rows


def bmp_entry(size):
    rows = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0,
                         0, 0, 0)
    pixels = b"".join(bytes(p) for row in reversed(rows) for p in row)
    mask_row_bytes = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_row_bytes)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def write_ico(path, sizes):
    images = [bmp_entry(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data),
                           offset)
        offset += len(data)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    write_ico(os.path.join(out_dir, "qelv_app.ico"),
              [16, 24, 32, 48, 64, 128, 256])
    write_ico(os.path.join(out_dir, "qelv_small.ico"), [32, 24, 16])


if __name__ == "__main__":
    main()

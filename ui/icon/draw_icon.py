#!/usr/bin/env python3
"""Draws the application icon: a small monitor showing "РК" in phosphor green.

Writes ui/sumpleks.ico, 32x32 in 16 colours (4 bits a pixel, with a transparency
mask). Run it again after changing the picture below; the build only uses the .ico.
"""
import struct
import sys
from pathlib import Path

# The classic 16-colour Windows palette, (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# Picture characters to palette indexes; "." is transparent.
INK = {"k": 0, "s": 7, "g": 8, "G": 10, "w": 15}

PE = ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."]
KA = ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"]


def picture():
    rows = [["."] * 32 for _ in range(32)]

    def fill(x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                rows[y][x] = c

    fill(1, 2, 30, 24, "g")      # monitor case, dark edge
    fill(2, 3, 29, 23, "s")      # light face
    fill(2, 3, 29, 3, "w")       # highlight along the top
    fill(4, 5, 27, 21, "k")      # screen
    fill(13, 25, 18, 26, "g")    # neck
    fill(8, 27, 23, 29, "g")     # foot
    fill(9, 27, 22, 28, "s")
    for glyph, x0 in ((PE, 5), (KA, 17)):
        for gy, line in enumerate(glyph):
            for gx, ch in enumerate(line):
                if ch == "#":
                    fill(x0 + 2 * gx, 6 + 2 * gy, x0 + 2 * gx + 1, 6 + 2 * gy + 1, "G")
    return rows


def ico(rows):
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom-up
        for x in range(0, 32, 2):
            hi, lo = (INK.get(row[x + i], 0) for i in range(2))
            xor.append(hi << 4 | lo)
        bits = 0
        for x in range(32):
            bits = bits << 1 | (row[x] == ".")
        mask += bits.to_bytes(4, "big")
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 22) + image


if __name__ == "__main__":
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "sumpleks.ico"
    out.write_bytes(ico(picture()))

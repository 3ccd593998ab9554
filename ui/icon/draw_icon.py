#!/usr/bin/env python3
"""Draws the application icon: a small monitor showing "РК" in phosphor green.

Writes ui/sumpleks.ico, 32x32 in 16 colours (4 bits a pixel, with a transparency
mask), for the window; and for desktop menus the same picture as PNG at 32, 64,
128 and 256 pixels (each pixel an exact square, so nothing is blurred) and as
SVG, into packaging/icons/. Run it again after changing the picture below; the
build only uses the files it writes.
"""
import struct
import sys
import zlib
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


def png(rows, scale):
    size = 32 * scale
    raw = bytearray()
    for row in rows:
        line = bytearray([0])  # no filter
        for ch in row:
            r, g, b = PALETTE[INK[ch]] if ch != "." else (0, 0, 0)
            line += bytes((r, g, b, 0 if ch == "." else 255)) * scale
        raw += bytes(line) * scale

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def svg(rows):
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" width="256" height="256" '
             'shape-rendering="crispEdges">']
    for y, row in enumerate(rows):
        x = 0
        while x < 32:  # one rectangle for each run of a colour
            ch = row[x]
            end = x
            while end < 32 and row[end] == ch:
                end += 1
            if ch != ".":
                r, g, b = PALETTE[INK[ch]]
                parts.append(f'<rect x="{x}" y="{y}" width="{end - x}" height="1" fill="#{r:02x}{g:02x}{b:02x}"/>')
            x = end
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


if __name__ == "__main__":
    root = Path(__file__).resolve().parent.parent.parent
    rows = picture()
    (root / "ui" / "sumpleks.ico").write_bytes(ico(rows))
    icons = root / "packaging" / "icons"
    icons.mkdir(parents=True, exist_ok=True)
    for scale in (1, 2, 4, 8):
        (icons / f"{32 * scale}.png").write_bytes(png(rows, scale))
    (icons / "scalable.svg").write_text(svg(rows))

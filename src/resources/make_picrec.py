#!/usr/bin/env python3
"""Writes images/PICrec.bmp: the current-row marker, a 9 x 10 red right-pointing
triangle on white, as a 24-bit uncompressed BMP."""
import struct, os

W, H = 9, 10
RED, WHITE = (255, 70, 75), (255, 255, 255)

def inside(x, y):
    # tip at the right middle, base on the left edge, rows 0..9
    half = min(y, H - 1 - y)          # 0 at the top and bottom rows
    return x <= half * 2 and half >= 1

rows = []
for y in range(H - 1, -1, -1):       # BMP rows run bottom-up
    row = b''
    for x in range(W):
        r, g, b = RED if inside(x, y) else WHITE
        row += bytes((b, g, r))
    row += b'\0' * ((4 - len(row) % 4) % 4)
    rows.append(row)
pixels = b''.join(rows)
header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(pixels), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'images', 'PICrec.bmp')
with open(out, 'wb') as f:
    f.write(header + info + pixels)

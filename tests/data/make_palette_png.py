#!/usr/bin/python3
# Writes the palette PNGs of the preview tests the way ImageMagick stores
# few-colour pictures: colour type 3 (indexed), the smallest bit depth that
# holds the palette. Standard library only (zlib); run from this directory.
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(name, width, height, depth, palette, index, trns=None):
    """index(x, y) gives the palette entry of a pixel."""
    rows = bytearray()
    per_byte = 8 // depth
    for y in range(height):
        rows.append(0)  # filter: none
        line = bytearray((width * depth + 7) // 8)
        for x in range(width):
            shift = 8 - depth * (x % per_byte + 1)
            line[x // per_byte] |= index(x, y) << shift
        rows += line
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        png += chunk(b"tRNS", bytes(trns))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(name, "wb") as f:
        f.write(png)


RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)

# Solid colours, one palette entry, 1 bit per pixel.
write_png("palette_red_640x480.png", 640, 480, 1, [RED], lambda x, y: 0)
write_png("palette_blue_480x640.png", 480, 640, 1, [BLUE], lambda x, y: 0)
# Two colours, 1 bit: left half red, right half green.
write_png("palette_redgreen_1bit.png", 1000, 500, 1, [RED, GREEN], lambda x, y: 0 if x < 500 else 1)
# Four bands of a 16-entry palette, 4 bits per pixel.
bands = [RED, GREEN, BLUE, WHITE] + [(i * 16, i * 16, i * 16) for i in range(12)]
write_png("palette_bands_4bit.png", 400, 300, 4, bands, lambda x, y: y * 4 // 300)
# 8 bits, a transparent middle band (tRNS), red around it.
write_png("palette_band_8bit.png", 300, 300, 8, [RED, BLUE] + [(i, i, i) for i in range(254)],
          lambda x, y: 1 if 100 <= x < 200 else 0, trns=[255, 0])

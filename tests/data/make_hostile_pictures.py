#!/usr/bin/python3
# Writes hostile_pictures/*: tiny pictures written by ImageMagick whose headers
# are then changed to declare an enormous size, as a hostile or damaged file
# does. A preview must refuse or bound them, never freeze or balloon on them.
# Run with /usr/bin/python3 from this directory (imagemagick needed).
import os
import struct
import subprocess
import zlib

OUT = "hostile_pictures"
os.makedirs(OUT, exist_ok=True)


def magick(*args):
    subprocess.run(["convert", *args], check=True)


def patch_jpeg(path, width, height, sof):
    data = bytearray(open(path, "rb").read())
    at = data.find(bytes([0xFF, sof]))
    if at < 0:
        raise SystemExit("%s: no frame header 0x%02X" % (path, sof))
    struct.pack_into(">HH", data, at + 5, height, width)
    open(path, "wb").write(data)


# A progressive JPEG of a few hundred bytes declaring 30000 x 30000: its
# decoder keeps every coefficient of the whole picture (gigabytes).
p = os.path.join(OUT, "progressive_30000.jpg")
magick("-size", "16x16", "plasma:fractal", "-seed", "1", "-interlace", "JPEG", "-quality", "80", p)
patch_jpeg(p, 30000, 30000, 0xC2)

# The same size in a baseline JPEG: decoded at an eighth, rows after rows of nothing.
p = os.path.join(OUT, "baseline_30000.jpg")
magick("-size", "16x16", "gradient:red-blue", "-interlace", "none", "-quality", "80", p)
patch_jpeg(p, 30000, 30000, 0xC0)

# An RLE-compressed 8-bit BMP declaring 16384 x 16384.
p = os.path.join(OUT, "rle_16384.bmp")
magick("-size", "64x64", "xc:red", "-type", "palette", "-compress", "RLE", "BMP3:" + p)
data = bytearray(open(p, "rb").read())
struct.pack_into("<ii", data, 18, 16384, 16384)
open(p, "wb").write(data)

# A PNG declaring 30000 x 30000 (its header's checksum made right again).
p = os.path.join(OUT, "png_30000.png")
magick("-size", "16x16", "xc:green", p)
data = bytearray(open(p, "rb").read())
struct.pack_into(">II", data, 16, 30000, 30000)
struct.pack_into(">I", data, 29, zlib.crc32(bytes(data[12:29])) & 0xFFFFFFFF)
open(p, "wb").write(data)

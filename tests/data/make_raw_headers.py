#!/usr/bin/env python3
"""Writes camera-raw look-alikes into the folder given: the parts of Fujifilm
RAF, Panasonic RW2, Phase One IIQ and Canon CR2 files that say how large the
picture is, laid out as the formats are published (exiftool's tag tables and
the RAF header description), with no pixel data. exiftool reads them back as
those formats, and its "Image Size" is what the tests expect.

    python3 make_raw_headers.py OUTDIR
"""
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1]
jpeg = open(os.path.join(HERE, 'photo', 'nodate.jpg'), 'rb').read()  # 8 x 8, no EXIF

SHORT, LONG, ASCII, UNDEF = 3, 4, 2, 7
SIZES = {SHORT: 2, LONG: 4, ASCII: 1, UNDEF: 1}


def ifd(entries, at, next_ifd=0):
    """A little-endian TIFF directory written at offset `at`, its long values after it."""
    entries = sorted(entries)
    head = struct.pack('<H', len(entries))
    extra = b''
    extra_at = at + 2 + 12 * len(entries) + 4
    for tag, typ, value in entries:
        if typ == ASCII:
            data = value.encode() + b'\0'
            count = len(data)
        elif typ == UNDEF:
            data = value
            count = len(data)
        else:
            values = value if isinstance(value, list) else [value]
            data = b''.join(struct.pack('<H' if typ == SHORT else '<I', v) for v in values)
            count = len(values)
        if len(data) <= 4:
            head += struct.pack('<HHI', tag, typ, count) + data.ljust(4, b'\0')
        else:
            if len(extra) % 2:
                extra += b'\0'
            head += struct.pack('<HHII', tag, typ, count, extra_at + len(extra))
            extra += data
    return head + struct.pack('<I', next_ifd) + extra


def tiff(path, ifd0, exif=None, header=b'II*\0', after_header=b''):
    """A TIFF-structured file: IFD0, and an EXIF directory behind it when given."""
    first = len(header) + 4 + len(after_header)
    body0 = ifd(ifd0 + ([(0x8769, LONG, 0)] if exif else []), first)
    if exif:
        exif_at = first + len(body0)
        exif_at += exif_at % 2
        body0 = ifd(ifd0 + [(0x8769, LONG, exif_at)], first)
        body = body0.ljust(exif_at - first, b'\0') + ifd(exif, exif_at)
    else:
        body = body0
    with open(os.path.join(out, path), 'wb') as f:
        f.write(header + struct.pack('<I', first) + after_header + body)


# Phase One IIQ: the first directory is a placeholder of 1 x 1.
tiff('placeholder.iiq',
     [(0x100, LONG, 1), (0x101, LONG, 1), (0x10F, ASCII, 'Phase One'), (0x110, ASCII, 'IQ180')],
     exif=[(0xA002, LONG, 11608), (0xA003, LONG, 8708)])

# Canon CR2: "CR" 2.0 after the header, the first directory a small preview.
tiff('preview.cr2',
     [(0x100, SHORT, 1620), (0x101, SHORT, 1080), (0x10F, ASCII, 'Canon'), (0x110, ASCII, 'Canon EOS 80D')],
     exif=[(0xA002, LONG, 6000), (0xA003, LONG, 4000)],
     after_header=b'CR\x02\0\0\0\0\0')

# Panasonic RW2: "IIU", the sensor's size and its borders.
rw2 = [(0x01, UNDEF, b'0310'), (0x02, SHORT, 5264), (0x03, SHORT, 3904),
       (0x04, SHORT, 8), (0x05, SHORT, 8), (0x06, SHORT, 3896), (0x07, SHORT, 5192),
       (0x10F, ASCII, 'Panasonic'), (0x110, ASCII, 'DC-G9')]
tiff('borders.rw2', rw2, header=b'IIU\0', after_header=b'\0' * 16)


def raf(path, records):
    """A RAF file: its header, one directory of records (tag, bytes) and the preview JPEG."""
    header = bytearray(b'FUJIFILMCCD-RAW 0201FF383501' + b'X-T5'.ljust(32, b'\0'))
    header += b'0100' + b'\0' * 20
    assert len(header) == 0x54
    directory = struct.pack('>I', len(records)) + b''.join(
        struct.pack('>HH', tag, len(data)) + data for tag, data in records)
    dir_at = 0x94
    jpeg_at = dir_at + len(directory)
    jpeg_at += (-jpeg_at) % 16
    header += struct.pack('>IIII', jpeg_at, len(jpeg), dir_at, len(directory))
    header = bytes(header).ljust(dir_at, b'\0')
    with open(os.path.join(out, path), 'wb') as f:
        f.write(header + directory.ljust(jpeg_at - dir_at, b'\0') + jpeg)


raf('cropped.raf', [(0x100, struct.pack('>HH', 4200, 6384)),
                    (0x110, struct.pack('>HH', 20, 72)),
                    (0x111, struct.pack('>HH', 4160, 6240))])
raf('nocrop.raf', [(0x100, struct.pack('>HH', 4200, 6384))])

shutil.copy(os.path.join(HERE, 'photo', 'dated.tif'), os.path.join(out, 'plain.tif'))

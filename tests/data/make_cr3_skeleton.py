#!/usr/bin/env python3
"""Writes the box skeleton of a Canon CR3 raw (ISO base media: a file type box
of brand "crx ", a movie box holding Canon's uuid box with the EXIF blocks
CMT1-CMT4 as empty little-endian TIFFs, and a small media data box). exiftool
then writes the camera and dates into those blocks, as it does in a real CR3.

usage: make_cr3_skeleton.py OUT.cr3 [--movie-header]"""
import struct
import sys


def box(kind, body):
    return struct.pack('>I', 8 + len(body)) + kind + body


def empty_tiff():
    # byte order, magic, first directory at 8; a directory without entries
    return b'II*\x00' + struct.pack('<IHI', 8, 0, 0)


def movie_header(seconds_since_1904, timescale, duration):
    body = struct.pack('>B3xIIII', 0, seconds_since_1904, seconds_since_1904, timescale, duration)
    body += struct.pack('>IH10x', 0x00010000, 0x0100)                   # rate, volume
    body += struct.pack('>9I', 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
    body += b'\0' * 24 + struct.pack('>I', 2)                           # next track
    return box(b'mvhd', body)


def main():
    out = sys.argv[1]
    canon = bytes.fromhex('85c0b687820f11e08111f4ce462b6a48')
    blocks = box(b'CNCV', b'CanonCR3_001/01.09.00/00.00.00')
    for n in (1, 2, 3, 4):
        blocks += box(b'CMT%d' % n, empty_tiff())
    moov_body = box(b'uuid', canon + blocks)
    if '--movie-header' in sys.argv:
        # 2020-01-01 00:00:00 UTC, one second long
        moov_body = movie_header(3660681600, 1000, 1000) + moov_body
    data = (box(b'ftyp', b'crx ' + struct.pack('>I', 1) + b'crx isom')
            + box(b'moov', moov_body) + box(b'mdat', b'\0' * 16))
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()

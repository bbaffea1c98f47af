#!/usr/bin/python3
# Writes formulas_small.xls: the workbook stream of formulas.xls (made by
# make_formulas_xls.pl) cut after its last record and packed into a compound
# file small enough that the stream lives in the container's mini stream, as
# minimal writers leave it. Run with /usr/bin/python3 from this directory.
import struct

END, FREE, FATSECT = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD

src = open("formulas.xls", "rb").read()
shift = struct.unpack_from("<H", src, 0x1E)[0]
size = 1 << shift
fat = []
for i in range(109):
    s = struct.unpack_from("<I", src, 0x4C + 4 * i)[0]
    if s < 0xFFFFFFFA:
        fat += struct.unpack_from("<%dI" % (size // 4), src, (s + 1) * size)


def chain(start):
    out, s = b"", start
    while s != END:
        out += src[(s + 1) * size:(s + 2) * size]
        s = fat[s]
    return out


directory = chain(struct.unpack_from("<I", src, 0x30)[0])
stream = None
for at in range(0, len(directory), 128):
    e = directory[at:at + 128]
    n = struct.unpack_from("<H", e, 64)[0]
    if n and e[:n - 2].decode("utf-16le") == "Workbook":
        stream = chain(struct.unpack_from("<I", e, 116)[0])[:struct.unpack_from("<I", e, 120)[0]]
# Cut after the last EOF record: the rest is padding.
at, end = 0, 0
while at + 4 <= len(stream):
    kind, length = struct.unpack_from("<HH", stream, at)
    at += 4 + length
    if kind == 0x000A:
        end = at
stream = stream[:end]
assert len(stream) < 4096

mini_count = (len(stream) + 63) // 64
ministream = stream.ljust(mini_count * 64, b"\0")
container_sectors = (len(ministream) + 511) // 512
ministream = ministream.ljust(container_sectors * 512, b"\0")

# Sectors: 0 FAT, 1 directory, 2 mini FAT, 3.. the mini stream.
fat_out = [FATSECT, END, END] + [4 + i for i in range(container_sectors - 1)] + [END]
fat_out += [FREE] * (128 - len(fat_out))
minifat = [i + 1 for i in range(mini_count - 1)] + [END]
minifat += [FREE] * (128 - len(minifat))


def entry(name, kind, child, start, length):
    raw = name.encode("utf-16le") + b"\0\0"
    return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1)
            + struct.pack("<III", FREE, FREE, child) + b"\0" * 16 + struct.pack("<I", 0)
            + b"\0" * 16 + struct.pack("<IQ", start, length))


directory_out = (entry("Root Entry", 5, 1, 3, mini_count * 64) + entry("Workbook", 2, FREE, 0, len(stream))
                 + b"\0" * 128 * 2)
header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
          + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
          + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 2, 1, END, 0)
          + struct.pack("<I", 0) + struct.pack("<I", FREE) * 108)
assert len(header) == 512
with open("formulas_small.xls", "wb") as f:
    f.write(header + struct.pack("<128I", *fat_out) + directory_out
            + struct.pack("<128I", *minifat) + ministream)

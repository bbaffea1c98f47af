#!/usr/bin/python3
# Writes the sequencing trace fixtures (tests/data/trace/*.ab1) from the
# published ABIF description: a 128-byte header holding "ABIF", the version and
# the directory's own entry; 28-byte big-endian directory entries (name,
# number, element type, element size, count, data size, data offset, handle);
# data of four bytes or less stored in the offset field itself. Each written
# file is read back with Biopython's ABIF reader and checked, so the fixtures
# do not rest on our reader alone. Run from this directory.
import math
import os
import struct

from Bio import SeqIO

OUT = "trace"

CHAR, SHORT, DATE, TIME, PSTRING, LONG = 2, 4, 10, 11, 18, 5


class Tag:
    def __init__(self, name, number, etype, esize, count, data):
        self.name, self.number, self.etype, self.esize = name, number, etype, esize
        self.count, self.data = count, data


def t_pstring(name, number, s):
    b = s.encode("utf-8")
    return Tag(name, number, PSTRING, 1, len(b) + 1, bytes([len(b)]) + b)


def t_chars(name, number, s):
    b = s.encode("ascii")
    return Tag(name, number, CHAR, 1, len(b), b)


def t_shorts(name, number, values):
    return Tag(name, number, SHORT, 2, len(values), struct.pack(">%dh" % len(values), *values))


def t_date(name, number, y, m, d):
    return Tag(name, number, DATE, 4, 1, struct.pack(">hBB", y, m, d))


def t_time(name, number, h, mi, s):
    return Tag(name, number, TIME, 4, 1, struct.pack(">BBBB", h, mi, s, 0))


def t_long(name, number, v):
    return Tag(name, number, LONG, 4, 1, struct.pack(">i", v))


def build(tags):
    header_size = 128
    blob = bytearray()
    places = []
    for t in tags:
        if len(t.data) <= 4:
            places.append(None)
        else:
            places.append(header_size + len(blob))
            blob += t.data
    dir_offset = header_size + len(blob)
    directory = bytearray()
    for t, at in zip(tags, places):
        if at is None:
            field = t.data.ljust(4, b"\0")
        else:
            field = struct.pack(">I", at)
        directory += t.name.encode("ascii") + struct.pack(">ihhii", t.number, t.etype, t.esize,
                                                          t.count, len(t.data)) + field + b"\0\0\0\0"
    header = b"ABIF" + struct.pack(">H", 101) + b"tdir" + struct.pack(
        ">ihhiiii", 1, 1023, 28, len(tags), len(directory), dir_offset, 0)
    header = header.ljust(header_size, b"\0")
    return bytes(header + blob + directory)


def peaks_trace(bases, spacing=12, length=None):
    """Four channels of Gaussian peaks, one peak per called base."""
    order = "GATC"
    n = length or spacing * (len(bases) + 1)
    ch = {b: [0] * n for b in order}
    locs = []
    for i, b in enumerate(bases):
        c = spacing // 2 + i * spacing
        locs.append(c)
        for x in range(max(0, c - 8), min(n, c + 9)):
            ch[b][x] += int(900 * math.exp(-((x - c) ** 2) / 8.0))
    return order, [ch[b] for b in order], locs


def trace_tags(sample, well, bases, machine="3730xl-17", date1=(2024, 6, 15), time1=(9, 41, 7)):
    order, chans, locs = peaks_trace(bases)
    tags = []
    if sample is not None:
        tags.append(t_pstring("SMPL", 1, sample))
    if well is not None:
        tags.append(t_pstring("TUBE", 1, well))
    if machine is not None:
        tags.append(t_pstring("MCHN", 1, machine))
    if date1 is not None:
        tags.append(t_date("RUND", 1, *date1))
        tags.append(t_date("RUND", 2, date1[0], date1[1], date1[2] + 1))
    if time1 is not None:
        tags.append(t_time("RUNT", 1, *time1))
        tags.append(t_time("RUNT", 2, 23, 59, 58))
    tags.append(t_chars("FWO_", 1, order))
    for i, c in enumerate(chans):
        tags.append(t_shorts("DATA", 9 + i, c))
    tags.append(t_chars("PBAS", 2, bases))
    tags.append(t_shorts("PLOC", 2, locs))
    tags.append(t_long("NUMB", 1, len(bases)))  # an inline long, read by nobody here
    return tags, chans, locs


def check(path, tags):
    rec = SeqIO.read(path, "abi")
    raw = rec.annotations["abif_raw"]
    for t in tags:
        key = "%s%d" % (t.name, t.number)
        got = raw[key]
        if t.etype == PSTRING:
            want = t.data[1:]
        elif t.etype == CHAR:
            want = t.data
        elif t.etype == SHORT:
            want = struct.unpack(">%dh" % t.count, t.data)
        elif t.etype == DATE:
            y, m, d = struct.unpack(">hBB", t.data)
            want = "%04d-%02d-%02d" % (y, m, d)
        elif t.etype == TIME:
            h, mi, s, _ = struct.unpack(">BBBB", t.data)
            want = "%02d:%02d:%02d" % (h, mi, s)
        elif t.etype == LONG:
            want = struct.unpack(">i", t.data)[0]
        if got != want:
            raise SystemExit("%s: %s reads %r, wrote %r" % (path, key, got, want))


def write(name, tags, verify=True):
    path = os.path.join(OUT, name)
    data = build(tags)
    with open(path, "wb") as f:
        f.write(data)
    if verify:
        check(path, tags)
    return data


def main():
    os.makedirs(OUT, exist_ok=True)
    bases = "ACGTTGCAAGCTAGCTTACGGATCCA"
    tags, _, _ = trace_tags("1120_样品甲", "A01", bases)
    full = write("sample.ab1", tags)
    # Only the run's end date and time, no well, no instrument.
    tags, _, _ = trace_tags("B7", None, "GATTACA", machine=None, date1=None, time1=None)
    tags.append(t_date("RUND", 2, 2023, 12, 31))
    tags.append(t_time("RUNT", 2, 7, 5, 0))
    write("enddate.ab1", tags)
    # No sample name at all.
    tags, _, _ = trace_tags(None, "H12", "CCGG")
    write("nosample.ab1", tags)
    # Cut inside the channel data: the directory is gone with the tail.
    with open(os.path.join(OUT, "truncated.ab1"), "wb") as f:
        f.write(full[: len(full) // 2])
    # A directory that claims a million entries; the real ones still read.
    bad = bytearray(full)
    struct.pack_into(">i", bad, 18, 1_000_000)
    with open(os.path.join(OUT, "hugecount.ab1"), "wb") as f:
        f.write(bytes(bad))


if __name__ == "__main__":
    main()

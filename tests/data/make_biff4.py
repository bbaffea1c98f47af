#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Excel 2.x, 3.0 and 4.0 worksheet files (BIFF2, BIFF3, BIFF4), written
record by record from the published layouts, since no program in Debian
writes them; and beside each, LibreOffice's "as shown" CSV export of it,
made under the Chinese (PRC) locale, as the truth the readers are held to.

These files are a bare record stream, no compound-file container. The
number formats are FORMAT records numbered by their place in the file; a
cell names its format through an XF record (BIFF2: through its own 3-byte
attribute field, and an IXFE record for XF numbers above 62).

Needs: libreoffice-calc-nogui. Run: python3 tests/data/make_biff4.py
Writes tests/data/numberformats/biff{2,3,4}_*.xls and their .csv, and
tests/data/biff2_noxf.xls.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'numberformats')
sys.path.insert(0, HERE)
from zhcn_profile import make_profile  # noqa: E402

NUMBERS = [1234.5678, -1234.5678, 0, 0.4567, 42, 1234.5, 98765432.1]
# 2024-03-01 15:07:18, 2000-01-01, 30 h 15 min, noon
DATES = [45352.630069444446, 36526.0, 1.2604166666666667, 0.5]

NUMBER_CODES = [
    'General', '0', '0.00', '#,##0', '#,##0.00', '"$"#,##0.00;-"$"#,##0.00',
    '#,##0;[Red](#,##0)', '0%', '0.00%', '0.00E+00', '# ?/?', '0;-0;"zero"',
    '"Total: "0.0', '000000',
]
DATE_CODES = ['m/d/yy', 'd-mmm-yy', 'h:mm AM/PM', 'h:mm:ss', 'm/d/yy h:mm',
              'yyyy-mm-dd', '[h]:mm:ss', 'dddd mmmm d']
# per code page: codes and texts only it can write
LOCAL = {
    1252: (['"\u00a3"#,##0.00', '#,##0.00 "\u20ac"'], ['Caf\u00e9', '\u00c4rger', 'na\u00efve']),
    936: (['"\uffe5"#,##0.00', '0.00"\u5143"', 'yyyy"\u5e74"m"\u6708"d"\u65e5"'],
          ['\u7532\u4e59', '\u6587\u4ef6\u540d', '\u5f20\u4e09']),
}


def rec(kind, data):
    return struct.pack('<HH', kind, len(data)) + data


class Writer:
    def __init__(self, version, codepage, date1904=False, xf_records=True, xf_padding=0):
        self.v = version
        self.cp = codepage
        self.enc = {1252: 'cp1252', 936: 'gbk'}[codepage]
        self.date1904 = date1904
        self.xf_records = xf_records
        self.xf_padding = xf_padding  # General XFs ahead of the used ones
        self.formats = []  # codes, their numbers being their places
        self.cells = []
        self.max_row = 0
        self.max_col = 0

    def fmt(self, code):
        if code not in self.formats:
            self.formats.append(code)
        return self.formats.index(code)

    def xf(self, code):
        # XF i + padding (+1 in BIFF3/4 for the style XF ahead) uses format i
        n = self.fmt(code)
        return n + self.xf_padding + (1 if self.v > 2 else 0)

    def text(self, s):
        return s.encode(self.enc)

    def head(self, kind2, kind34, row, col, code):
        self.max_row = max(self.max_row, row + 1)
        self.max_col = max(self.max_col, col + 1)
        xf = self.xf(code)
        fmt = self.fmt(code)
        if self.v == 2:
            out = b''
            ixf = xf if self.xf_records else 0
            if ixf > 62:
                out = rec(0x0044, struct.pack('<H', ixf))
                ixf = 63
            return out, kind2, struct.pack('<HHBBB', row, col, ixf, fmt & 0x3F, 0)
        return b'', kind34, struct.pack('<HHH', row, col, xf)

    def add(self, pre, kind, body, tail=b''):
        self.cells.append(pre + rec(kind, body) + tail)

    def number(self, row, col, value, code='General'):
        if self.v == 2:
            if float(value).is_integer() and 0 <= value <= 65535:
                pre, kind, h = self.head(0x0002, 0, row, col, code)
                return self.add(pre, kind, h + struct.pack('<H', int(value)))
            pre, kind, h = self.head(0x0003, 0, row, col, code)
            return self.add(pre, kind, h + struct.pack('<d', value))
        bits = struct.unpack('<Q', struct.pack('<d', value))[0]
        if float(value).is_integer() and -(1 << 29) <= value < (1 << 29):
            rk = (int(value) << 2) & 0xFFFFFFFF | 0x02
        elif bits & 0x3FFFFFFFF == 0:
            rk = bits >> 32
        else:
            rk = None
        if rk is not None:
            pre, kind, h = self.head(0, 0x027E, row, col, code)
            return self.add(pre, kind, h + struct.pack('<I', rk))
        pre, kind, h = self.head(0, 0x0203, row, col, code)
        self.add(pre, kind, h + struct.pack('<d', value))

    def label(self, row, col, s, code='General'):
        b = self.text(s)
        pre, kind, h = self.head(0x0004, 0x0204, row, col, code)
        self.add(pre, kind, h + (struct.pack('<B', len(b)) if self.v == 2 else struct.pack('<H', len(b))) + b)

    def boolerr(self, row, col, value, error, code='General'):
        pre, kind, h = self.head(0x0005, 0x0205, row, col, code)
        self.add(pre, kind, h + struct.pack('<BB', value, 1 if error else 0))

    def formula(self, row, col, rpn, result, code='General'):
        """result: a number, or a text stored in the STRING record after it."""
        kinds = {2: 0x0006, 3: 0x0206, 4: 0x0406}
        pre, kind, h = self.head(kinds[2], kinds[self.v], row, col, code)
        tail = b''
        if isinstance(result, str):
            value = struct.pack('<BBBBBBH', 0, 0, 0, 0, 0, 0, 0xFFFF)
            b = self.text(result)
            tail = rec(0x0007, struct.pack('<B', len(b)) + b) if self.v == 2 else \
                rec(0x0207, struct.pack('<H', len(b)) + b)
        else:
            value = struct.pack('<d', result)
        if self.v == 2:
            body = h + value + struct.pack('<BB', 0, len(rpn)) + rpn
        else:
            body = h + value + struct.pack('<HH', 0, len(rpn)) + rpn
        self.add(pre, kind, body, tail)

    def string_token(self, s):
        b = self.text(s)
        return struct.pack('<BB', 0x17, len(b)) + b

    def bytes(self):
        v = self.v
        out = rec({2: 0x0009, 3: 0x0209, 4: 0x0409}[v],
                  struct.pack('<HH', v << 8, 0x0010) + (b'' if v == 2 else b'\0\0'))
        out += rec(0x0042, struct.pack('<H', self.cp))
        out += rec(0x0022, struct.pack('<H', 1 if self.date1904 else 0))
        for code in self.formats:
            b = self.text(code)
            body = struct.pack('<B', len(b)) + b
            out += rec(0x041E, b'\0\0' + body) if v == 4 else rec(0x001E, body)
        name = b'Arial'
        if v == 2:
            out += rec(0x0031, struct.pack('<HHB', 200, 0, len(name)) + name)
        else:
            out += rec(0x0231, struct.pack('<HHHB', 200, 0, 0x7FFF, len(name)) + name)
        if self.xf_records:
            if v > 2:  # the style every cell XF hangs from
                out += rec(0x0243 if v == 3 else 0x0443, self.xf_body(0, style=True))
            for _ in range(self.xf_padding):
                out += rec({2: 0x0043, 3: 0x0243, 4: 0x0443}[v], self.xf_body(0))
            for i in range(len(self.formats)):
                out += rec({2: 0x0043, 3: 0x0243, 4: 0x0443}[v], self.xf_body(i))
        if v == 2:
            out += rec(0x0000, struct.pack('<HHHH', 0, self.max_row, 0, self.max_col))
        else:
            out += rec(0x0200, struct.pack('<HHHHH', 0, self.max_row, 0, self.max_col, 0))
        out += b''.join(self.cells)
        out += rec(0x000A, b'')
        return out

    def xf_body(self, fmt, style=False):
        if self.v == 2:
            return struct.pack('<BBBB', 0, 0, fmt & 0x3F, 0)
        if self.v == 3:
            # font, format, locked (+ style), every attribute its own,
            # alignment with the parent style (0) or none (0xFFF), area, border
            kind = 0x05 if style else 0x01
            parent = 0xFFF if style else 0
            return struct.pack('<BBBBHHI', 0, fmt, kind, 0 if style else 0xFC, parent << 4, 0, 0)
        kind = 0x0005 if style else 0x0001
        parent = 0xFFF if style else 0
        return struct.pack('<BBHBBHI', 0, fmt, kind | (parent << 4), 0, 0 if style else 0xFC, 0, 0)


def fill(w, codepage):
    local_codes, texts = LOCAL[codepage]
    r = 0
    w.label(r, 0, 'code')
    for c in range(1, 1 + len(NUMBERS)):
        w.label(r, c, 'v%d' % c)
    for code in NUMBER_CODES + local_codes[:-1 if codepage == 936 else None]:
        r += 1
        w.label(r, 0, code)
        for c, v in enumerate(NUMBERS, 1):
            w.number(r, c, v, code)
    for code in DATE_CODES + (local_codes[-1:] if codepage == 936 else []):
        r += 1
        w.label(r, 0, code)
        for c, v in enumerate(DATES, 1):
            w.number(r, c, v, code)
    r += 1
    w.label(r, 0, 'texts')
    for c, t in enumerate(texts, 1):
        w.label(r, c, t)
    r += 1
    w.label(r, 0, 'formulas')
    # =1+2 and ="甲"&"乙" (or ="ab"&"cd"), their results stored
    w.formula(r, 1, b'\x1e\x01\x00\x1e\x02\x00\x03', 3.0, '0.00')
    a, b = ('\u7532', '\u4e59') if codepage == 936 else ('ab', 'cd')
    w.formula(r, 2, w.string_token(a) + w.string_token(b) + b'\x08', a + b)
    w.boolerr(r, 3, 1, False)
    w.boolerr(r, 4, 0x07, True)


FILES = [
    # name, version, code page, 1904 dates, XF records, XFs ahead (the used
    # ones then need IXFE records)
    ('biff2_western.xls', 2, 1252, False, True, 60),
    ('biff3_gbk.xls', 3, 936, True, True, 0),
    ('biff4_gbk.xls', 4, 936, False, True, 0),
    ('biff4_western.xls', 4, 1252, True, True, 0),
]
# Without XF records a BIFF2 cell's own attribute field names its format.
# LibreOffice shows such cells as General, Excel in their format: the truth
# for this file is biff4_gbk.xls.csv, the same table, not its own export.
NO_XF = ('biff2_noxf.xls', 2, 936, False, False, 0)


def write(folder, name, version, cp, d1904, xfs, padding):
    w = Writer(version, cp, d1904, xfs, padding)
    fill(w, cp)
    path = os.path.join(folder, name)
    with open(path, 'wb') as f:
        f.write(w.bytes())
    return path


def main():
    tmp = tempfile.mkdtemp(prefix='biff4')
    profile = make_profile(tmp)
    csv = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true'
    write(HERE, *NO_XF)
    for name, version, cp, d1904, xfs, padding in FILES:
        path = write(OUT, name, version, cp, d1904, xfs, padding)
        work = os.path.join(tmp, name.replace('.', '_'))
        os.makedirs(work)
        shutil.copy(path, work)
        subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                        '--convert-to', csv, '--outdir', work, os.path.join(work, name)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        made = os.path.join(work, os.path.splitext(name)[0] + '.csv')
        if not os.path.exists(made):
            sys.exit('LibreOffice did not read ' + name)
        shutil.move(made, path + '.csv')
    shutil.rmtree(tmp)


if __name__ == '__main__':
    main()

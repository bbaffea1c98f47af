#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes Excel Binary Workbooks (.xlsb) from Microsoft's published
description of the format ([MS-XLSB], Excel (.xlsb) Binary File Format):
a zip package whose parts are streams of records, each a record type and a
size written as variable-length integers, then the body.

No program here can save .xlsb (LibreOffice only reads it), so these files
are built record by record from that description, and LibreOffice's reading
of them (its "as shown" CSV export under a zh-CN profile, made with
--check) is committed beside them as the truth the tests compare with.

    make_xlsb.py                 writes the fixtures of this folder
    make_xlsb.py --check         and LibreOffice's CSV of each sheet
    make_xlsb.py --from-csv IN OUT SHEET
                                 one sheet of shared strings from a CSV
                                 of plain cells (used by the benchmark)
"""
import csv
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Record types, by their names in the description.
BrtRowHdr, BrtCellBlank, BrtCellRk, BrtCellError, BrtCellBool, BrtCellReal = 0, 1, 2, 3, 4, 5
BrtCellSt, BrtCellIsst, BrtFmlaString, BrtFmlaNum, BrtFmlaBool, BrtFmlaError = 6, 7, 8, 9, 10, 11
BrtSSTItem, BrtFont, BrtFmt, BrtFill, BrtBorder, BrtXF, BrtStyle = 19, 43, 44, 45, 46, 47, 48
BrtCellRString = 62
BrtFileVersion, BrtBeginSheet, BrtEndSheet, BrtBeginBook, BrtEndBook = 128, 129, 130, 131, 132
BrtBeginBundleShs, BrtEndBundleShs, BrtBeginSheetData, BrtEndSheetData = 143, 144, 145, 146
BrtWsProp, BrtWsDim, BrtWbProp, BrtBundleSh, BrtCalcProp = 147, 148, 153, 156, 157
BrtBeginSst, BrtEndSst = 159, 160
BrtBeginStyleSheet, BrtEndStyleSheet = 278, 279
BrtBeginFills, BrtEndFills, BrtBeginFonts, BrtEndFonts = 603, 604, 611, 612
BrtBeginBorders, BrtEndBorders, BrtBeginFmts, BrtEndFmts = 613, 614, 615, 616
BrtBeginCellXFs, BrtEndCellXFs, BrtBeginStyles, BrtEndStyles = 617, 618, 619, 620
BrtBeginCellStyleXFs, BrtEndCellStyleXFs = 626, 627

# Error codes of BErr.
ERRORS = {'#NULL!': 0x00, '#DIV/0!': 0x07, '#VALUE!': 0x0F, '#REF!': 0x17,
          '#NAME?': 0x1D, '#NUM!': 0x24, '#N/A': 0x2A}


def varint(value, most):
    """Seven bits a byte, low bits first, the top bit set while more follow."""
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            break
    assert len(out) <= most
    return bytes(out)


def rec(kind, body=b'', size=None):
    """A record; size overrides the true size (for damaged files)."""
    return varint(kind, 2) + varint(len(body) if size is None else size, 4) + body


def wide(text):
    """XLWideString: a 32-bit count of UTF-16 units, then the units."""
    units = text.encode('utf-16-le')
    return struct.pack('<I', len(units) // 2) + units


def cell(col, style=0):
    return struct.pack('<II', col, style & 0xFFFFFF)


def rk(value):
    """RkNumber for a value that fits one, else None."""
    for x100 in (0, 1):
        v = value * 100 if x100 else value
        if float(v).is_integer() and -(1 << 29) <= v < (1 << 29):
            return ((int(v) << 2) | 2 | x100) & 0xFFFFFFFF
        bits = struct.unpack('<Q', struct.pack('<d', v))[0]
        if bits & 0x3FFFFFFFF == 0:
            return (bits >> 32) & 0xFFFFFFFC | x100
    return None


# Formula tokens, enough for constant expressions.
def ptg_int(n):
    return b'\x1e' + struct.pack('<H', n)


def ptg_num(x):
    return b'\x1f' + struct.pack('<d', x)


def ptg_str(s):
    units = s.encode('utf-16-le')
    return b'\x17' + struct.pack('<H', len(units) // 2) + units


PTG_ADD, PTG_DIV, PTG_CONCAT = b'\x03', b'\x06', b'\x08'


def formula(rgce):
    """grbitFlags, then CellParsedFormula without extra data."""
    return struct.pack('<H', 0) + struct.pack('<I', len(rgce)) + rgce + struct.pack('<I', 0)


class Book:
    """A workbook being put together: shared strings, number formats, sheets."""

    def __init__(self, date1904=False):
        self.date1904 = date1904
        self.strings = []
        self.string_index = {}
        self.formats = []      # (id, code) of the custom formats
        self.xfs = [0]         # number format id of each cell XF; the first is General
        self.sheets = []       # (name, records)

    def sst(self, text):
        if text not in self.string_index:
            self.string_index[text] = len(self.strings)
            self.strings.append(text)
        return self.string_index[text]

    def style(self, fmt):
        """The cell XF for a built-in format id or a custom code."""
        if isinstance(fmt, str):
            ids = [i for i, c in self.formats if c == fmt]
            if ids:
                fid = ids[0]
            else:
                fid = 164 + len(self.formats)
                self.formats.append((fid, fmt))
        else:
            fid = fmt
        if fid not in self.xfs:
            self.xfs.append(fid)
        return self.xfs.index(fid)

    def sheet(self, name, rows):
        """rows: {row: [(col, kind, value, fmt)]}, rows and columns from 0."""
        body = bytearray()
        for r in sorted(rows):
            body += rec(BrtRowHdr, struct.pack('<IIHHBI', r, 0, 300, 0, 0, 0))
            for col, kind, value, fmt in rows[r]:
                s = self.style(fmt) if fmt is not None else 0
                body += self.cell_record(col, kind, value, s)
        self.sheets.append((name, bytes(body)))

    def cell_record(self, col, kind, value, s):
        c = cell(col, s)
        if kind == 'sst':
            return rec(BrtCellIsst, c + struct.pack('<I', self.sst(value)))
        if kind == 'str':
            return rec(BrtCellSt, c + wide(value))
        if kind == 'rstr':
            return rec(BrtCellRString, c + b'\x00' + wide(value))
        if kind == 'num':
            return rec(BrtCellReal, c + struct.pack('<d', value))
        if kind == 'rk':
            return rec(BrtCellRk, c + struct.pack('<I', rk(value)))
        if kind == 'bool':
            return rec(BrtCellBool, c + bytes([1 if value else 0]))
        if kind == 'err':
            return rec(BrtCellError, c + bytes([ERRORS[value]]))
        if kind == 'blank':
            return rec(BrtCellBlank, c)
        if kind == 'fnum':  # (cached value, tokens)
            return rec(BrtFmlaNum, c + struct.pack('<d', value[0]) + formula(value[1]))
        if kind == 'fstr':
            return rec(BrtFmlaString, c + wide(value[0]) + formula(value[1]))
        if kind == 'fbool':
            return rec(BrtFmlaBool, c + bytes([1 if value[0] else 0]) + formula(value[1]))
        if kind == 'ferr':
            return rec(BrtFmlaError, c + bytes([ERRORS[value[0]]]) + formula(value[1]))
        raise ValueError(kind)

    def parts(self):
        wb = bytearray()
        wb += rec(BrtBeginBook)
        wb += rec(BrtFileVersion, b'\x00' * 16 + wide('xl') + wide('7') + wide('7') + wide(''))
        wb += rec(BrtWbProp, struct.pack('<II', 1 if self.date1904 else 0, 0) + wide(''))
        wb += rec(BrtBeginBundleShs)
        for i, (name, _) in enumerate(self.sheets):
            wb += rec(BrtBundleSh, struct.pack('<II', 0, i + 1) + wide('rId%d' % (i + 1)) + wide(name))
        wb += rec(BrtEndBundleShs)
        wb += rec(BrtCalcProp, struct.pack('<IIIdiH', 191029, 1, 100, 0.001, 1, 0))
        wb += rec(BrtEndBook)

        sst = rec(BrtBeginSst, struct.pack('<II', len(self.strings), len(self.strings)))
        for s in self.strings:
            sst += rec(BrtSSTItem, b'\x00' + wide(s))
        sst += rec(BrtEndSst)

        st = bytearray(rec(BrtBeginStyleSheet))
        st += rec(BrtBeginFmts, struct.pack('<I', len(self.formats)))
        for fid, code in self.formats:
            st += rec(BrtFmt, struct.pack('<H', fid) + wide(code))
        st += rec(BrtEndFmts)
        st += rec(BrtBeginFonts, struct.pack('<I', 1))
        st += rec(BrtFont, struct.pack('<HHHHBBBB', 220, 0, 400, 0, 0, 2, 0, 0)
                  + struct.pack('<BBHBBBB', 0x07, 1, 0, 0, 0, 0, 0xFF) + b'\x02' + wide('Calibri'))
        st += rec(BrtEndFonts)
        st += rec(BrtBeginFills, struct.pack('<I', 1))
        st += rec(BrtFill, b'\x00' * 68)
        st += rec(BrtEndFills)
        st += rec(BrtBeginBorders, struct.pack('<I', 1))
        st += rec(BrtBorder, b'\x00' * 51)
        st += rec(BrtEndBorders)
        xf = lambda parent, fid: struct.pack('<HHHHHBBHBB', parent, fid, 0, 0, 0, 0, 0, 0, 0, 0)
        st += rec(BrtBeginCellStyleXFs, struct.pack('<I', 1))
        st += rec(BrtXF, xf(0xFFFF, 0))
        st += rec(BrtEndCellStyleXFs)
        st += rec(BrtBeginCellXFs, struct.pack('<I', len(self.xfs)))
        for fid in self.xfs:
            st += rec(BrtXF, xf(0, fid))
        st += rec(BrtEndCellXFs)
        st += rec(BrtBeginStyles, struct.pack('<I', 1))
        st += rec(BrtStyle, struct.pack('<IHBB', 0, 1, 0, 0) + wide('Normal'))
        st += rec(BrtEndStyles)
        st += rec(BrtEndStyleSheet)

        sheets = []
        for name, body in self.sheets:
            ws = bytearray(rec(BrtBeginSheet))
            ws += rec(BrtWsDim, struct.pack('<IIII', 0, 0, 0, 0))
            ws += rec(BrtBeginSheetData) + body + rec(BrtEndSheetData)
            ws += rec(BrtEndSheet)
            sheets.append(bytes(ws))
        return bytes(wb), bytes(sst), bytes(st), sheets

    def save(self, path, mangle=None):
        wb, sst, st, sheets = self.parts()
        if mangle:
            wb, sst, st, sheets = mangle(wb, sst, st, sheets)
        ns = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
        types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/>'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Default Extension="xml" ContentType="application/xml"/>'
                 + ''.join('<Override PartName="/xl/worksheets/sheet%d.bin" '
                           'ContentType="application/vnd.ms-excel.worksheet"/>' % (i + 1)
                           for i in range(len(sheets)))
                 + '<Override PartName="/xl/styles.bin" ContentType="application/vnd.ms-excel.styles"/>'
                 '<Override PartName="/xl/sharedStrings.bin" ContentType="application/vnd.ms-excel.sharedStrings"/>'
                 '</Types>')
        root = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.bin"/>'
                '</Relationships>' % ns)
        rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                + ''.join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.bin"/>'
                          % (i + 1, ns, i + 1) for i in range(len(sheets)))
                + '<Relationship Id="rId%d" Type="%s/styles" Target="styles.bin"/>' % (len(sheets) + 1, ns)
                + '<Relationship Id="rId%d" Type="%s/sharedStrings" Target="sharedStrings.bin"/>'
                % (len(sheets) + 2, ns)
                + '</Relationships>')
        with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
            z.writestr('[Content_Types].xml', types)
            z.writestr('_rels/.rels', root)
            z.writestr('xl/workbook.bin', wb)
            z.writestr('xl/_rels/workbook.bin.rels', rels)
            for i, ws in enumerate(sheets):
                z.writestr('xl/worksheets/sheet%d.bin' % (i + 1), ws)
            z.writestr('xl/styles.bin', st)
            z.writestr('xl/sharedStrings.bin', sst)


def cells_book(date1904=False):
    """Every kind of cell an .xlsb holds, in several number formats."""
    b = Book(date1904)
    rows = {0: [(0, 'sst', '名称', None), (1, 'sst', '值', None), (2, 'sst', '说明', None)]}
    r = 1

    def put(name, kind, value, fmt=None, note=''):
        nonlocal r
        rows[r] = [(0, 'sst', name, None), (1, kind, value, fmt)]
        if note:
            rows[r].append((2, 'str', note, None))
        r += 1

    put('共享文字', 'sst', '照片_001')
    put('行内文字', 'str', '行内的字 inline')
    put('富文本', 'rstr', '富文本 rich')
    put('整数', 'rk', 42)
    put('负整数', 'rk', -7)
    put('百分之一', 'rk', 12.34, note='x100')
    put('小数', 'rk', 0.5, note='rk double')
    put('实数', 'num', 3.14159265358979)
    put('大数', 'num', 123456789012.0)
    put('小量', 'num', 0.000012345)
    put('千位', 'num', 1234567.891, 4)
    put('千位整', 'num', -9876543, 3)
    put('百分比', 'num', 0.1234, 10)
    put('百分整', 'num', 0.5, 9)
    put('日期', 'rk', 45351, 14)
    put('日期时间', 'num', 45351.5625, 22)
    put('时间', 'num', 0.75, 20)
    put('自定日期', 'rk', 45351, 'yyyy"年"m"月"d"日"')
    put('自定格式', 'num', 2.5, '0.000')
    put('货币', 'num', -1234.5, '#,##0.00;[Red]-#,##0.00')
    put('科学', 'num', 123456.0, 11)
    put('分数', 'num', 1.25, 12)
    put('文字格式', 'sst', '格式里的字', '"前"@"后"')
    put('真', 'bool', True)
    put('假', 'bool', False)
    put('除零', 'err', '#DIV/0!')
    put('无值', 'err', '#N/A')
    put('名称错', 'err', '#NAME?')
    put('公式数', 'fnum', (3.0, ptg_int(1) + ptg_int(2) + PTG_ADD))
    put('公式字', 'fstr', ('甲乙', ptg_str('甲') + ptg_str('乙') + PTG_CONCAT))
    put('公式真', 'fbool', (True, b'\x1d\x01'))
    put('公式错', 'ferr', ('#DIV/0!', ptg_int(1) + ptg_int(0) + PTG_DIV))
    put('公式日期', 'fnum', (45351.0, ptg_num(45351.0)), 14)
    put('空格式', 'blank', None, 4)
    # an empty row, then a last row
    r += 2
    put('末行', 'sst', '最后')
    b.sheet('单元格', rows)
    return b


def write_fixtures():
    made = []
    b = cells_book()
    # a second sheet whose rows and columns do not start at the first
    b.sheet('第二页', {0: [(0, 'sst', '原名', None), (1, 'sst', '新名', None)],
                       1: [(0, 'sst', 'IMG_0001', None), (1, 'sst', '春天', None)],
                       2: [(0, 'str', 'IMG_0002', None), (1, 'rk', 2024, None)],
                       4: [(0, 'sst', 'IMG_0004', None), (1, 'sst', '冬天', None)]})
    # texts that CSV must quote
    b.sheet('引号, 逗号', {0: [(0, 'sst', '原名', None), (1, 'sst', '新名', None)],
                         1: [(0, 'sst', 'a,b', None), (1, 'sst', '说"你好"', None)],
                         2: [(0, 'sst', '两行\n文字', None), (1, 'str', ' 前后空格 ', None)],
                         3: [(0, 'sst', '"', None), (1, 'sst', '回车\r\n换行', None)]})
    b.save(os.path.join(HERE, 'cells.xlsb'))
    made.append('cells.xlsb')

    d = cells_book(date1904=True)
    d.save(os.path.join(HERE, 'date1904.xlsb'))
    made.append('date1904.xlsb')

    # Counts the file claims but does not hold: the reader must go by what is there.
    def claims(wb, sst, st, sheets):
        sst = sst.replace(rec(BrtBeginSst, struct.pack('<II', len(cb.strings), len(cb.strings))),
                          rec(BrtBeginSst, struct.pack('<II', 0xFFFFFFFF, 0xFFFFFFF0)), 1)
        st = st.replace(rec(BrtBeginCellXFs, struct.pack('<I', len(cb.xfs))),
                        rec(BrtBeginCellXFs, struct.pack('<I', 0xFFFFFFFF)), 1)
        return wb, sst, st, sheets
    cb = Book()
    cb.sheet('表', {0: [(0, 'sst', '原名', None), (1, 'sst', '新名', None)],
                    1: [(0, 'sst', 'a', None), (1, 'num', 0.25, 10)]})
    cb.save(os.path.join(HERE, 'claims.xlsb'), claims)
    made.append('claims.xlsb')
    return made


def write_damaged(folder):
    """Files that really are damaged; no LibreOffice truth is needed for them."""
    b = Book()
    b.sheet('表', {0: [(0, 'sst', '原名', None), (1, 'sst', '新名', None)],
                   1: [(0, 'sst', 'a', None), (1, 'sst', 'b', None)]})
    good = os.path.join(folder, 'damaged_base.xlsb')
    b.save(good)
    with open(good, 'rb') as f:
        whole = f.read()
    os.remove(good)
    # the archive cut in the middle
    with open(os.path.join(folder, 'truncated.xlsb'), 'wb') as f:
        f.write(whole[:len(whole) * 2 // 3])

    # the sheet's record stream ends inside a record
    def cut(wb, sst, st, sheets):
        return wb, sst, st, [sheets[0][:-7]]
    b.save(os.path.join(folder, 'cut_record.xlsb'), cut)

    # a cell record that claims far more bytes than the stream holds
    def huge(wb, sst, st, sheets):
        body = rec(BrtRowHdr, struct.pack('<IIHHBI', 1, 0, 300, 0, 0, 0))
        body += rec(BrtCellIsst, cell(0) + struct.pack('<I', 0), size=0x0FFFFFFF)
        ws = rec(BrtBeginSheet) + rec(BrtBeginSheetData) + body
        return wb, sst, st, [ws]
    b.save(os.path.join(folder, 'huge_record.xlsb'), huge)

    # a shared string whose count of characters runs past its record
    def long_string(wb, sst, st, sheets):
        item = b'\x00' + struct.pack('<I', 0x7FFFFFFF) + 'ab'.encode('utf-16-le')
        sst = rec(BrtBeginSst, struct.pack('<II', 1, 1)) + rec(BrtSSTItem, item) + rec(BrtEndSst)
        return wb, sst, st, sheets
    b.save(os.path.join(folder, 'string_overrun.xlsb'), long_string)

    # a record type whose length bytes never end
    def endless(wb, sst, st, sheets):
        ws = rec(BrtBeginSheet) + rec(BrtBeginSheetData) + b'\x07\xff\xff\xff\xff\x01' + b'\x00' * 32
        return wb, sst, st, [ws]
    b.save(os.path.join(folder, 'bad_size.xlsb'), endless)
    return ['truncated.xlsb', 'cut_record.xlsb', 'huge_record.xlsb', 'string_overrun.xlsb', 'bad_size.xlsb']


CSV_FILTER = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1'


def check_with_libreoffice(names):
    """LibreOffice's CSV of every sheet, as <file>.<sheet>.csv."""
    sys.path.insert(0, os.path.dirname(HERE))
    from zhcn_profile import make_profile
    tmp = tempfile.mkdtemp(prefix='xlsb')
    profile = make_profile(tmp)
    for name in names:
        work = os.path.join(tmp, name.replace('.', '_'))
        os.makedirs(work)
        shutil.copy(os.path.join(HERE, name), work)
        subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                        '--convert-to', CSV_FILTER, '--outdir', work, os.path.join(work, name)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stem = os.path.splitext(name)[0]
        outs = [o for o in sorted(os.listdir(work)) if o.endswith('.csv')]
        if not outs:
            raise SystemExit('LibreOffice wrote no CSV for ' + name)
        for out in outs:
            sheet = out[len(stem) + 1:-4] if out.startswith(stem + '-') else ''
            shutil.move(os.path.join(work, out), os.path.join(HERE, name + '.' + sheet + '.csv'))
    shutil.rmtree(tmp)


def from_csv(src, dst, sheet):
    b = Book()
    rows = {}
    with open(src, newline='', encoding='utf-8') as f:
        for r, line in enumerate(csv.reader(f)):
            rows[r] = [(c, 'sst', v, None) for c, v in enumerate(line) if v != '']
    b.sheet(sheet, rows)
    b.save(dst)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == '--from-csv':
        from_csv(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    made = write_fixtures()
    write_damaged(HERE)
    if '--check' in sys.argv:
        check_with_libreoffice(made)


if __name__ == '__main__':
    main()

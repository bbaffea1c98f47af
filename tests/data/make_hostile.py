#!/usr/bin/python3
# Writes hostile/*: damaged and malicious workbooks that each must end in an
# error message or in what can be read, quickly and in little memory, without
# taking the program down. Run with /usr/bin/python3 from this directory,
# after table.xls, table.xlsx and table.ods exist (python3-xlwt needed).
import os
import struct
import zipfile
import zlib
import xlwt
from xlwt import CompoundDoc

OUT = "hostile"
os.makedirs(OUT, exist_ok=True)

SIGNATURE = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"
FREE, END, FATSECT, DIFSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC


def cfb_header(fat_sectors, fat_count, first_dir, first_difat=END, difat_count=0):
    h = bytearray(512)
    h[0:8] = SIGNATURE
    struct.pack_into("<HHHHH", h, 0x18, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<IIIIIIII", h, 0x2C, fat_count, first_dir, 0, 4096, END, 0,
                     first_difat, difat_count)
    for i in range(109):
        struct.pack_into("<I", h, 0x4C + 4 * i, fat_sectors[i] if i < len(fat_sectors) else FREE)
    return h


def dir_entry(name, kind, start, size, child=FREE):
    e = bytearray(128)
    encoded = name.encode("utf-16-le") + b"\0\0"
    e[0:len(encoded)] = encoded
    struct.pack_into("<HBB", e, 64, len(encoded), kind, 1)
    struct.pack_into("<III", e, 68, FREE, FREE, child)
    struct.pack_into("<II", e, 116, start, size)
    return e


def loop_fat(path, sectors):
    """The header names one allocation-table sector 109 times, a chain of
    further table sectors runs into itself, and so do the directory and the
    workbook stream."""
    fat = [FATSECT, 1, 3, 2] + [1] * 124      # 1 -> 1 and 2 -> 3 -> 2: loops
    difat = [0] * 127 + [4]                   # sector 4 names sector 0 again, then itself
    body = bytearray()
    body += struct.pack("<128I", *fat)
    directory = dir_entry("Root Entry", 5, END, 0, child=1) + dir_entry("Workbook", 2, 2, 0x7FFFFFF0)
    body += directory.ljust(512, b"\0")
    body += bytes(1024)                       # sectors 2 and 3
    body += struct.pack("<128I", *difat)
    while len(body) < 512 * sectors:
        body += directory.ljust(512, b"\0")
    header = cfb_header([0] * 109, 109 + 127 * sectors, 1, first_difat=4, difat_count=sectors)
    open(path, "wb").write(bytes(header + body))


loop_fat(os.path.join(OUT, "loopfat.xls"), 60)        # 31 KB
loop_fat(os.path.join(OUT, "loopfat-big.xls"), 510)   # 262 KB


def small_book():
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("对应表")
    for r, row in enumerate([("原名", "新名"), ("IMG_0001", "春节_01")]):
        for c, text in enumerate(row):
            ws.write(r, c, text)
    return wb.get_biff_data()


def patched_book(patch):
    data = bytearray(small_book())
    pos = 0
    while pos + 4 <= len(data):
        rtype, size = struct.unpack_from("<HH", data, pos)
        patch(data, rtype, pos + 4, size)
        pos += 4 + size
    return bytes(data)


def huge_dimensions(data, rtype, at, size):
    if rtype == 0x0200 and size == 14:    # DIMENSIONS: rows 0 to 2^31, 256 columns
        struct.pack_into("<IIHH", data, at, 0, 0x80000000, 0, 256)


def far_cells(data, rtype, at, size):
    if rtype == 0x00FD and size == 10:    # LABELSST cells moved to the last row and column
        struct.pack_into("<HH", data, at, 0xFFFF, 0x00FF)


CompoundDoc.XlsDoc().save(os.path.join(OUT, "rows2g.xls"), patched_book(huge_dimensions))
CompoundDoc.XlsDoc().save(os.path.join(OUT, "farcells.xls"), patched_book(far_cells))


def rewrite_zip(source, target, replace, extra=()):
    """A copy of source with some members' bodies replaced (None drops one)."""
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(target, "w") as out:
        for info in src.infolist():
            body = replace.get(info.filename, src.read(info.filename))
            if body is None:
                continue
            kind = zipfile.ZIP_STORED if info.filename == "mimetype" else zipfile.ZIP_DEFLATED
            out.writestr(info.filename, body, compress_type=kind)
        for name, body in extra:
            out.writestr(name, body, compress_type=zipfile.ZIP_DEFLATED)


# Truncated archives: the central directory, or half the file, missing.
for name in ("table.xlsx", "table.ods"):
    data = open(name, "rb").read()
    base, ext = os.path.splitext(name)
    open(os.path.join(OUT, "truncated" + ext), "wb").write(data[:len(data) // 2])
    open(os.path.join(OUT, "nocentral" + ext), "wb").write(data[:data.rfind(b"PK\x01\x02")])

XLSX_NS = ('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
           'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')


def sheet_xml(rows_xml, prolog=""):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>%s<worksheet %s><sheetData>%s'
            "</sheetData></worksheet>" % (prolog, XLSX_NS, rows_xml)).encode()


# A zip bomb: the first sheet inflates to 1 GiB (whitespace between rows).
def write_bomb(path, size):
    head = sheet_xml('<row r="1"><c r="A1" t="inlineStr"><is><t>原名</t></is></c></row>%s')
    before, after = head.split(b"%s")
    comp = zlib.compressobj(9, zlib.DEFLATED, -15)
    crc = zlib.crc32(before)
    parts = [comp.compress(before)]
    chunk = b" " * (1 << 20)
    for _ in range(size >> 20):
        crc = zlib.crc32(chunk, crc)
        parts.append(comp.compress(chunk))
    crc = zlib.crc32(after, crc)
    parts.append(comp.compress(after))
    parts.append(comp.flush())
    deflated = b"".join(parts)
    total = len(before) + (size >> 20 << 20) + len(after)
    rewrite_zip("table.xlsx", path, {"xl/worksheets/sheet1.xml": b"PLACEHOLDER"})
    # Swap the placeholder member for the bomb: rebuild the archive by hand.
    with zipfile.ZipFile(path) as z:
        members = [(i, z.read(i.filename)) for i in z.infolist()]
    with open(path, "wb") as f:
        central = b""
        for info, body in members:
            if info.filename == "xl/worksheets/sheet1.xml":
                data, c, usize = deflated, crc, total
            else:
                data = zlib.compressobj(9, zlib.DEFLATED, -15)
                data = data.compress(body) + data.flush()
                c, usize = zlib.crc32(body), len(body)
            name = info.filename.encode()
            offset = f.tell()
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, c, len(data),
                                usize, len(name), 0) + name + data)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, c,
                                   len(data), usize, len(name), 0, 0, 0, 0, 0, offset) + name
        start = f.tell()
        f.write(central)
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members),
                            len(central), start, 0))


write_bomb(os.path.join(OUT, "zipbomb.xlsx"), 1 << 30)

# Billion laughs: nested entities in the shared strings and in a sheet.
LAUGHS = ('<!DOCTYPE lolz [<!ENTITY lol "lol">'
          + "".join('<!ENTITY lol%d "%s">' % (i, ("&lol%d;" % (i - 1) if i > 1 else "&lol;") * 10)
                    for i in range(1, 10))
          + "]>")
rewrite_zip("table.xlsx", os.path.join(OUT, "laughs.xlsx"), {
    "xl/sharedStrings.xml": ('<?xml version="1.0" encoding="UTF-8"?>%s<sst %s count="1" '
                             'uniqueCount="1"><si><t>&lol9;</t></si></sst>' % (LAUGHS, XLSX_NS)).encode(),
    "xl/worksheets/sheet2.xml": sheet_xml('<row r="1"><c r="A1" t="inlineStr"><is><t>&lol9;</t>'
                                          '</is></c></row>', LAUGHS),
})

# Shared-string indexes out of range, and cell references beyond the sheet.
rewrite_zip("table.xlsx", os.path.join(OUT, "badindex.xlsx"), {
    "xl/worksheets/sheet2.xml": sheet_xml(
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'
        '<row r="2"><c r="A2" t="s"><v>4294967295</v></c><c r="B2" t="s"><v>1000000</v></c></row>'
        '<row r="3"><c r="A3" t="s"><v>-1</v></c><c r="B3" t="s"><v>99999999999999999999</v></c></row>'),
})
rewrite_zip("table.xlsx", os.path.join(OUT, "farref.xlsx"), {
    "xl/worksheets/sheet2.xml": sheet_xml(
        '<row r="1"><c r="A1" t="inlineStr"><is><t>旧</t></is></c>'
        '<c r="B1" t="inlineStr"><is><t>新</t></is></c></row>'
        '<row r="1048576"><c r="XFD1048576" t="inlineStr"><is><t>角落</t></is></c></row>'
        '<row r="1048577"><c r="XFE1048577" t="inlineStr"><is><t>外面</t></is></c></row>'
        '<row r="4294967297"><c r="A4294967297" t="inlineStr"><is><t>更远</t></is></c>'
        '<c r="ZZZZZZZZ5" t="inlineStr"><is><t>太宽</t></is></c></row>'),
})

# 5,000 sheets declared, all over one small part.
with zipfile.ZipFile("table.xlsx") as src:
    rels = src.read("xl/_rels/workbook.xml.rels").decode()
    book = src.read("xl/workbook.xml").decode()
sheets = "".join('<sheet name="表%d" sheetId="%d" r:id="rIdS%d"/>' % (i, i + 10, i) for i in range(5000))
links = "".join('<Relationship Id="rIdS%d" Type="http://schemas.openxmlformats.org/officeDocument/'
                '2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>' % i for i in range(5000))
rewrite_zip("table.xlsx", os.path.join(OUT, "sheets5000.xlsx"), {
    "xl/workbook.xml": book[:book.find("<sheets>") + 8] + sheets + book[book.find("</sheets>"):],
    "xl/_rels/workbook.xml.rels": rels.replace("</Relationships>", links + "</Relationships>"),
})

ODS_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')


def ods_content(rows_xml):
    return ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s office:version="1.2">'
            '<office:body><office:spreadsheet><table:table table:name="对应表">%s</table:table>'
            "</office:spreadsheet></office:body></office:document-content>" % (ODS_NS, rows_xml)).encode()


def text_cell(t):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % t


BOOLS = ('<table:table-cell office:value-type="boolean" office:boolean-value="true" '
         'table:number-columns-repeated="16384"/>')
rewrite_zip("table.ods", os.path.join(OUT, "repeated.ods"), {
    "content.xml": ods_content(
        "<table:table-row>%s%s</table:table-row>" % (text_cell("原名"), text_cell("新名"))
        + "<table:table-row>%s</table:table-row>" % BOOLS * 200
        + '<table:table-row table:number-rows-repeated="1048000">%s</table:table-row>' % BOOLS),
})
rewrite_zip("table.ods", os.path.join(OUT, "spaces.ods"), {
    "content.xml": ods_content(
        "<table:table-row>%s%s</table:table-row>" % (text_cell("原名"), text_cell("新名"))
        + "<table:table-row>%s%s</table:table-row>"
        % (text_cell("a" + '<text:s text:c="1000"/>' * 200000 + "b"), text_cell("新"))),
})
rewrite_zip("table.ods", os.path.join(OUT, "laughs.ods"), {
    "content.xml": ods_content("<table:table-row>%s</table:table-row>" % text_cell("&lol9;"))
    .replace(b"?>", b"?>" + LAUGHS.encode(), 1),
})

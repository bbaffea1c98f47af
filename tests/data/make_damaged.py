#!/usr/bin/python3
# Writes the unreadable workbooks the reader must refuse without crashing, and
# one odd but readable one. Run with /usr/bin/python3 from this directory,
# after table.xlsx exists.
import struct
import zipfile
import xlwt
from xlwt import CompoundDoc


def small_book():
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("对应表")
    ws.write(0, 0, "原名")
    ws.write(0, 1, "新名")
    ws.write(1, 0, "IMG_0001")
    ws.write(1, 1, "春节_01")
    return wb.get_biff_data()


# protected.xls: a workbook stream that announces encryption (a FILEPASS
# record, RC4) the way Excel does for a file saved with a password. The
# WRITEACCESS record of the same length is turned into it.
data = bytearray(small_book())
pos = 0
while pos + 4 <= len(data):
    rtype, size = struct.unpack_from("<HH", data, pos)
    if rtype == 0x005C:
        struct.pack_into("<HH", data, pos, 0x002F, size)
        struct.pack_into("<H", data, pos + 4, 1)
        break
    pos += 4 + size
else:
    raise SystemExit("no WRITEACCESS record")
CompoundDoc.XlsDoc().save("protected.xls", bytes(data))

# protected.xlsx: what Office writes for an Excel 2007+ workbook with a
# password: a compound file whose stream is named EncryptedPackage.
CompoundDoc.XlsDoc().save("protected.xlsx", bytes(4096))
doc = bytearray(open("protected.xlsx", "rb").read())
old = "Workbook".encode("utf-16-le") + b"\0\0"
at = doc.find(old)
if at < 0:
    raise SystemExit("no Workbook entry")
name = "EncryptedPackage".encode("utf-16-le") + b"\0\0"
doc[at:at + 64] = name.ljust(64, b"\0")
struct.pack_into("<H", doc, at + 64, len(name))
open("protected.xlsx", "wb").write(bytes(doc))

# badxml.xlsx: a sound archive whose first sheet breaks off mid-element.
with zipfile.ZipFile("table.xlsx") as src, zipfile.ZipFile("badxml.xlsx", "w") as out:
    for info in src.infolist():
        body = src.read(info.filename)
        if info.filename == "xl/worksheets/sheet1.xml":
            body = body[:body.find(b"<sheetData>") + 40]
        out.writestr(info.filename, body, compress_type=zipfile.ZIP_DEFLATED)

# noresult.xlsx: the formula cell D3 stored without its result, as some
# writers leave it.
with zipfile.ZipFile("table.xlsx") as src, zipfile.ZipFile("noresult.xlsx", "w") as out:
    for info in src.infolist():
        body = src.read(info.filename)
        if info.filename == "xl/worksheets/sheet1.xml":
            if b"<f>1+2</f><v>3</v>" not in body:
                raise SystemExit("no formula in D3")
            body = body.replace(b"<f>1+2</f><v>3</v>", b"<f>1+2</f>")
        out.writestr(info.filename, body, compress_type=zipfile.ZIP_DEFLATED)

# archive.xlsx: a zip archive that holds no workbook at all.
with zipfile.ZipFile("archive.xlsx", "w") as out:
    out.writestr("readme.txt", "只是一个压缩包\n")

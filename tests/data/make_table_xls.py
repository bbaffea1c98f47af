#!/usr/bin/python3
# Writes table.xls, the correspondence fixture in the Excel 97-2003 format, with
# xlwt (an independent writer): run with /usr/bin/python3 from this directory.
import datetime
import xlwt

wb = xlwt.Workbook(encoding="utf-8")
date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
stamp_style = xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS")

ws = wb.add_sheet("对应表")
# Third header cell left empty on purpose: readers name it F3.
for col, text in enumerate(["原名", "新名", None, "说明"]):
    if text is not None:
        ws.write(0, col, text)
rows = [
    ("IMG_0001", "春节_01", 1),
    ("照片二", "夏天", 3.5),
    (12345, "数字名", 12345678901),
    (datetime.date(2024, 2, 29), "日期名", True),
    ("空新名", None, datetime.datetime(2024, 2, 29, 13, 45, 0)),
    ("重复", "第一", False),
    ("重复", "第二", None),
    ("IMG_0002.jpg", "带后缀.jpg", None),
    ("Case", "大写", None),
    ("长名称ABC", "前缀不算", None),
]
for r, (old, new, extra) in enumerate(rows, start=1):
    for col, value in ((0, old), (1, new), (2, extra)):
        if value is None:
            continue
        if isinstance(value, datetime.datetime):
            ws.write(r, col, value, stamp_style)
        elif isinstance(value, datetime.date):
            ws.write(r, col, value, date_style)
        else:
            ws.write(r, col, value)
ws.write(1, 3, "备注一")
# M/D/YY is a built-in date format of the file format.
ws.write(4, 3, datetime.date(2024, 2, 29), xlwt.easyxf(num_format_str="M/D/YY"))

# The second sheet's table starts at B2.
ws2 = wb.add_sheet("第二页")
ws2.write(1, 1, "旧")
ws2.write(1, 2, "新")
ws2.write(2, 1, "IMG_0001")
ws2.write(2, 2, "换页")

wb.save("table.xls")

#!/usr/bin/python3
# Writes xlwt.xls with python3-xlwt, the writer of many lab scripts: empty
# texts, texts with line breaks, numbers in digit formats, dates, booleans,
# a formula-free sheet with a Chinese name. Run with /usr/bin/python3 from
# this directory.
import datetime
import xlwt

wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("样本表")
fmt = lambda code: xlwt.easyxf(num_format_str=code)
rows = [
    ["原名", "名称", "名称", "说明"],
    ["a", "新a", "", "两行\n文字"],
    ["", "新b", "只有新名", None],
    [(12, "0000"), (345, "000000"), (7, '"S"000'), (3.5, "0.00")],
    [(1234567, "#,##0"), (0.25, "0%"), (12345, "0.00E+00"), 0.1],
    [(datetime.date(2024, 2, 29), "yyyy-mm-dd"), (datetime.datetime(2024, 2, 29, 13, 45), "yyyy-mm-dd hh:mm:ss"),
     True, False],
    [(-5, "0000"), (2.345, "0.00"), (12, "[Red]0000"), 12345678901],
]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        if value is None:
            continue
        if isinstance(value, tuple):
            ws.write(r, c, value[0], fmt(value[1]))
        else:
            ws.write(r, c, value)
second = wb.add_sheet("第二页")
second.write(0, 0, "旧")
second.write(0, 1, "新")
second.write(1, 0, "IMG_0001")
second.write(1, 1, "换页")
wb.save("xlwt.xls")

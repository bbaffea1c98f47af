#!/usr/bin/python3
# Writes table.ods, the correspondence fixture in the OpenDocument format, by
# hand (zip + XML) so that it owes nothing to the reader under test. Run with
# /usr/bin/python3 from this directory.
import zipfile
from xml.sax.saxutils import escape

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"')


def cell(value):
    """A table cell for a Python value; None is an empty cell."""
    if value is None:
        return "<table:table-cell/>"
    if isinstance(value, bool):
        shown = "TRUE" if value else "FALSE"
        return ('<table:table-cell office:value-type="boolean" office:boolean-value="%s">'
                "<text:p>%s</text:p></table:table-cell>" % (str(value).lower(), shown))
    if isinstance(value, (int, float)):
        return ('<table:table-cell office:value-type="float" office:value="%r">'
                "<text:p>%r</text:p></table:table-cell>" % (value, value))
    if isinstance(value, tuple) and value[0] == "formula":  # ("formula", text, result)
        return ('<table:table-cell table:formula="of:%s" office:value-type="float" office:value="%r">'
                "<text:p>%r</text:p></table:table-cell>" % (escape(value[1]), value[2], value[2]))
    if isinstance(value, tuple):  # ("date", iso text)
        return ('<table:table-cell table:style-name="%s" office:value-type="date" '
                'office:date-value="%s"><text:p>%s</text:p></table:table-cell>'
                % ("ceDate" if "T" not in value[1] else "ceStamp", value[1],
                   value[1].replace("T", " ")))
    return ('<table:table-cell office:value-type="string"><text:p>%s</text:p>'
            "</table:table-cell>" % escape(value))


def table(name, rows):
    out = ['<table:table table:name="%s">' % escape(name)]
    width = max(len(r) for r in rows)
    out.append('<table:table-column table:number-columns-repeated="%d"/>' % width)
    for r in rows:
        out.append("<table:table-row>%s</table:table-row>" % "".join(cell(v) for v in r))
    out.append("</table:table>")
    return "".join(out)


first = [
    ["原名", "新名", None, "说明"],  # the empty header cell is named F3
    ["IMG_0001", "春节_01", 1, "备注一"],
    ["照片二", "夏天", 3.5, ("formula", "=1+2", 3)],
    [12345, "数字名", 12345678901],
    [("date", "2024-02-29"), "日期名", True, ("date", "2024-02-29")],
    ["空新名", None, ("date", "2024-02-29T13:45:00")],
    ["重复", "第一", False],
    ["重复", "第二"],
    ["IMG_0002.jpg", "带后缀.jpg"],
    ["Case", "大写"],
    ["长名称ABC", "前缀不算"],
]
# The second sheet's table starts at B2.
second = [[None], [None, "旧", "新"], [None, "IMG_0001", "换页"]]

styles = (
    '<office:automatic-styles>'
    '<number:date-style style:name="NDate"><number:year number:style="long"/><number:text>-</number:text>'
    '<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>'
    '</number:date-style>'
    '<number:date-style style:name="NStamp"><number:year number:style="long"/><number:text>-</number:text>'
    '<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>'
    '<number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text>'
    '<number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/>'
    '</number:date-style>'
    '<style:style style:name="ceDate" style:family="table-cell" style:data-style-name="NDate"/>'
    '<style:style style:name="ceStamp" style:family="table-cell" style:data-style-name="NStamp"/>'
    '</office:automatic-styles>')

content = ('<?xml version="1.0" encoding="UTF-8"?>'
           '<office:document-content %s office:version="1.2">%s<office:body><office:spreadsheet>%s%s'
           '</office:spreadsheet></office:body></office:document-content>'
           % (NS, styles, table("对应表", first), table("第二页", second)))
manifest = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
            '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
            '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
            '</manifest:manifest>')



def write(name, text):
    with zipfile.ZipFile(name, "w") as z:
        # The mimetype entry comes first and uncompressed, as the format asks.
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml", manifest, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", text, compress_type=zipfile.ZIP_DEFLATED)


write("table.ods", content)

# formulas.ods: formula results and value types as LibreOffice stores them;
# the same names as formulas.xls where both have the case.
CALCEXT = 'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"'


def raw(attrs, shown):
    return '<table:table-cell %s><text:p>%s</text:p></table:table-cell>' % (attrs, escape(shown))


def text_cell(value):
    return raw('office:value-type="string"', value)


def formula(expr):
    return 'table:formula="of:%s"' % escape(expr, {'"': "&quot;"})


rows = [
    [text_cell("原名"), text_cell("新名")],
    [text_cell("文字结果"), raw(formula('="A"&"B"') + ' office:value-type="string" office:string-value="春节_公式" '
                             'calcext:value-type="string"', "春节_公式")],
    [raw(formula('="IMG_"&"0003"') + ' office:value-type="string" office:string-value="IMG_0003"', "IMG_0003"),
     raw(formula('="X"') + ' office:value-type="string"', "公式键")],
    [text_cell("数字结果"), raw(formula("=1+2") + ' office:value-type="float" office:value="3"', "3")],
    [text_cell("布尔结果"), raw(formula("=1=1") + ' office:value-type="boolean" office:boolean-value="true"', "TRUE")],
    [text_cell("假值结果"), raw('office:value-type="boolean" office:boolean-value="false"', "FALSE")],
    [text_cell("错误结果"), raw(formula("=1/0") + ' office:value-type="string" office:string-value="" '
                             'calcext:value-type="error"', "#DIV/0!")],
    [text_cell("空结果"), raw(formula('=""') + ' office:value-type="string" office:string-value=""', "")],
    [text_cell("日期结果"), raw(formula("=DATE(2024;2;29)") + ' office:value-type="date" '
                             'office:date-value="2024-02-29"', "2024-02-29")],
    [text_cell("百分比"), raw('office:value-type="percentage" office:value="0.5"', "50%")],
    [text_cell("货币"), raw('office:value-type="currency" office:currency="CNY" office:value="12.5"', "¥12.50")],
    [text_cell("时间"), raw('office:value-type="time" office:time-value="PT13H45M00S"', "13:45:00")],
    [raw('table:number-columns-repeated="1" office:value-type="string"', "重复列"),
     raw('table:number-columns-repeated="2" office:value-type="boolean" office:boolean-value="true"', "TRUE")],
    [text_cell("普通"), text_cell("文字")],
]
formulas = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<office:document-content %s %s office:version="1.2"><office:body><office:spreadsheet>'
            '<table:table table:name="公式"><table:table-column table:number-columns-repeated="3"/>%s'
            '</table:table></office:spreadsheet></office:body></office:document-content>'
            % (NS, CALCEXT, "".join("<table:table-row>%s</table:table-row>" % "".join(r) for r in rows)))
write("formulas.ods", formulas)

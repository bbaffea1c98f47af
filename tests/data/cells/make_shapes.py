#!/usr/bin/python3
# Writes shapes.xlsx and shapes.ods by hand (zip + XML): cell shapes that only
# some programs write, so no office suite at hand produces them. Run with
# /usr/bin/python3 from this directory.
import zipfile

# --- shapes.xlsx -------------------------------------------------------------
# The first shared string is empty, rich text comes in runs with a phonetic
# hint, inline strings stand beside shared ones, a row and some cells have
# no reference, one index points past the table and one reference past the
# sheet's limits.
MAIN = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
strings = ["", "原名", "新名", "a", "新a", "b", "c"]
sst = "".join("<si><t>%s</t></si>" % s if s else "<si><t/></si>" for s in strings)
sst += ('<si><r><rPr><b/></rPr><t>富</t></r><r><t xml:space="preserve">文 本</t></r>'
        '<rPh sb="0" eb="1"><t>フ</t></rPh></si>')  # index 7
sheet = (
    '<?xml version="1.0" encoding="UTF-8"?><worksheet %s %s><sheetData>'
    '<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" t="s"><v>2</v></c>'
    '<c r="C1" t="inlineStr"><is><t>说明</t></is></c></row>'
    '<row r="2"><c r="A2" t="s"><v>3</v></c><c r="B2" t="s"><v>4</v></c><c r="C2" t="s"><v>7</v></c></row>'
    '<row r="3"><c r="A3" t="s"><v>5</v></c><c r="B3" t="s"><v>0</v></c>'
    '<c r="C3" t="inlineStr"><is><r><t>内</t></r><r><t>联</t></r></is></c></row>'
    '<row r="4"><c r="A4" t="s"><v>0</v></c><c r="B4" t="inlineStr"><is><t>新空</t></is></c></row>'
    # no row number, no cell references: the next row, columns in order
    '<row><c t="s"><v>6</v></c><c t="inlineStr"><is><t>新c</t></is></c><c t="str"><v>公式</v></c></row>'
    '<row r="6"><c r="A6" t="inlineStr"><is><t>d</t></is></c><c r="B6" t="s"><v>999</v></c>'
    '<c r="C6" t="e"><v>#N/A</v></c><c r="XFE6" t="inlineStr"><is><t>界外</t></is></c></row>'
    '<row r="7"><c r="A7" t="inlineStr"><is><t>e</t></is></c><c r="B7" t="b"><v>1</v></c>'
    '<c r="C7" t="d"><v>2024-02-29T13:45:00</v></c></row>'
    '<row r="8"><c r="A8" t="inlineStr"><is><t>f</t></is></c><c r="B8" s="1"><v>12</v></c>'
    '<c r="C8" s="2"><v>45351</v></c></row>'
    '<row r="1048577"><c r="A1048577" t="inlineStr"><is><t>界外</t></is></c></row>'
    '</sheetData></worksheet>' % (MAIN, REL))
styles = (
    '<?xml version="1.0" encoding="UTF-8"?><styleSheet %s>'
    '<numFmts count="1"><numFmt numFmtId="164" formatCode="0000"/></numFmts>'
    '<cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs>'
    '<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/></cellXfs>'
    '</styleSheet>' % MAIN)
workbook = ('<?xml version="1.0" encoding="UTF-8"?><workbook %s %s><sheets>'
            '<sheet name="对应表" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN, REL))
rels = ('<?xml version="1.0" encoding="UTF-8"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/sharedStrings.xml"/>'
        '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
        '</Relationships>')
root_rels = ('<?xml version="1.0" encoding="UTF-8"?>'
             '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
             '</Relationships>')
types = ('<?xml version="1.0" encoding="UTF-8"?>'
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
         '</Types>')
with zipfile.ZipFile("shapes.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", types)
    z.writestr("_rels/.rels", root_rels)
    z.writestr("xl/workbook.xml", workbook)
    z.writestr("xl/_rels/workbook.xml.rels", rels)
    z.writestr("xl/sharedStrings.xml",
               '<?xml version="1.0" encoding="UTF-8"?><sst %s count="9" uniqueCount="8">%s</sst>' % (MAIN, sst))
    z.writestr("xl/styles.xml", styles)
    z.writestr("xl/worksheets/sheet1.xml", sheet)

# --- shapes.ods --------------------------------------------------------------
# A group column merged over three rows (covered cells), repeated columns and
# rows (a million empty ones among them), spaces, tabs, line breaks and
# paragraphs, a comment, a formula whose result is "", an error value, and a
# number style with leading zeros and a literal, reached through the
# column's default cell style.
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
      'xmlns:dc="http://purl.org/dc/elements/1.1/" '
      'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"')


def s(text):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % text


rows = [
    s("原名") + s("新名") + s("组") + s("说明"),
    s("a") + s("新a") + '<table:table-cell table:number-rows-spanned="3" office:value-type="string">'
    '<text:p>甲组</text:p></table:table-cell>' + s("三<text:s text:c=\"3\"/>空格"),
    s("b") + s("新b") + "<table:covered-table-cell/>" + s("制表<text:tab/>符"),
    s("c") + s("新c") + '<table:covered-table-cell office:value-type="string"><text:p>藏</text:p>'
    '</table:covered-table-cell>' + s("换<text:line-break/>行"),
    s("d") + '<table:table-cell table:formula="of:=&quot;&quot;" office:value-type="string" '
    'office:string-value="" calcext:value-type="string"><text:p/></table:table-cell>'
    + '<table:table-cell/>' + '<table:table-cell office:value-type="string"><text:p>第一段</text:p>'
    '<text:p>第二段</text:p></table:table-cell>',
    s("e") + '<table:table-cell table:formula="of:=1/0" office:value-type="string" office:string-value="" '
    'calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>'
    + '<table:table-cell office:value-type="float" office:value="12"><text:p>S0012</text:p></table:table-cell>'
    + '<table:table-cell office:value-type="string"><office:annotation><dc:creator>某人</dc:creator>'
    '<text:p>批注</text:p></office:annotation><text:p>有批注</text:p></table:table-cell>',
    s("f") + '<table:table-cell office:value-type="boolean" office:boolean-value="true" '
    'table:number-columns-repeated="2"><text:p>TRUE</text:p></table:table-cell>'
    + s("多余   空白"),
]
body = "".join("<table:table-row>%s</table:table-row>" % r for r in rows)
# The same row twice, then a million empty rows of a thousand empty columns.
body += ('<table:table-row table:number-rows-repeated="2">%s%s'
         '<table:table-cell table:number-columns-repeated="2"/></table:table-row>' % (s("g"), s("新g")))
body += ('<table:table-row table:number-rows-repeated="1000000">'
         '<table:table-cell table:number-columns-repeated="1000"/></table:table-row>')
content = (
    '<?xml version="1.0" encoding="UTF-8"?><office:document-content %s office:version="1.2">'
    '<office:automatic-styles>'
    '<number:number-style style:name="N9"><number:text>S</number:text>'
    '<number:number number:decimal-places="0" number:min-integer-digits="4"/></number:number-style>'
    '<style:style style:name="ceS" style:family="table-cell" style:data-style-name="N9"/>'
    '</office:automatic-styles>'
    '<office:body><office:spreadsheet><table:table table:name="合并与重复">'
    '<table:table-column table:number-columns-repeated="2"/>'
    '<table:table-column table:default-cell-style-name="ceS"/>'
    '<table:table-column table:number-columns-repeated="16381"/>%s</table:table>'
    '<table:table table:name="第二页"><table:table-row>%s%s</table:table-row>'
    '<table:table-row>%s%s</table:table-row></table:table>'
    '</office:spreadsheet></office:body></office:document-content>'
    % (NS, body, s("旧"), s("新"), s("IMG_0001"), s("换页")))
with zipfile.ZipFile("shapes.ods", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet", compress_type=zipfile.ZIP_STORED)
    z.writestr("content.xml", content)

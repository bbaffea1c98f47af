#!/usr/bin/python3
# Writes tests/data/kinds/: the tables users bring besides workbooks, and
# workbooks written by programs that do not calculate. openpyxl (Debian
# python3-openpyxl) writes the .xlsx files; the text, web and XML tables are
# written here byte by byte, as the exporting systems write them.
# Run from tests/data.
import os
import struct
import zipfile

import openpyxl

OUT = 'kinds'
os.makedirs(OUT, exist_ok=True)


def put(name, data):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)


rows = [('原名', '新名'), ('照片一', '春节'), ('IMG_0001', '夏天_01'), ('照片"三"', 'a,b')]

# "Unicode text": UTF-16 little-endian with its mark, tab-separated, CR LF.
put('utf16le.txt', b'\xff\xfe' + '\r\n'.join('\t'.join(r) for r in rows).encode('utf-16-le') + '\r\n'.encode('utf-16-le'))
# The same big-endian, comma-separated, the quotes as CSV wants them.
csv = '\n'.join(','.join('"%s"' % c.replace('"', '""') for c in r) for r in rows) + '\n'
put('utf16be.csv', b'\xfe\xff' + csv.encode('utf-16-be'))
# UTF-16 without its mark, and bytes that are neither UTF-8 nor GB18030.
put('nomark16.txt', '原名\tIMG\r\n'.encode('utf-16-le'))
put('noencoding.csv', b'\x80\x80,\xff\xfe\x00\n')

# A web system's order list saved as .xls: a GBK page, a title above the
# table, entities, a spanning cell, a line break, a second table left out.
page = '''<html><head><meta http-equiv="Content-Type" content="text/html; charset=gbk">
<title>订单</title><style>td { color: red }</style></head><body>
<h1>订单导出</h1>
<table border="1">
<tr><th>原名</th><th>新名</th><th>备注</th></tr>
<tr><td>照片一</td><td> 春节 &amp; 元宵 </td><td>&lt;无&gt;</td></tr>
<tr><td colspan="2">合并</td><td>第三列</td></tr>
<tr><td>IMG_0001</td><td>第一行<br>第二行</td><td>&#20013;&#x6587;&nbsp;x</td></tr>
<tr><td>嵌套</td><td><table><tr><td>里</td><td>面</td></tr></table></td><td></td></tr>
</table>
<table><tr><td>别的表</td></tr></table>
</body></html>
'''
put('web.xls', page.encode('gbk'))

# Excel 2003 XML under a .xls name: two worksheets, skipped places, types,
# a formula without its result.
xml = '''<?xml version="1.0" encoding="UTF-8"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:html="http://www.w3.org/TR/REC-html40">
 <Worksheet ss:Name="订单">
  <Table>
   <Row><Cell><Data ss:Type="String">原名</Data></Cell><Cell><Data ss:Type="String">新名</Data></Cell>
    <Cell ss:Index="4"><Data ss:Type="String">数</Data></Cell></Row>
   <Row><Cell><Data ss:Type="String">照片一</Data></Cell><Cell><ss:Data ss:Type="String"
    xmlns="http://www.w3.org/TR/REC-html40"><B>春</B>节</ss:Data></Cell>
    <Cell ss:Index="4"><Data ss:Type="Number">12.50</Data></Cell></Row>
   <Row ss:Index="4"><Cell><Data ss:Type="String">IMG_0001</Data></Cell>
    <Cell ss:Formula="=A4&amp;&quot;x&quot;"/><Cell><Data ss:Type="Boolean">1</Data></Cell>
    <Cell><Data ss:Type="DateTime">2024-02-29T00:00:00.000</Data></Cell></Row>
   <Row><Cell ss:MergeAcross="1"><Data ss:Type="String">合并</Data></Cell><Cell><Data ss:Type="String">C5</Data></Cell></Row>
  </Table>
 </Worksheet>
 <Worksheet ss:Name="第二页">
  <Table><Row><Cell><Data ss:Type="String">旧</Data></Cell><Cell><Data ss:Type="String">新</Data></Cell></Row></Table>
 </Worksheet>
</Workbook>
'''
put('sheet2003.xls', xml.encode('utf-8'))

# .xlsx strings with escapes, as Excel stores them: a carriage return, a tab,
# and text typed as "_x000D_lit" (its underscore escaped).
def xlsx(name, sheet_rows, strings):
    ct = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
          '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
          '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
          '</Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    wb = ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
          'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
          '<sheet name="表" sheetId="1" r:id="rId1"/></sheets></workbook>')
    wbrels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
              '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
              '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
              '</Relationships>')
    sst = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
           + ''.join('<si><t xml:space="preserve">%s</t></si>' % s for s in strings) + '</sst>')
    sheet = ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
             + ''.join('<row r="%d">%s</row>' % (i + 1, r) for i, r in enumerate(sheet_rows)) + '</sheetData></worksheet>')
    with zipfile.ZipFile(os.path.join(OUT, name), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', ct)
        z.writestr('_rels/.rels', rels)
        z.writestr('xl/workbook.xml', wb)
        z.writestr('xl/_rels/workbook.xml.rels', wbrels)
        z.writestr('xl/sharedStrings.xml', sst)
        z.writestr('xl/worksheets/sheet1.xml', sheet)


xlsx('escapes.xlsx', [
    '<c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>',
    '<c r="A2" t="s"><v>2</v></c><c r="B2" t="s"><v>3</v></c>',
    '<c r="A3" t="inlineStr"><is><t>丙_x0009_丁</t></is></c><c r="B3" t="s"><v>4</v></c>',
    '<c r="A4" t="s"><v>5</v></c><c r="B4"><f>1+1</f></c>',
    '<c r="A5" t="s"><v>6</v></c><c r="B5"><f>A5&amp;"x"</f><v></v></c>',
    '<c r="A6" t="s"><v>7</v></c><c r="B6" t="str"><f>""</f><v></v></c>',
], ['原名', '新名', '甲_x000D_乙', '_x005F_x000D_lit', '_x4E2D_', '无结果', '空结果', '空文字'])

# openpyxl stores formulas without results.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '公式'
ws.append(['原名', '新名'])
ws.append(['照片一', '=CONCATENATE("春","节")'])
ws.append(['=LOWER("IMG_0001")', '夏天'])
ws.append(['照片三', '=1+2'])
ws.append(['照片四', '秋天'])
ws.append(['照片四', '冬天'])
ws.append(['照片五', '一'])
ws.append(['照片五', '二'])
ws.append(['照片五', '三'])
wb.save(os.path.join(OUT, 'nocache.xlsx'))

# A title above the table, a blank row, then the field names in row 3.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '订单'
ws['A1'] = '2024 年订单导出'
ws.append([])
ws.append(['原名', '新名'])
ws.append(['照片一', '春节'])
ws.append(['IMG_0001', '夏天'])
wb.save(os.path.join(OUT, 'titled.xlsx'))

# One heading repeated across all 16,384 columns.
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet('名称')
ws.append(['名称'] * 16384)
ws.append(['a'] * 2)
wb.save(os.path.join(OUT, 'repeatedheads.xlsx'))

# formulas.xls (Spreadsheet::WriteExcel) with two cached results cleared as
# a writer that does not calculate leaves them: a text formula holding the
# number 0 and no STRING record after it.
data = bytearray(open('formulas.xls', 'rb').read())
cleared = 0
i = 0
while True:
    i = data.find(b'\x06\x00', i)
    if i < 0:
        break
    size, row, col = struct.unpack_from('<HHH', data, i + 2)
    if 20 <= size <= 200 and (row, col) in ((1, 1), (2, 0)) and data[i + 4 + 12:i + 4 + 14] == b'\xff\xff' \
            and data[i + 4 + 6] == 0:
        data[i + 4 + 6:i + 4 + 14] = b'\x00' * 8
        cleared += 1
    i += 2
assert cleared == 2, cleared
put('formulas_nocache.xls', bytes(data))

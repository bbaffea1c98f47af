#!/usr/bin/python3
"""Web-page tables and Excel 2003 XML files as web systems save them under a
.xls name, and the truth beside each: <file>.csv, LibreOffice's own "as shown"
CSV export of the file, made with a profile set to the Chinese (PRC) locale.

spans.xls        an HTML table with rowspan and colspan, written here.
gnumeric_spans.xls  merged cells of an openpyxl workbook as Gnumeric's
                 ssconvert writes them to HTML 4.0.
named2003.xls    Excel 2003 XML with the named formats Excel writes
                 ("Fixed", "Percent", "Short Date" ...) and format codes,
                 written here byte by byte as Excel writes them.
lo2003.xls       ../numberformats/formats.fods saved by LibreOffice as
                 "MS Excel 2003 XML".

Needs: libreoffice-calc-nogui, gnumeric, python3-openpyxl. Run from anywhere:
python3 tests/data/markup/make_markup.py
Only its output is kept in the tree; the tests need no office suite.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from zhcn_profile import make_profile  # noqa: E402
# every sheet to a file of its own: <stem>-<sheet>.csv
CSV = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1'


def put(name, text):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(text.encode('utf-8'))


SPANS = '''<html><head><meta charset="utf-8"><title>订单</title></head><body>
<table border="1">
<thead><tr><th>原名</th><th>新名</th><th>备注</th><th rowspan="3">竖排</th></tr></thead>
<tbody>
<tr><td rowspan="2">照片一</td><td>春节</td><td>甲</td></tr>
<tr><td>夏天</td><td>乙</td></tr>
<tr><td>IMG_0001</td><td colspan="2" rowspan="2">宽高</td><td>丙</td></tr>
<tr><td>IMG_0002</td><td>丁</td></tr>
<tr><td ROWSPAN=3 class="x">三行</td><td>秋天</td><td rowspan="0">零</td><td>戊</td></tr>
<tr><td>冬天</td><td>己</td><td>庚</td></tr>
<tr><td colspan="2" title='colspan="9"'>两列</td><td>辛</td></tr>
<tr><td>IMG_0003</td><td colspan=" 2">前有空格</td><td>壬</td></tr>
</tbody></table></body></html>
'''


# Excel 2003 XML as Excel saves it: styles by id, named formats or codes in
# ss:NumberFormat, dates as ISO text. Column A names the format.
NAMED = ['General', 'General Number', 'General Date', 'Long Date', 'Medium Date', 'Short Date',
         'Long Time', 'Medium Time', 'Short Time', 'Currency', 'Euro Currency', 'Fixed', 'Standard',
         'Percent', 'Scientific', 'Yes/No', 'True/False', 'On/Off', '0', '0.00', '#,##0', '#,##0.00',
         '0%', '0.00E+00', '@', '&quot;¥&quot;#,##0.00', '[$¥-804]#,##0.00;[Red]\\-[$¥-804]#,##0.00',
         'yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;', 'yyyy/m/d h:mm', '[h]:mm:ss', 'h:mm AM/PM',
         '0;-0;&quot;零&quot;', 'mmm d, yyyy']
NUMBERS = ['1234.5678', '-1234.5678', '0', '0.4567']
# Excel writes serial 1.2604 (30 h 15 min) as 1900-01-01T06:15 and a time of
# day alone (serial 0.63) on 1899-12-31.
DATES = ['2024-03-01T15:07:18.000', '1900-01-01T06:15:00.000', '1899-12-31T15:07:18.000']


def named2003():
    styles = ['  <Style ss:ID="Default" ss:Name="Normal"><Alignment ss:Vertical="Bottom"/>'
              '<Font ss:FontName="宋体" x:CharSet="134" ss:Size="11"/></Style>',
              # a style that takes its format from its parent, a named style
              '  <Style ss:ID="s89" ss:Name="金额"><NumberFormat ss:Format="Fixed"/></Style>',
              '  <Style ss:ID="s90" ss:Parent="s89"><Font ss:Bold="1"/></Style>']
    rows = []
    for i, code in enumerate(NAMED):
        sid = 's%d' % (21 + i)
        styles.append('  <Style ss:ID="%s"><NumberFormat ss:Format="%s"/></Style>' % (sid, code))
        cells = ['<Cell><Data ss:Type="String">%s</Data></Cell>' % code.replace('&quot;', '\'')]
        cells += ['<Cell ss:StyleID="%s"><Data ss:Type="Number">%s</Data></Cell>' % (sid, v) for v in NUMBERS]
        cells += ['<Cell ss:StyleID="%s"><Data ss:Type="DateTime">%s</Data></Cell>' % (sid, v) for v in DATES]
        cells.append('<Cell ss:StyleID="%s"><Data ss:Type="String">甲乙</Data></Cell>' % sid)
        rows.append('   <Row>' + ''.join(cells) + '</Row>')
    # a row's style for its cells without one, and the parent's format
    rows.append('   <Row ss:StyleID="s34"><Cell><Data ss:Type="String">row Percent</Data></Cell>'
                '<Cell><Data ss:Type="Number">0.025</Data></Cell>'
                '<Cell ss:StyleID="s90"><Data ss:Type="Number">3.5</Data></Cell></Row>')
    return ('<?xml version="1.0"?>\n<?mso-application progid="Excel.Sheet"?>\n'
            '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"\n'
            ' xmlns:o="urn:schemas-microsoft-com:office:office"\n'
            ' xmlns:x="urn:schemas-microsoft-com:office:excel"\n'
            ' xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"\n'
            ' xmlns:html="http://www.w3.org/TR/REC-html40">\n'
            ' <Styles>\n' + '\n'.join(styles) + '\n </Styles>\n'
            ' <Worksheet ss:Name="formats">\n  <Table>\n'
            '   <Column ss:Width="160" ss:Span="8"/>\n' + '\n'.join(rows) +
            '\n  </Table>\n </Worksheet>\n'
            # a column's style for its cells without one
            ' <Worksheet ss:Name="columns">\n  <Table>\n'
            '   <Column ss:Width="80"/><Column ss:StyleID="s32" ss:Span="1"/><Column ss:Width="80" ss:Span="1"/>\n'
            '   <Row>' + ''.join('<Cell><Data ss:Type="String">%s</Data></Cell>' % c for c in 'ABCDE') + '</Row>\n'
            '   <Row><Cell><Data ss:Type="String">名</Data></Cell><Cell><Data ss:Type="Number">1.5</Data></Cell>'
            '<Cell><Data ss:Type="Number">1.5</Data></Cell><Cell><Data ss:Type="Number">1.5</Data></Cell>'
            '<Cell><Data ss:Type="Number">1.5</Data></Cell></Row>\n'
            '  </Table>\n </Worksheet>\n</Workbook>\n')


def soffice(profile, args):
    subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless'] + args,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    tmp = tempfile.mkdtemp(prefix='markup')
    profile = make_profile(tmp)

    put('spans.xls', SPANS)
    put('named2003.xls', named2003())
    made = [('spans.xls', 'HTML (StarCalc)'), ('named2003.xls', 'MS Excel 2003 XML')]

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = '订单'
    for r in [['原名', '新名', '备注'], ['照片一', '春节', '甲'], [None, '夏天', '乙'],
              ['IMG_0001', '宽高', None, '丙'], ['IMG_0002', None, None, '丁'], ['照片三', '秋天', '戊']]:
        ws.append(r)
    ws.merge_cells('A2:A3')
    ws.merge_cells('B4:C5')
    merged = os.path.join(tmp, 'merged.xlsx')
    wb.save(merged)
    subprocess.run(['ssconvert', '--export-type=Gnumeric_html:html40', merged,
                    os.path.join(HERE, 'gnumeric_spans.xls')],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    made.append(('gnumeric_spans.xls', 'HTML (StarCalc)'))

    for name, infilter in made:
        work = os.path.join(tmp, 'csv_' + name.replace('.', '_'))
        os.makedirs(work)
        shutil.copy(os.path.join(HERE, name), work)
        soffice(profile, ['--infilter=' + infilter, '--convert-to', CSV, '--outdir', work,
                          os.path.join(work, name)])
        # the first sheet's as <file>.csv, any other's as <file>.<sheet>.csv
        stem = os.path.splitext(name)[0]
        for out in sorted(os.listdir(work)):
            if out.startswith(stem + '-') and out.endswith('.csv'):
                sheet = out[len(stem) + 1:-4]
                first = sheet in ('formats', 'Sheet1')  # LibreOffice names a page's table Sheet1
                shutil.move(os.path.join(work, out),
                            os.path.join(HERE, name + ('' if first else '.' + sheet) + '.csv'))
    shutil.rmtree(tmp)


if __name__ == '__main__':
    main()

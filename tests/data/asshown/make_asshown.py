#!/usr/bin/python3
"""Small workbooks that each show one way a real table was misread, and the
truth beside each: <file>.csv, LibreOffice's own "as shown" CSV export of
the file's first sheet, made under a profile set to the Chinese (PRC) locale.

textsections.ods  text cells under number formats with one to four
                 sections, the fourth General or missing: written by
                 LibreOffice from a small .xlsx built here. (Its .xlsx and
                 .xls of the same table are not kept: LibreOffice reading
                 those back shows every text cell plain, text section or
                 not, unlike its own .ods and the number-format corpus.)
odsfaults.ods    formulas whose result is an error, dates before 1899-12-30
                 and numbers under German, French, Russian and Swiss styles:
                 written by LibreOffice from odsfaults.src.fods, which it
                 computes.
odsfaults.fods   the same, saved by LibreOffice as a flat OpenDocument file.
notes2003.xls    Excel 2003 XML with cell comments (one empty) and control
                 characters written as character references (&#7;, &#0;,
                 form feed), byte by byte as other programs write it; its
                 truth from the importer LibreOffice picks for it by itself
                 (told to take its XSLT filter, it refuses the file).
tabs.tsv         tab-separated text with quoted cells; the truth read with
                 LibreOffice's text import told to split at tabs.

Needs: libreoffice-calc-nogui. Run from anywhere:
python3 tests/data/asshown/make_asshown.py
Only its output is kept in the tree; the tests need no office suite.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from zhcn_profile import make_profile  # noqa: E402

CSV = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true'


def soffice(profile, args):
    subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless'] + args,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def put(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data.encode('utf-8') if isinstance(data, str) else data)


def esc(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')


# Format codes and the cells shown under each: a text, a negative and a
# positive number.
TEXT_CODES = ['0;-0;0;General', '0;-0;0;"【"General"】"', '0;-0;0;[Red]General', '0.00', '0', '0;-0',
              '0;-0;0', '"pcs"', '0;"neg"', 'General;General;General;General', '0;-0;0;"pre "@',
              '0;-0;0;"only"', '#,##0.00;[Red]-#,##0.00', '[>0]0;[<0]-0;General', 'yyyy-mm-dd', '@']


def text_sections_xlsx(path):
    """A minimal .xlsx with one number format per row; LibreOffice rewrites it."""
    fmts = ''.join('<numFmt numFmtId="%d" formatCode="%s"/>' % (164 + i, esc(c)) for i, c in enumerate(TEXT_CODES))
    xfs = '<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>' + ''.join(
        '<xf numFmtId="%d" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>' % (164 + i)
        for i in range(len(TEXT_CODES)))
    styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
              '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
              '<numFmts count="%d">%s</numFmts><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
              '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
              '<borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs>'
              '<cellXfs count="%d">%s</cellXfs></styleSheet>' % (len(TEXT_CODES), fmts, len(TEXT_CODES) + 1, xfs))
    rows = ['<row r="1"><c r="A1" t="inlineStr"><is><t>code</t></is></c><c r="B1" t="inlineStr"><is><t>text</t></is></c>'
            '<c r="C1" t="inlineStr"><is><t>negative</t></is></c><c r="D1" t="inlineStr"><is><t>positive</t></is></c></row>']
    for i, code in enumerate(TEXT_CODES):
        r = i + 2
        s = i + 1
        rows.append('<row r="%d"><c r="A%d" t="inlineStr"><is><t>%s</t></is></c>'
                    '<c r="B%d" s="%d" t="inlineStr"><is><t>文字 abc</t></is></c>'
                    '<c r="C%d" s="%d"><v>-12.5</v></c><c r="D%d" s="%d"><v>7</v></c></row>'
                    % (r, r, esc(code), r, s, r, s, r, s))
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
             + ''.join(rows) + '</sheetData></worksheet>')
    workbook = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                '<sheets><sheet name="格式" sheetId="1" r:id="rId1"/></sheets></workbook>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
            '</Relationships>')
    root_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                 '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                 '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
                 '</Relationships>')
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
             '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
             '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
             '</Types>')
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', types)
        z.writestr('_rels/.rels', root_rels)
        z.writestr('xl/workbook.xml', workbook)
        z.writestr('xl/_rels/workbook.xml.rels', rels)
        z.writestr('xl/styles.xml', styles)
        z.writestr('xl/worksheets/sheet1.xml', sheet)


ODF_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
          'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"')


def number_style(name, language, country, places, grouping):
    return ('<number:number-style style:name="%s" number:language="%s" number:country="%s">'
            '<number:number number:decimal-places="%d" number:min-decimal-places="%d" '
            'number:min-integer-digits="1" number:grouping="%s"/></number:number-style>'
            % (name, language, country, places, places, 'true' if grouping else 'false'))


def ods_faults_source():
    """Formulas LibreOffice computes to errors, old dates, comma decimals."""
    styles = [
        '<number:date-style style:name="D1"><number:year number:style="long"/><number:text>-</number:text>'
        '<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>'
        '</number:date-style>',
        '<number:date-style style:name="D2" number:language="zh" number:country="CN"><number:year number:style="long"/>'
        '<number:text>年</number:text><number:month/><number:text>月</number:text><number:day/>'
        '<number:text>日</number:text></number:date-style>',
        number_style('N1', 'de', 'DE', 2, True), number_style('N2', 'fr', 'FR', 2, True),
        number_style('N3', 'ru', 'RU', 3, False), number_style('N4', 'de', 'CH', 2, True),
        number_style('N5', 'en', 'US', 2, True), number_style('N6', 'es', 'ES', 1, True),
        number_style('N7', 'pt', 'BR', 2, True), number_style('N8', 'it', 'IT', 0, True),
    ]
    cell_styles = ''.join('<style:style style:name="c%s" style:family="table-cell" style:data-style-name="%s"/>'
                          % (n, n) for n in ('D1', 'D2', 'N1', 'N2', 'N3', 'N4', 'N5', 'N6', 'N7', 'N8'))

    def text(t):
        return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % esc(t)

    def formula(f):
        return '<table:table-cell table:formula="of:%s"/>' % esc(f)

    def date(iso, style):
        return ('<table:table-cell table:style-name="c%s" office:value-type="date" office:date-value="%s"/>'
                % (style, iso))

    def number(v, style):
        return ('<table:table-cell table:style-name="c%s" office:value-type="float" office:value="%s"/>'
                % (style, v))

    rows = [
        [text('errors'), formula('=1/0'), formula('=NA()'), formula('=SQRT(-1)'), formula('=1+"x"'),
         formula('=[.Z99]()')],
        [text('dates'), date('1899-12-29', 'D1'), date('1800-01-01', 'D1'), date('1582-10-15', 'D1'),
         date('1066-10-14', 'D1'), date('1899-12-30', 'D1')],
        [text('中文日期'), date('1899-12-29', 'D2'), date('1850-06-01', 'D2'), date('1912-01-01', 'D2'),
         date('1582-10-04', 'D2'), date('0100-03-01', 'D2')],
        [text('de fr ru'), number('1234567.891', 'N1'), number('-1234567.891', 'N2'),
         number('1234567.891', 'N3'), number('0.5', 'N1'), number('12', 'N2')],
        [text('ch us es'), number('1234567.891', 'N4'), number('1234567.891', 'N5'),
         number('1234567.891', 'N6'), number('1234.5', 'N7'), number('9876543.21', 'N8')],
    ]
    body = ''.join('<table:table-row>%s</table:table-row>' % ''.join(r) for r in rows)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<office:document %s office:version="1.3" '
            'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">\n'
            '<office:automatic-styles>%s%s</office:automatic-styles>\n'
            '<office:body><office:spreadsheet><table:table table:name="旧表">%s</table:table>'
            '</office:spreadsheet></office:body></office:document>\n'
            % (ODF_NS, ''.join(styles), cell_styles, body))


NOTES_2003 = '''<?xml version="1.0"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:o="urn:schemas-microsoft-com:office:office"
 xmlns:x="urn:schemas-microsoft-com:office:excel"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:html="http://www.w3.org/TR/REC-html40">
 <Styles>
  <Style ss:ID="Default" ss:Name="Normal"><Alignment ss:Vertical="Bottom"/></Style>
  <Style ss:ID="s21"><NumberFormat ss:Format="0.00"/></Style>
 </Styles>
 <Worksheet ss:Name="备注">
  <Table>
   <Row>
    <Cell><Data ss:Type="String">原名</Data></Cell>
    <Cell><Data ss:Type="String">新名</Data></Cell>
    <Cell><Data ss:Type="String">数</Data></Cell>
   </Row>
   <Row>
    <Cell><Data ss:Type="String">IMG_0001</Data><Comment ss:Author="张三"><ss:Data
       xmlns="http://www.w3.org/TR/REC-html40"><B><Font html:Face="宋体" x:CharSet="134"
       html:Color="#000000">张三:</Font></B><Font html:Face="宋体" x:CharSet="134"
       html:Color="#000000">&#10;请核对</Font></ss:Data></Comment></Cell>
    <Cell><Data ss:Type="String">春节</Data><Comment><ss:Data xmlns="http://www.w3.org/TR/REC-html40"></ss:Data></Comment></Cell>
    <Cell ss:StyleID="s21"><Comment ss:Author="李四"><ss:Data xmlns="http://www.w3.org/TR/REC-html40">不是数</ss:Data></Comment><Data ss:Type="Number">3.5</Data></Cell>
   </Row>
   <Row>
    <Cell><Data ss:Type="String">IMG_0002</Data></Cell>
    <Cell><Data ss:Type="String">响铃&#7;字</Data></Cell>
    <Cell><Data ss:Type="String">空&#0;字</Data></Cell>
   </Row>
   <Row>
    <Cell><Data ss:Type="String">IMG_0003</Data></Cell>
    <Cell><Data ss:Type="String">换页&#12;字</Data></Cell>
    <Cell><Data ss:Type="String">a&#x1F;b&#x9;c</Data><Comment><ss:Data xmlns="http://www.w3.org/TR/REC-html40"/></Comment></Cell>
   </Row>
  </Table>
 </Worksheet>
</Workbook>
'''

TABS = ('原名\t新名\t备注\n'
        'IMG_0001\t春节\t"引号里的\t制表符"\n'
        'IMG_0002\t"a,b"\t\n'
        '"IMG_0003"\t夏天 假期\t"说""好"""\n')


def csv_of(profile, tmp, name, infilter=None):
    work = os.path.join(tmp, 'csv_' + name.replace('.', '_'))
    os.makedirs(work)
    shutil.copy(os.path.join(HERE, name), work)
    args = (['--infilter=' + infilter] if infilter else []) + ['--convert-to', CSV, '--outdir', work,
                                                               os.path.join(work, name)]
    soffice(profile, args)
    stem = os.path.splitext(name)[0]
    shutil.move(os.path.join(work, stem + '.csv'), os.path.join(HERE, name + '.csv'))


def main():
    tmp = tempfile.mkdtemp(prefix='asshown')
    profile = make_profile(tmp)

    src = os.path.join(tmp, 'textsections.xlsx')
    text_sections_xlsx(src)
    out = os.path.join(tmp, 'out_ods')
    soffice(profile, ['--convert-to', 'ods', '--outdir', out, src])
    shutil.move(os.path.join(out, 'textsections.ods'), os.path.join(HERE, 'textsections.ods'))

    faults = os.path.join(tmp, 'odsfaults.fods')
    with open(faults, 'w') as f:
        f.write(ods_faults_source())
    for ext in ('ods', 'fods'):
        out = os.path.join(tmp, 'out_faults_' + ext)
        soffice(profile, ['--convert-to', ext, '--outdir', out, faults])
        shutil.move(os.path.join(out, 'odsfaults.' + ext), os.path.join(HERE, 'odsfaults.' + ext))

    put('notes2003.xls', NOTES_2003)
    put('tabs.tsv', TABS)

    for name in ('textsections.ods', 'odsfaults.ods', 'odsfaults.fods'):
        csv_of(profile, tmp, name)
    # LibreOffice's own choice of importer for such a file, the one that reads it
    csv_of(profile, tmp, 'notes2003.xls')
    csv_of(profile, tmp, 'tabs.tsv', 'Text - txt - csv (StarCalc):9,34,76,1')
    shutil.rmtree(tmp)


if __name__ == '__main__':
    main()

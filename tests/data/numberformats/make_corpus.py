#!/usr/bin/python3
"""Reference workbooks for the number-format check, and the truth beside them.

The same table of format codes and values is written by openpyxl and xlwt,
and by LibreOffice (from formats.fods) and Gnumeric's ssconvert as .xlsx,
.xls and .ods, and by ssconvert as Excel 95 .xls in two code pages; a second
table of Chinese numerals, eras, quarters and weeks by openpyxl and by
LibreOffice (from cjk.fods). LibreOffice then exports every one of these
files as CSV with "save cell contents as shown": <file>.csv is the text each
cell shows.
LibreOffice runs with a profile set to the Chinese (PRC) locale, the
program's users' own.

Needs: python3-openpyxl, python3-xlwt, libreoffice-calc-nogui, gnumeric, and
localedef (libc-bin) for the Chinese locale of the GBK Excel 95 file.
Run from anywhere: python3 tests/data/numberformats/make_corpus.py
(--new-source: write the held .fods sources anew; --cjk-only: the
Chinese-numeral files alone.)
Only its output is kept in the tree; the tests need none of these tools.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from zhcn_profile import make_profile  # noqa: E402

NUMBERS = [1234.5678, -1234.5678, 0, 0.4567, 98765432.1]
# 2024-03-01 15:07:18, 2000-01-01, 30 h 15 min, a breath before midnight
DATES = [45352.630069444446, 36526.0, 1.2604166666666667, 0.9999942129629629]

NUMBER_CODES = [
    'General', '0', '0.00', '#,##0', '#,##0.00', '0.0#', '#.##', '000000',
    '0000-0000', '"¥"#,##0.00', '[$¥-804]#,##0.00', '[$$-409]#,##0.00',
    '#,##0.00 [$€-407]', '\\S0.0', '0_);(0)', '#,##0.00;[Red]-#,##0.00',
    '#,##0;[Red](#,##0)', '0;-0;"zero"', '[Color10]0.0', '0,,', '0.0,,',
    '#,##0,', '0%', '0.00%', '0.00E+00', '##0.0E+0', '0.0E-0', '# ?/?',
    '# ??/??', '# ?/8', '# ??/100', '?/?', '[>=100]"big "0;[<0]"neg "0;0.0',
    '[<0]"minus";"plus"', '"TRUE";"TRUE";"FALSE"', '0.0??', '???0',
    '* #,##0', '_-* #,##0.00_-;-* #,##0.00_-;_-* "-"??_-;_-@_-', '@',
    '0;-0;0;"pre "@', 'General" kg"', '"Total: "0.00', '0.000',
]
DATE_CODES = [
    'yyyy-mm-dd', 'yyyy/m/d', 'm/d/yy', 'd-mmm-yy', 'mmm mmmm mmmmm',
    'ddd dddd', '[$-409]mmm mmmm ddd dddd', '[$-804]yyyy"年"m"月"d"日"',
    'yyyy"年"m"月"d"日" aaaa', 'hh:mm:ss', 'h:mm', 'mm:ss', 'h:mm AM/PM',
    '[$-409]h:mm:ss AM/PM', 'h:mm A/P', '上午/下午h"时"mm"分"', '[h]:mm:ss',
    '[mm]:ss', '[s]', 'mm:ss.0', 'hh:mm:ss.00', 'yyyy-mm-dd hh:mm',
    '[$-F800]dddd, mmmm dd, yyyy', '[$-F400]h:mm:ss AM/PM', 'yy.mm.dd',
]
TEXT_CODES = ['@', '0;-0;0;"pre "@', '0.00', '"名:"@']

# Chinese numerals, eras, quarters and weeks: a table of its own (cjk.fods and
# the files made from it), so that the rows of the table above stay put.
CJK_NUMBERS = [1234.5678, -1234.5678, 0, 102, 10200.5, 1000010]
# 2024-03-01 15:07:18, 2024-10-20 06:00, 1899-12-31 12:10:05, 2010-01-03
CJK_DATES = [45352.630069444446, 45585.25, 1.5070023148148148, 40181.0]
CJK_NUMBER_CODES = [
    '[DBNum1]0', '[DBNum2]0', '[DBNum3]0', '[DBNum1][$-804]General',
    '[DBNum2][$-804]General', '[DBNum3][$-804]General', '[DBNum1]0.00',
    '[DBNum2]0.00', '[DBNum1]#,##0', '[DBNum3]#,##0.00', '[DBNum1]0%',
    '[DBNum1]"第"0"名"', '[DBNum1]# ?/?', '[DBNum1]0.0E+00', '[DBNum2]-0',
    '[NatNum1]#,##0.00', '[NatNum2]0.0', '[NatNum3]0', '[NatNum4]General',
    '[NatNum5]0.00', '[NatNum6]0', '[NatNum7]General', '[NatNum8]0.0',
]
CJK_DATE_CODES = [
    '[DBNum1][$-804]yyyy"年"m"月"d"日"', '[DBNum2][$-804]yyyy"年"m"月"d"日"',
    '[DBNum3]yyyy"年"m"月"d"日"', '[DBNum1]m"月"d"日"', '[DBNum1]yyyy-mm-dd hh:mm:ss',
    '[DBNum1]hh:mm:ss', '[DBNum2]h:mm', '[DBNum3]hh:mm', '[DBNum1][h]:mm',
    '[NatNum1]yyyy"年"m"月"d"日"', '[NatNum4]yyyy"年"m"月"d"日"', '[NatNum4]hh:mm',
    '[NatNum7]h:mm', '[DBNum1]yyyy"年"mmm aaaa', '[DBNum1]h:mm AM/PM',
    'e', 'ee', '[$-804]ggge"年"m"月"d"日"', 'g', 'gg', '[$-409]ggg e',
    'Q', 'QQ', 'yyyy" "Q', 'WW', '[DBNum1]Q WW',
    '[$-404]gge"年"m"月"d"日"', '[$-404]ggg', '[$-411]ggge"年"', '[$-411]g gg ee',
    '[$-409]QQ', '[$-409]WW',
]


def cjk_rows():
    for code in CJK_NUMBER_CODES:
        yield code, CJK_NUMBERS
    for code in CJK_DATE_CODES:
        yield code, CJK_DATES


def rows():
    """(code, values) for every row; texts are strings."""
    for code in NUMBER_CODES:
        yield code, NUMBERS
    for code in DATE_CODES:
        yield code, DATES
    for code in TEXT_CODES:
        yield code, ['甲乙', 'abc']


def write_openpyxl(path, formulas, table=rows):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'formats'
    r = 0
    for r, (code, values) in enumerate(table(), 1):
        ws.cell(r, 1, code)
        for c, v in enumerate(values, 2):
            cell = ws.cell(r, c, v)
            cell.number_format = code
    if formulas:
        ws.cell(r + 1, 1, 'formula =1=1')
        ws.cell(r + 1, 2, '=1=1')
        ws.cell(r + 1, 3, '=1=2')
        ws.cell(r + 1, 4, '=2/3')
    wb.save(path)


def write_isodates(path):
    """Dates written as ISO text cells (t="d"), each under its date format."""
    wb = openpyxl.Workbook(iso_dates=True)
    ws = wb.active
    ws.title = 'formats'
    origin = datetime.datetime(1899, 12, 30)
    for r, code in enumerate(DATE_CODES, 1):
        ws.cell(r, 1, code)
        for c, v in enumerate(DATES, 2):
            if v < 60:
                continue  # times of day and durations stay numbers
            cell = ws.cell(r, c, origin + datetime.timedelta(days=v))
            cell.number_format = code
    wb.save(path)


def write_xlwt(path):
    wb = xlwt.Workbook(encoding='utf-8')
    ws = wb.add_sheet('formats')
    for r, (code, values) in enumerate(rows()):
        ws.write(r, 0, code)
        style = xlwt.XFStyle()
        style.num_format_str = code
        for c, v in enumerate(values, 1):
            ws.write(r, c, v, style)
    wb.save(path)


def soffice(profile, fmt, src, outdir):
    subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                    '--convert-to', fmt, '--outdir', outdir, src],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    tmp = tempfile.mkdtemp(prefix='numberformats')
    profile = make_profile(tmp)

    # The held source: formats.fods, made once from an openpyxl table with
    # formulas that LibreOffice computes.
    fods = os.path.join(HERE, 'formats.fods')
    if not os.path.exists(fods) or ('--new-source' in sys.argv and '--cjk-only' not in sys.argv):
        src = os.path.join(tmp, 'formats.xlsx')
        write_openpyxl(src, formulas=True)
        soffice(profile, 'fods', src, HERE)

    made = []
    cjk_fods = os.path.join(HERE, 'cjk.fods')
    if not os.path.exists(cjk_fods) or '--new-source' in sys.argv:
        src = os.path.join(tmp, 'cjk.xlsx')
        write_openpyxl(src, formulas=False, table=cjk_rows)
        soffice(profile, 'fods', src, HERE)
    for ext in ('xlsx', 'xls', 'ods'):
        soffice(profile, ext, cjk_fods, tmp)
        dst = os.path.join(HERE, 'lo_cjk.' + ext)
        shutil.move(os.path.join(tmp, 'cjk.' + ext), dst)
        made.append(dst)
    cjk_file = os.path.join(HERE, 'openpyxl_cjk.xlsx')
    write_openpyxl(cjk_file, formulas=False, table=cjk_rows)
    made.append(cjk_file)
    if '--cjk-only' in sys.argv:
        # the Chinese-numeral files alone, the rest left as they are
        make_csvs(profile, tmp, made)
        return
    for ext in ('xlsx', 'xls', 'ods'):
        soffice(profile, ext, fods, tmp)
        dst = os.path.join(HERE, 'lo_formats.' + ext)
        shutil.move(os.path.join(tmp, 'formats.' + ext), dst)
        made.append(dst)
    openpyxl_file = os.path.join(HERE, 'openpyxl_formats.xlsx')
    write_openpyxl(openpyxl_file, formulas=False)
    made.append(openpyxl_file)
    isodates_file = os.path.join(HERE, 'openpyxl_isodates.xlsx')
    write_isodates(isodates_file)
    made.append(isodates_file)
    xlwt_file = os.path.join(HERE, 'xlwt_formats.xls')
    write_xlwt(xlwt_file)
    made.append(xlwt_file)
    if shutil.which('ssconvert'):
        for ext in ('xlsx', 'xls', 'ods'):
            dst = os.path.join(HERE, 'gnumeric_formats.' + ext)
            exporter = {'xlsx': 'Gnumeric_Excel:xlsx2', 'xls': 'Gnumeric_Excel:excel_biff8',
                        'ods': 'Gnumeric_OpenCalc:openoffice'}[ext]
            subprocess.run(['ssconvert', '--export-type=' + exporter, openpyxl_file, dst],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            made.append(dst)
        # Excel 95 (BIFF7), whose texts are bytes in the writer's code page:
        # Western (1252) under the C locale, GBK (936) under a Chinese one,
        # built here so that the system needs none installed.
        locales = os.path.join(tmp, 'locales')
        os.makedirs(locales)
        subprocess.run(['localedef', '-i', 'zh_CN', '-f', 'UTF-8', os.path.join(locales, 'zh_CN.UTF-8')],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name, lang in (('gnumeric95_western.xls', 'C'), ('gnumeric95_formats.xls', 'zh_CN.UTF-8')):
            dst = os.path.join(HERE, name)
            env = dict(os.environ, LOCPATH=locales, LANG=lang, LC_ALL=lang)
            subprocess.run(['ssconvert', '--export-type=Gnumeric_Excel:excel_biff7', openpyxl_file, dst],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            made.append(dst)

    make_csvs(profile, tmp, made)


def make_csvs(profile, tmp, made):
    csv = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true'
    for path in made:
        # a copy of its own name, so that the files' CSVs do not collide
        base = os.path.basename(path)
        work = os.path.join(tmp, 'csv_' + base.replace('.', '_'))
        os.makedirs(work)
        shutil.copy(path, work)
        soffice(profile, csv, os.path.join(work, base), work)
        stem = os.path.splitext(base)[0]
        shutil.move(os.path.join(work, stem + '.csv'), path + '.csv')
    shutil.rmtree(tmp)


if __name__ == '__main__':
    main()

#!/usr/bin/python3
# Writes tests/data/kinds/nocache.ods: an OpenDocument spreadsheet written by
# odfpy (Debian python3-odf), which stores formulas without calculating them,
# beside cells that carry their results as a calculating writer leaves them.
# Run from tests/data.
import os

from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableCell, TableRow
from odf.text import P


def text(s):
    cell = TableCell(valuetype='string')
    cell.addElement(P(text=s))
    return cell


def row(table, *cells):
    r = TableRow()
    for c in cells:
        r.addElement(c)
    table.addElement(r)


doc = OpenDocumentSpreadsheet()
t = Table(name='公式')
row(t, text('原名'), text('新名'))
row(t, text('照片一'), TableCell(formula='of:=CONCATENATE("春";"节")'))
row(t, TableCell(formula='of:=LOWER("IMG_0001")'), text('夏天'))
# an empty text result, as LibreOffice writes ="": computed
empty = TableCell(formula='of:=""')
empty.addElement(P())
row(t, text('照片三'), empty)
# a result carried along
row(t, text('照片四'), TableCell(formula='of:=1+2', valuetype='float', value='3'))
# typed as a number, the number missing
row(t, text('照片五'), TableCell(formula='of:=2*3', valuetype='float'))
# the last row only formulas
row(t, TableCell(formula='of:=UPPER("a")'), TableCell(formula='of:=UPPER("b")'))
doc.spreadsheet.addElement(t)

t = Table(name='第二页')
row(t, text('旧'), text('新'), text('注'))
row(t, text('甲'), TableCell(formula='of:=1+1', numbercolumnsrepeated=2))
# typed as a date and as a truth value, the value missing
row(t, text('乙'), TableCell(formula='of:=DATE(2024;2;29)', valuetype='date'),
    TableCell(formula='of:=1=1', valuetype='boolean'))
doc.spreadsheet.addElement(t)

os.makedirs('kinds', exist_ok=True)
doc.save(os.path.join('kinds', 'nocache.ods'))

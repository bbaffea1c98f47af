#!/bin/sh
# Writes plate_map.xlsx, a plate map as a lab keeps one (孔位 → 样品), with
# LibreOffice Calc from the text below, so the 对应表 lookup by a trace's well
# reads a workbook the program did not write. Run from this directory.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/plate_map.csv" <<'CSV'
孔位,代码,样品
A01,1120,甲样
B02,3342,乙样
H12,2231,丙样
CSV
# Column 1 and 3 as text, column 2 as a number, in UTF-8 (76), comma-separated.
soffice -env:UserInstallation="file://$work/profile" --headless \
    --infilter="CSV:44,34,76,1,1/2/2/1/3/2" \
    --convert-to xlsx:"Calc MS Excel 2007 XML" --outdir "$work" "$work/plate_map.csv" >/dev/null 2>&1
cp "$work/plate_map.xlsx" plate_map.xlsx

#!/bin/sh
# Writes formulas95.xls: formulas.ods as an Excel 95 (BIFF7) workbook, written
# by Gnumeric's ssconvert (Debian package gnumeric) under a Chinese locale, so
# that its texts are GBK bytes and its formulas carry the results Gnumeric
# computed. The locale is built in a temporary folder; the system needs none.
# Run from this directory.
set -e
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
localedef -i zh_CN -f UTF-8 "$tmp/zh_CN.UTF-8" >/dev/null 2>&1 || true
LOCPATH=$tmp LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 \
    ssconvert --export-type=Gnumeric_Excel:excel_biff7 formulas.ods formulas95.xls

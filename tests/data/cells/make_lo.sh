#!/bin/sh
# Rebuilds lo.ods, lo.xlsx and lo.xls from cells.fods, and empty_text.xls from
# empty_text.fods (texts that are empty, as pasting blank formula results
# leaves them), with LibreOffice, the writer other people's tables mostly
# come from. Needs libreoffice-calc-nogui (only to rebuild these files; the
# tests do not run it). Run from this directory.
set -e
tmp=$(mktemp -d)
cp cells.fods "$tmp/lo.fods"
cp empty_text.fods "$tmp/"
convert() {
  soffice --headless --norestore -env:UserInstallation=file://$tmp/profile \
    --convert-to "$1" --outdir "$tmp" "$tmp/$2" >/dev/null
}
for target in ods xlsx 'xls:MS Excel 97'; do
  convert "$target" lo.fods
done
convert 'xls:MS Excel 97' empty_text.fods
cp "$tmp/lo.ods" "$tmp/lo.xlsx" "$tmp/lo.xls" "$tmp/empty_text.xls" .
rm -rf "$tmp"

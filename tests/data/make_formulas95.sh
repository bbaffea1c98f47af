#!/bin/sh
# Writes formulas95.xls and formulas95_nocache.xls: formulas.ods as an Excel 95 (BIFF7) workbook, written
# by Gnumeric's ssconvert (Debian package gnumeric) under a Chinese locale, so
# that its texts are GBK bytes and its formulas carry the results Gnumeric
# computed. The locale is built in a temporary folder; the system needs none.
# Run from this directory.
set -e
# formulas95_nocache.xls alone, from the formulas95.xls at hand: --nocache
if [ "$1" != --nocache ]; then
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
localedef -i zh_CN -f UTF-8 "$tmp/zh_CN.UTF-8" >/dev/null 2>&1 || true
LOCPATH=$tmp LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 \
    ssconvert --export-type=Gnumeric_Excel:excel_biff7 formulas.ods formulas95.xls
fi

# The same with the text results cleared as a writer that does not calculate
# leaves them: a text formula holding the number 0 and no STRING record after it.
python3 - <<'PY'
import struct
data = bytearray(open('formulas95.xls', 'rb').read())
cleared = 0
i = 0
while True:
    i = data.find(b'\x06\x00', i)
    if i < 0:
        break
    size, row, col = struct.unpack_from('<HHH', data, i + 2)
    if 20 <= size <= 200 and data[i + 4 + 12:i + 4 + 14] == b'\xff\xff' and data[i + 4 + 6] == 0:
        data[i + 4 + 6:i + 4 + 14] = b'\x00' * 8
        # the STRING record after it goes too: 0x00FE is no record type
        j = i + 4 + size
        if struct.unpack_from('<H', data, j)[0] == 0x0207:
            struct.pack_into('<H', data, j, 0x00FE)
        cleared += 1
    i += 2
assert cleared >= 2, cleared
open('formulas95_nocache.xls', 'wb').write(bytes(data))
print(cleared, 'text results cleared')
PY

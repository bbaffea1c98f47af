#!/usr/bin/env bash
# Writes garbled_names.tsv: file names as they arrive when Chinese (or Japanese)
# names travel through Windows media and zip archives, and what they should be
# repaired to. Columns: encoding, form, input, expected (empty: no repair).
#   form "bytes": input is the raw name in hex, as a Linux directory lists it
#                 (made with iconv from the real name);
#   form "cp437"/"latin1": input is the legacy bytes misread in that code page
#                 and stored as UTF-8 (made with Python's codecs, the way unzip
#                 and older archivers misread them);
#   form "text":  input is a name as it is, expected to be left alone.
# Needs iconv and /usr/bin/python3 (only to regenerate; the .tsv is committed).
set -euo pipefail
cd "$(dirname "$0")"
out=garbled_names.tsv
hex() { printf '%s' "$1" | iconv -f UTF-8 -t "$2" | od -An -tx1 | tr -d ' \n'; }
misread() { printf '%s' "$1" | iconv -f UTF-8 -t "$2" |
  /usr/bin/python3 -c "import sys; sys.stdout.write(sys.stdin.buffer.read().decode('$3'))"; }
{
  for name in 张三 会议纪要2023 照片_春节 新建文件夹 "报告（终稿）" 数据备份-01 "IMG_0001 海边"; do
    printf 'GB18030\tbytes\t%s\t%s\n' "$(hex "$name" GBK)" "$name"
    printf 'GB18030\tcp437\t%s\t%s\n' "$(misread "$name" GBK cp437)" "$name"
    printf 'GB18030\tlatin1\t%s\t%s\n' "$(misread "$name" GBK latin-1)" "$name"
  done
  for name in 臺北照片 會議紀錄; do
    printf 'Big5\tbytes\t%s\t%s\n' "$(hex "$name" BIG5)" "$name"
    printf 'Big5\tcp437\t%s\t%s\n' "$(misread "$name" BIG5 cp437)" "$name"
  done
  for name in 写真 東京旅行; do
    printf 'ShiftJIS\tbytes\t%s\t%s\n' "$(hex "$name" SHIFT_JIS)" "$name"
    printf 'ShiftJIS\tcp437\t%s\t%s\n' "$(misread "$name" SHIFT_JIS cp437)" "$name"
  done
  # Characters beyond GB2312 common in names, symbols, JIS level-2 kanji.
  for name in 张堃 李喆 "★重要文件" "①会议纪要" "室温25℃" "第Ⅱ卷"; do
    printf 'GB18030\tbytes\t%s\t%s\n' "$(hex "$name" GB18030)" "$name"
    printf 'GB18030\tlatin1\t%s\t%s\n' "$(misread "$name" GB18030 latin-1)" "$name"
  done
  printf 'ShiftJIS\tbytes\t%s\t%s\n' "$(hex 渡邊 SHIFT_JIS)" 渡邊
  printf 'ShiftJIS\tcp437\t%s\t%s\n' "$(misread 渡邊 SHIFT_JIS cp437)" 渡邊
  # UTF-8 read as Latin-1 or Windows-1252 and stored again.
  for name in 张三 Größe; do
    printf 'GB18030\tutf8\t%s\t%s\n' "$(misread "$name" UTF-8 cp1252)" "$name"
  done
  for name in 会议纪要 東京旅行; do
    printf 'GB18030\tutf8\t%s\t%s\n' "$(misread "$name" UTF-8 latin-1)" "$name"
  done
  # European names that the legacy encodings would turn into Chinese or kana.
  for enc in GB18030 Big5 ShiftJIS; do
    for name in "Größe der Wohnung" Informações "Çöp kutusu" Üçgen Año Åsa Fußball "Crème brûlée" \
                "Straße.txt" "ÆØÅ æøå" "góóóóóóóóóóóól"; do
      printf '%s\ttext\t%s\t\n' "$enc" "$name"
    done
  done
  # Names that are fine, or whose repair would be a guess, stay as they are.
  for name in café Müller naïve résumé Ærøskøbing "Straße 12" 张三 "photo_01" "Ελλάδα"; do
    printf 'GB18030\ttext\t%s\t\n' "$name"
  done
  # A Western name written in Latin-1 reads back as that name.
  printf 'GB18030\tbytes\t%s\tcafé\n' "$(hex 'café' LATIN1)"
  # Not UTF-8, and no likely name in GBK (a rare character, a cut-off byte).
  printf 'GB18030\tbytes\t%s\t\n' "ff41" "d5c5c8" "$(hex '丂' GBK)"
  # Names that lost bytes on the way (照片 001 through a lossy extraction).
  printf 'GB18030\tbytes\t%s\t\n' "$(printf 'd5d53f3f2030303120' )" "$(printf 'd53fc63f2030303120')"
  printf 'GB18030\ttext\t%s\t\n' "ii慵 001" "�� 001" "??? 001"
  # The right bytes read in the wrong encoding give nothing to guess on.
  printf 'Big5\tbytes\t%s\t\n' "$(hex '写真' SHIFT_JIS)"
} >"$out"
echo "wrote $out ($(wc -l <"$out") cases)"

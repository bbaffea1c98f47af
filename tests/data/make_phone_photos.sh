#!/usr/bin/env bash
# Writes phone-style photos into the folder given (it must hold source.png, a
# small picture): HEIC and AVIF encoded by libheif's heif-enc, their EXIF and
# XMP written by exiftool; JPEGs whose only dates are in XMP or IPTC, as photo
# agencies' tools write them; damaged and truncated copies.
set -euo pipefail
out=$1
jpeg=$(cd "$(dirname "$0")" && pwd)/photo/nodate.jpg
cd "$out"
et() { exiftool -q -q -overwrite_original "$@"; }

heif-enc -q 60 -o plain.heic source.png >/dev/null
heif-enc -q 60 -o plain.avif source.png >/dev/null

cp plain.heic dated.heic
et -EXIF:DateTimeOriginal='2024:06:15 09:41:07' -EXIF:CreateDate='2024:06:15 09:41:08' \
   -EXIF:Make=Apple -EXIF:Model='iPhone 13 mini' dated.heic
cp plain.heic xmponly.heic
et -XMP-exif:DateTimeOriginal='2021-03-04T05:06:07+08:00' -XMP-tiff:Model='XMP Phone' xmponly.heic
cp plain.heic digitised.heic
et -EXIF:CreateDate='2019:11:12 13:14:15' digitised.heic
cp plain.avif dated.avif
et -EXIF:DateTimeOriginal='2023:03:03 13:13:13' -EXIF:Model='Pixel 8' dated.avif

# The general HEIF brand instead of HEIC's, as some cameras write.
cp dated.heic general.heif
printf 'mif1' | dd of=general.heif bs=1 seek=8 conv=notrunc status=none

# Cut inside its metadata, and with its boxes' sizes overwritten.
head -c 200 dated.heic > truncated.heic
cp dated.heic damaged.heic
printf '\xff\xff\xff\xf0' | dd of=damaged.heic bs=1 seek=32 conv=notrunc status=none
printf '\x7f\xff\xff\xff' | dd of=damaged.heic bs=1 seek=100 conv=notrunc status=none

# Its EXIF item declared 2 GiB long, far past the file's end.
python3 - <<'PY'
import struct
d = bytearray(open('dated.heic', 'rb').read())
exif_id = None
at = d.find(b'infe')
while at >= 0:
    if d[at + 4] == 2 and d[at + 12:at + 16] == b'Exif':
        exif_id = struct.unpack('>H', d[at + 8:at + 10])[0]
    at = d.find(b'infe', at + 1)
i = d.find(b'iloc') + 4
ver = d[i]
off_size, len_size, base_size, idx_size = d[i + 4] >> 4, d[i + 4] & 15, d[i + 5] >> 4, d[i + 5] & 15
p = i + 6
count = struct.unpack('>H', d[p:p + 2])[0] if ver < 2 else struct.unpack('>I', d[p:p + 4])[0]
p += 2 if ver < 2 else 4
for _ in range(count):
    item = struct.unpack('>H', d[p:p + 2])[0] if ver < 2 else struct.unpack('>I', d[p:p + 4])[0]
    p += 2 if ver < 2 else 4
    p += (2 if ver in (1, 2) else 0) + 2 + base_size
    extents = struct.unpack('>H', d[p:p + 2])[0]
    p += 2
    for _ in range(extents):
        p += (idx_size if ver in (1, 2) else 0) + off_size
        if item == exif_id and len_size == 4:
            d[p:p + 4] = struct.pack('>I', 0x7ffffff0)
        p += len_size
open('hostile_exif.heic', 'wb').write(d)
PY

# JPEGs through the date's fallbacks, each with an older source beneath.
for f in iptconly photoshop xmpoveriptc iptcoverdigitised zerooriginal; do cp "$jpeg" $f.jpg; done
et -IPTC:DateCreated=2015:05:05 -IPTC:TimeCreated=10:20:30+02:00 -IPTC:By-line='Agency' iptconly.jpg
et -XMP-photoshop:DateCreated='2016-06-07T08:09:10' -IPTC:DateCreated=2015:05:05 -IPTC:TimeCreated=10:20:30 photoshop.jpg
et -XMP-exif:DateTimeOriginal='2017-01-02T03:04:05' -XMP-photoshop:DateCreated='2016-06-07T08:09:10' xmpoveriptc.jpg
et -IPTC:DateCreated=2014:04:04 -IPTC:TimeCreated=04:04:04 -EXIF:CreateDate='2013:03:03 03:03:03' iptcoverdigitised.jpg
et -EXIF:DateTimeOriginal#='0000:00:00 00:00:00' -IPTC:DateCreated=2012:02:02 -IPTC:TimeCreated=12:12:12 zerooriginal.jpg

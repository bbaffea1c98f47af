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

# Cut inside its metadata, and with its boxes' sizes overwritten.
head -c 200 dated.heic > truncated.heic
cp dated.heic damaged.heic
printf '\xff\xff\xff\xf0' | dd of=damaged.heic bs=1 seek=32 conv=notrunc status=none
printf '\x7f\xff\xff\xff' | dd of=damaged.heic bs=1 seek=100 conv=notrunc status=none

# JPEGs through the date's fallbacks, each with an older source beneath.
for f in iptconly photoshop xmpoveriptc iptcoverdigitised zerooriginal; do cp "$jpeg" $f.jpg; done
et -IPTC:DateCreated=2015:05:05 -IPTC:TimeCreated=10:20:30+02:00 -IPTC:By-line='Agency' iptconly.jpg
et -XMP-photoshop:DateCreated='2016-06-07T08:09:10' -IPTC:DateCreated=2015:05:05 -IPTC:TimeCreated=10:20:30 photoshop.jpg
et -XMP-exif:DateTimeOriginal='2017-01-02T03:04:05' -XMP-photoshop:DateCreated='2016-06-07T08:09:10' xmpoveriptc.jpg
et -IPTC:DateCreated=2014:04:04 -IPTC:TimeCreated=04:04:04 -EXIF:CreateDate='2013:03:03 03:03:03' iptcoverdigitised.jpg
et -EXIF:DateTimeOriginal#='0000:00:00 00:00:00' -IPTC:DateCreated=2012:02:02 -IPTC:TimeCreated=12:12:12 zerooriginal.jpg

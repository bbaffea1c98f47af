#!/usr/bin/env bash
# Writes the photo fixtures (tests/data/photo/) of the name-template tests:
# small pictures made by ImageMagick, their dates and camera written by
# exiftool. Run from this directory.
set -euo pipefail
out=photo
mkdir -p "$out"
rm -f "$out"/*
et() { exiftool -q -overwrite_original "$@"; }

# Date taken and camera in EXIF.
convert -size 32x24 xc:'#3366cc' -strip "$out/dated.jpg"
et -EXIF:DateTimeOriginal='2024:06:15 09:41:07' -EXIF:Model='Canon EOS 80D' -EXIF:Make=Canon "$out/dated.jpg"
# Only the digitised date (exiftool's CreateDate) and no camera.
convert -size 20x10 xc:'#cc3333' -strip "$out/created.jpg"
et -EXIF:CreateDate='2023:01:02 03:04:05' "$out/created.jpg"
# Both dates: the original wins.
convert -size 16x16 xc:'#33cc33' -strip "$out/both.jpg"
et -EXIF:DateTimeOriginal='2022:02:22 22:22:22' -EXIF:CreateDate='2021:01:01 01:01:01' "$out/both.jpg"
# The date only in XMP.
convert -size 12x8 xc:'#999999' -strip "$out/xmponly.jpg"
et -XMP-exif:DateTimeOriginal='2020:05:04 03:02:01' -XMP-tiff:Model='XMP Cam' "$out/xmponly.jpg"
# No metadata at all.
convert -size 8x8 xc:'#000000' -strip "$out/nodate.jpg"
# Other picture formats.
convert -size 40x30 xc:'#cccc33' -strip "$out/dated.tif"
et -EXIF:DateTimeOriginal='2019:09:09 09:09:09' -EXIF:Model='Scanner T' "$out/dated.tif"
convert -size 24x12 xc:'#cc33cc' -strip "$out/dated.png"
et -XMP-exif:DateTimeOriginal='2018:08:08 08:08:08' "$out/dated.png"
convert -size 10x20 xc:'#33cccc' -strip "$out/dated.webp"
et -EXIF:DateTimeOriginal='2017:07:07 07:07:07' "$out/dated.webp"
# A JPEG cut short inside its EXIF block: no facts, no fault.
head -c 60 "$out/dated.jpg" > "$out/cut.jpg"

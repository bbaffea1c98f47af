#!/usr/bin/env bash
# Writes the video and music fixtures of the name-template tests into the
# folder given (made at test time): tiny clips by ffmpeg, songs by sox, lame,
# flac, oggenc and ffmpeg, each with its dates, camera or tags as those
# writers put them. A tool that is missing leaves its files out.
set -euo pipefail
out=$1
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
mkdir -p "$out"
cd "$out"
have() { command -v "$1" >/dev/null 2>&1; }
ff() { ffmpeg -nostdin -v error -y "$@"; }
clip() { ff -f lavfi -i "testsrc=size=${1}:rate=10:duration=${2}" "${@:3}"; }

if have ffmpeg; then
  # The movie header's creation time only (UTC).
  clip 64x48 1 -c:v libx264 -metadata creation_time=2024-06-15T07:41:07Z utc.mp4
  # Apple's keys: the local date with its offset and the phone's model.
  clip 48x32 2 -c:v libx264 -movflags use_metadata_tags \
    -metadata com.apple.quicktime.creationdate=2024-06-15T09:41:07+0200 \
    -metadata com.apple.quicktime.model='iPhone 12' -metadata creation_time=2024-06-15T07:41:07Z apple.mov
  # An Apple date without an offset, and no movie header time at all.
  clip 32x32 1 -c:v libx264 -movflags use_metadata_tags \
    -metadata com.apple.quicktime.creationdate=2023-12-31T23:59:58 nozone.mov
  # QuickTime user data naming the camera.
  clip 64x48 3 -c:v libx264 -metadata model='Cam X' -metadata creation_time=2022-01-01T00:00:30Z model.mov
  # No date anywhere.
  clip 64x48 1 -c:v libx264 -map_metadata -1 nodate.mp4
  # The header first, then cut short: what the header holds is still there.
  clip 160x120 2 -c:v libx264 -movflags faststart -metadata creation_time=2021-03-04T05:06:07Z fast.mp4
  head -c "$(( $(stat -c %s fast.mp4) / 2 ))" fast.mp4 > cutfast.mp4
  # The header last, cut short: no header, no facts.
  head -c "$(( $(stat -c %s utc.mp4) / 2 ))" utc.mp4 > cutend.mp4
  # Turned a quarter: the track keeps its stored size.
  clip 64x48 1 -c:v libx264 -metadata:s:v:0 rotate=90 -metadata creation_time=2020-02-29T12:00:00Z turned.mp4
  clip 64x48 1 -c:v libx264 -f mp4 -metadata creation_time=2019-07-01T01:02:03Z clip.m4v
  clip 176x144 2 -c:v libx264 -f 3gp -metadata creation_time=2018-05-06T07:08:09Z phone.3gp
  # Longer than a minute, for minutes and seconds.
  ff -f lavfi -i "color=c=blue:size=32x24:rate=1:duration=75.4" -c:v libx264 -metadata creation_time=2017-01-01T10:00:00Z long.mp4
  clip 80x60 2.5 -c:v libx264 -metadata creation_time=2024-06-15T07:41:07Z utc.mkv
  clip 80x60 2.5 -c:v mpeg4 -metadata date=2016-08-09 dated.avi
  clip 96x64 2 -c:v mpeg2video camcorder.mts
  clip 96x64 2 -c:v mpeg2video -f mpegts -mpegts_m2ts_mode 1 camcorder.m2ts
fi

# Canon CR3: the box skeleton from make_cr3_skeleton.py, the EXIF blocks
# written by exiftool as into a camera's file.
if have exiftool && have python3; then
  python3 "$here/make_cr3_skeleton.py" raw.cr3 --movie-header
  exiftool -q -overwrite_original -Make=Canon -Model='Canon EOS R5' -DateTimeOriginal='2024:06:15 09:41:07' \
    -CreateDate='2024:06:15 09:41:06' -IFD0:ImageWidth=8192 -IFD0:ImageHeight=5464 raw.cr3
  python3 "$here/make_cr3_skeleton.py" rawheader.cr3 --movie-header
  exiftool -q -overwrite_original -Model='Canon EOS 90D' rawheader.cr3
  python3 "$here/make_cr3_skeleton.py" rawbare.cr3
fi

tags=(-metadata title='夜曲' -metadata artist='周杰伦' -metadata album='十一月的萧邦'
      -metadata track=7 -metadata date=2005)
if have sox; then
  sox -n -r 44100 -c 1 -b 16 -e signed-integer tone.wav synth 2 sine 440
  if have lame; then
    lame --quiet -b 64 --tt '夜曲' --ta '周杰伦' --tl '十一月的萧邦' --tn 7/12 --ty 2005 tone.wav song.mp3
    lame --quiet -b 64 tone.wav untagged.mp3
  fi
  if have flac; then
    flac -s -f -T TITLE='Blue in Green' -T ARTIST='Miles Davis' -T ALBUM='Kind of Blue' \
      -T TRACKNUMBER=3 -T DATE=1959-08-17 -o song.flac tone.wav
  fi
  if have oggenc; then
    oggenc -Q -t 'Hej' -a 'Ärtist' -l 'Älbum' -N 12 -d 2001 -o song.ogg tone.wav
  fi
  if have ffmpeg; then
    ff -i tone.wav -c:a libopus -b:a 24k "${tags[@]}" song.opus
    ff -i tone.wav -c:a aac -b:a 32k "${tags[@]}" song.m4a
    ff -i tone.wav -c:a wmav2 -b:a 32k "${tags[@]}" song.wma
    ff -i tone.wav -c:a pcm_s16le -metadata title='Title W' -metadata artist='Artist W' \
      -metadata album='Album W' -metadata date=1999 tagged.wav
  fi
fi

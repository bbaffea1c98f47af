// Facts of videos in containers other than ISO base media (Matroska/WebM,
// AVI, MPEG transport streams of camcorders, ASF/WMV, MPEG program streams),
// read through MediaInfo.
#pragma once

#include "platform/metadata/isobmff.h"

#include <string>

// True when the first bytes of a file (at least 200 of them, where the file
// has them) look like one of those containers.
bool looksLikeOtherVideo(const QByteArray &head);

// False when MediaInfo cannot read the file.
bool readOtherVideo(const std::string &path, MediaFacts &out);

// A date as MediaInfo gives it ("2024-06-15 07:41:07 UTC", "UTC 2024-...",
// "2024-06-15", "2024-06-15T09:41:07+02:00") in EXIF's form; a UTC date in
// local time, any other as written.
QByteArray exifFromMediaInfoDate(const QByteArray &text);

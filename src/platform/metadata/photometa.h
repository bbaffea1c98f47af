// What the facts helper reads of a photo: the date taken, the camera and the
// picture's size, from JPEG/TIFF/PNG/WebP and camera raws (through exiv2) and
// from HEIF/HEIC/AVIF (through libheif, their EXIF and XMP through exiv2).
#pragma once

#include <QByteArray>

#include <string>

struct PhotoFacts {
    QByteArray taken;   // "YYYY:MM:DD HH:MM:SS", local time as written
    QByteArray camera;
    int width = 0;      // 0: unknown
    int height = 0;
};

// Never throws; a file that is no photo, or a damaged one, gives what could be
// read of it (often nothing).
PhotoFacts readPhotoFacts(const std::string &path);

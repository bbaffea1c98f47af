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

// Fills out with what can be read. A file that is no picture the libraries
// know gives nothing; one they know but fail on throws their error, with what
// was read before it left in out (the helper then starts afresh).
void readPhotoFacts(const std::string &path, PhotoFacts &out);

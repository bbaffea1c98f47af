// Decoding a picture file and drawing it into a preview frame.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

struct PicturePreview {
    QSize pictureSize{0, 0};  // the picture's full size; 0 x 0 when it could not be decoded
    QImage surface;     // frame-sized, white, the picture fitted and centred; null when not decoded
};

// Reads the file afresh (nothing is cached) and closes it before returning.
// Pictures far larger than the frame are decoded at a reduced size where the
// format can do that; the fitted rectangle always comes from the full size.
PicturePreview drawPicturePreview(const QString &path, const QSize &frame);

// HEIF/HEIC and AVIF pictures (phones' photos) for the preview, through libheif.
#pragma once

#include "platform/picturedraw.h"

#include <QImage>
#include <QSize>

class QFile;

// True when the file starts as a HEIF or AVIF picture does (by content, not name).
bool isHeifPicture(QFile &file);

struct HeifDecodePlan {
    QSize full;          // the primary picture as shown, rotation applied
    qint64 cost = -1;    // the memory decoding it takes; -1 when the file cannot tell
};

// What decoding the file's primary picture would take, from its headers only.
HeifDecodePlan planHeifDecode(QFile &file);

// Decodes the primary picture when its plan fits within budget; *refused
// tells when it did not. A null picture when it cannot be decoded or the
// decoding was cancelled.
QImage decodeHeifPicture(QFile &file, qint64 budget, const PreviewCancelled &cancelled, QSize *fullSize,
                         bool *refused);

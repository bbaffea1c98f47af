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
    int reduction = 1;   // each pixel drawn is the mean of reduction x reduction shown
    qint64 cost = -1;    // the memory decoding it takes; -1 when the file cannot tell
};

// What decoding the file's primary picture for a frame would take, from its
// headers only: the coder's planes at the coded size, never a full-size RGB copy.
HeifDecodePlan planHeifDecode(QFile &file, const QSize &frame);

// Decodes the primary picture, upright as the file's rotation and mirroring
// say, shrunk for the frame, when its plan fits within budget; *refused tells
// when it did not. A null picture when it cannot be decoded or the decoding
// was cancelled.
QImage decodeHeifPicture(QFile &file, qint64 budget, const QSize &frame, const PreviewCancelled &cancelled,
                         HeifDecodePlan *plan, bool *refused);

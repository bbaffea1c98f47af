// What the preview frame shows of a file: a picture fitted into the frame, a
// sequencing trace's chromatogram, or the first lines of a text file.
#pragma once

#include "core/picture.h"
#include "platform/picturedraw.h"

#include <QImage>
#include <QSize>
#include <QString>

struct FilePreview {
    PreviewKind kind = PreviewKind::None;
    QImage surface;           // frame-sized; null: the frame shows its caption
    QSize pictureSize{0, 0};  // pictures: the full size, 0 x 0 when not decoded
    bool refused = false;     // pictures: beyond the memory a preview may take
    QString refusal;          // pictures: when refused, why, for the user
};

// Largest trace file drawn; sequencers write a few hundred kilobytes.
constexpr qint64 kTraceFileLimit = qint64(32) << 20;
// The most of a text file read for its first lines.
constexpr qint64 kTextHeadBytes = 64 * 1024;

// Reads the file and draws it for a frame of that size, by its kind
// (previewKindOf). A file that cannot be read or drawn gives a null surface.
// Safe to call on any thread; nothing stays open afterwards.
FilePreview drawFilePreview(const QString &path, const QSize &frame, const PreviewCancelled &cancelled = {});

// The first lines of a text, as many as fit, in a fixed-width font.
QImage drawTextLines(const QString &text, const QSize &frame);

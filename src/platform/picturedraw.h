// Decoding a picture file and drawing it into a preview frame.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>

class QFile;

struct PicturePreview {
    QSize pictureSize{0, 0};  // the picture's full size; 0 x 0 when it could not be decoded
    QImage surface;     // frame-sized, white, the picture fitted and centred; null when not decoded
    bool refused = false;     // its decoding would need more memory than a preview may take
    QString refusal;          // when refused, why, for the user
};

// The most memory a preview's decoding may need, by the sizes the file
// declares: pictures that would need more are refused before any is taken.
// An 8000 x 6000 photo decoded whole fits.
constexpr qint64 kPreviewDecodeBudget = qint64(200) << 20;

// True once the decoding is no longer wanted; it then stops at its next read.
using PreviewCancelled = std::function<bool()>;

// Reads the file afresh (nothing is cached) and closes it before returning.
// Pictures far larger than the frame are decoded at a reduced size where the
// format can do that; the fitted rectangle always comes from the full size.
// Safe to call on any thread.
PicturePreview drawPicturePreview(const QString &path, const QSize &frame,
                                  const PreviewCancelled &cancelled = {});

// The memory the decoder would need for a picture file, by what its header
// declares, for a preview of that frame; -1 when the header cannot tell.
qint64 previewDecodeCost(const QString &path, const QSize &frame);

// Opens a regular file by its byte name for reading; a fifo or device with a
// previewed name is neither waited on nor read.
bool openPreviewFile(const QString &path, QFile &file);

// Lets Qt's readers decode the pictures the budget allows (Qt's own limit is
// lower); call once on the window's thread before previews are drawn.
void preparePictureDecoding();

/*
 * Builds the preview image for one file by its PreviewKind. Pictures go to drawPicturePreview.
 * Traces are read whole and parsed by readAbifTrace. Text files are read only up to a head limit,
 * then decoded and drawn as lines. readHead serves both the trace and the text paths: its whole
 * flag makes the trace path give up on oversized files and makes decodeText drop a possibly cut
 * last line.
 */
#include "platform/filepreview.h"

#include "core/abif.h"
#include "platform/tracedraw.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringDecoder>

namespace {

// At most limit bytes from the start of a regular file; *whole tells whether
// that is all of it.
std::optional<QByteArray> readHead(const QString &path, qint64 limit, bool *whole)
{
    QFile file;
    if (!openPreviewFile(path, file))
        return std::nullopt;
    // Sized by the file, not by the limit: a buffer of the limit costs more
    // than reading a small file.
    const qint64 size = file.size();
    *whole = size <= limit;
    QByteArray bytes(std::min(size, limit), Qt::Uninitialized);
    qint64 got = 0;
    while (got < bytes.size()) {
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += n;
    }
    // A short read with no error means the file shrank after size() was taken, so what was read is
    // then all of it.
    if (got < bytes.size()) {
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        bytes.truncate(got);  // shrunk since it was measured
        *whole = true;
    }
    return bytes;
}

// UTF-8 when the bytes are that, else the Chinese legacy encoding the
// program's users' older files are in.
QString decodeText(QByteArray bytes, bool whole)
{
    if (!whole) {
        // Only whole lines: the cut may fall inside a character.
        const qsizetype end = bytes.lastIndexOf('\n');
        // The check end > 0 leaves the bytes unchanged when there is no newline at all or when the
        // only one is the first byte.
        if (end > 0)
            bytes.truncate(end);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder legacy("GB18030");
    // Latin-1 decoding cannot fail, so some text always comes back when GB18030 is not available.
    return legacy.isValid() ? legacy(bytes) : QString::fromLatin1(bytes);
}

QFont fixedFont()
{
    QFont f(QStringLiteral("Monospace"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(11);
    return f;
}

} // namespace

QImage drawTextLines(const QString &text, const QSize &frame)
{
    if (text.isEmpty() || frame.isEmpty())
        return {};
    const QFont font = fixedFont();
    const QFontMetrics metrics(font);
    const int lineHeight = std::max(1, metrics.lineSpacing());
    // Two pixels of height are kept as margin. For example, a 100-pixel frame with 13-pixel
    // spacing holds 98 / 13 = 7 lines, and the count is never below 1.
    const int room = std::max(1, (frame.height() - 2) / lineHeight);
    QStringList lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (lines.size() >= room)
            break;
        QString shown;
        shown.reserve(std::min<qsizetype>(line.size(), 256));
        // Each line is cut to 256 characters before tabs expand to four spaces. Carriage returns
        // and other control characters are dropped.
        for (const QChar c : line.left(256)) {
            if (c == u'\t')
                shown += QStringLiteral("    ");
            else if (c != u'\r' && c.category() != QChar::Other_Control)
                shown += c;
        }
        lines << shown;
    }
    QImage surface(frame, QImage::Format_RGB32);
    surface.fill(Qt::white);
    QPainter painter(&surface);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setClipRect(QRect(QPoint(0, 0), frame));
    int y = 1 + metrics.ascent();
    for (const QString &line : lines) {
        painter.drawText(QPoint(2, y), line);
        y += lineHeight;
    }
    return surface;
}

FilePreview drawFilePreview(const QString &path, const QSize &frame, const PreviewCancelled &cancelled)
{
    FilePreview out;
    out.kind = previewKindOf(path);
    switch (out.kind) {
    case PreviewKind::None:
        break;
    case PreviewKind::Picture: {
        const PicturePreview picture = drawPicturePreview(path, frame, cancelled);
        out.surface = picture.surface;
        out.pictureSize = picture.pictureSize;
        out.refused = picture.refused;
        out.refusal = picture.refusal;
        break;
    }
    case PreviewKind::Trace: {
        bool whole = false;
        const std::optional<QByteArray> bytes = readHead(path, kTraceFileLimit, &whole);
        // A trace is drawn only when the whole file fit under kTraceFileLimit and the preview is
        // still wanted, so a cut file is never parsed.
        if (!bytes || !whole || (cancelled && cancelled()))
            break;
        if (const std::optional<AbifTrace> trace = readAbifTrace(*bytes))
            out.surface = drawTrace(*trace, frame);
        break;
    }
    case PreviewKind::Text: {
        bool whole = false;
        const std::optional<QByteArray> bytes = readHead(path, kTextHeadBytes, &whole);
        if (bytes)
            out.surface = drawTextLines(decodeText(*bytes, whole), frame);
        break;
    }
    }
    return out;
}

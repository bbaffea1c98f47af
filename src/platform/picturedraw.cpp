#include "platform/picturedraw.h"

#include "core/picture.h"
#include "platform/fsnames.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a regular file by its byte name; a fifo or device with a picture's
// name must not block or be read.
bool openRegularFile(const QString &path, QFile &file)
{
    const QByteArray name = encodeFileName(path);
    if (name.isEmpty())
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

Rectangle fitted(const QSize &picture, const QSize &frame)
{
    Rectangle r{0, 0, picture.width(), picture.height()};
    FitRect(Rectangle{0, 0, frame.width(), frame.height()}, r, false);
    return r;
}

// Qt refuses to decode pictures over 128 MB; a photo of 8000 x 6000 needs 192.
// The decoded picture is drawn small at once and dropped.
const int kDecodeLimitMb = 1024;

// The picture decoded, at 1/2, 1/4 or 1/8 of its size when that still covers the
// fitted rectangle. Only JPEG: its decoder scales exactly and saves the work,
// while other readers that claim scaling decode in full anyway, and Qt's PNG
// one loses the palette of indexed pictures on the way.
QImage decode(const QString &path, const QSize &frame, QSize *fullSize)
{
    QFile file;
    if (!openRegularFile(path, file))
        return QImage();
    const int limit = QImageReader::allocationLimit();  // 0: none at all
    if (limit != 0 && limit < kDecodeLimitMb)
        QImageReader::setAllocationLimit(kDecodeLimitMb);
    QImage image;
    {
        QImageReader reader(&file);  // the format comes from the content
        reader.setAutoTransform(false);
        const QSize full = reader.size();
        if (full.isValid() && !full.isEmpty() && reader.format() == "jpeg"
            && reader.supportsOption(QImageIOHandler::ScaledSize)) {
            const Rectangle fit = fitted(full, frame);
            int k = 1;
            while (k < 8 && full.width() / (2 * k) >= fit.Width
                   && full.height() / (2 * k) >= fit.Height)
                k *= 2;
            if (k > 1)
                reader.setScaledSize(QSize((full.width() + k - 1) / k, (full.height() + k - 1) / k));
        }
        image = reader.read();
        *fullSize = full.isValid() && !full.isEmpty() ? full : image.size();
    }
    file.close();
    return image;
}

} // namespace

PicturePreview drawPicturePreview(const QString &path, const QSize &frame)
{
    PicturePreview out;
    QSize full;
    const QImage picture = decode(path, frame, &full);
    if (picture.isNull() || full.isEmpty())
        return out;
    out.pictureSize = full;
    out.surface = QImage(frame, QImage::Format_RGB32);
    out.surface.fill(Qt::white);
    const Rectangle r = fitted(full, frame);
    QPainter painter(&out.surface);
    // Fast scaling, as a preview this small needs no better.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(r.X, r.Y, r.Width, r.Height), picture);
    return out;
}

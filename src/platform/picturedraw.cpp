#include "platform/picturedraw.h"

#include "core/picture.h"
#include "platform/fsnames.h"
#include "platform/heifpicture.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

Rectangle fitted(const QSize &picture, const QSize &frame)
{
    Rectangle r{0, 0, picture.width(), picture.height()};
    FitRect(Rectangle{0, 0, frame.width(), frame.height()}, r, false);
    return r;
}

// The file as the decoder sees it, failing every read once the preview is no
// longer wanted, so that a long decode ends at its next read.
class CancellableReader final : public QIODevice
{
public:
    CancellableReader(QFile &file, const PreviewCancelled &cancelled) : m_file(file), m_cancelled(cancelled)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override { return m_file.seek(pos) && QIODevice::seek(pos); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancelled && m_cancelled())
            return -1;
        return m_file.read(data, maxSize);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile &m_file;
    const PreviewCancelled &m_cancelled;
};

// What a JPEG's frame header declares, and whether its scans force the
// decoder to keep every coefficient of the whole picture (progressive files,
// and files whose first scan leaves components to later ones).
struct JpegLayout {
    int width = 0;
    int height = 0;
    bool wholeCoefficients = false;
    qint64 coefficientBytes = 0;
};

std::optional<JpegLayout> jpegLayout(QIODevice &f)
{
    const auto byte = [&f]() -> int {
        char c;
        return f.getChar(&c) ? int(uchar(c)) : -1;
    };
    if (!f.seek(0) || byte() != 0xFF || byte() != 0xD8)
        return std::nullopt;
    JpegLayout out;
    bool progressive = false;
    int components = 0;
    std::vector<std::pair<int, int>> sampling;
    // Segments are walked by their lengths, each at most once: a file ends the walk.
    for (int segment = 0; segment < 4096; ++segment) {
        if (byte() != 0xFF)
            return std::nullopt;
        int m = byte();
        while (m == 0xFF)
            m = byte();
        if (m < 0)
            return std::nullopt;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8))
            continue;  // markers without a segment
        if (m == 0xD9)
            return std::nullopt;  // the end before any scan
        const int hi = byte(), lo = byte();
        if (hi < 0 || lo < 0)
            return std::nullopt;
        const int length = (hi << 8) | lo;
        if (length < 2)
            return std::nullopt;
        const qint64 next = f.pos() + length - 2;
        const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (frame) {
            const QByteArray p = f.read(length - 2);
            if (p.size() < 6)
                return std::nullopt;
            out.height = (uchar(p[1]) << 8) | uchar(p[2]);
            out.width = (uchar(p[3]) << 8) | uchar(p[4]);
            components = uchar(p[5]);
            if (components < 1 || p.size() < 6 + 3 * components)
                return std::nullopt;
            sampling.clear();
            for (int i = 0; i < components; ++i) {
                const int hv = uchar(p[6 + 3 * i + 1]);
                sampling.emplace_back(std::max(1, hv >> 4), std::max(1, hv & 15));
            }
            progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
        } else if (m == 0xDA) {
            const int inScan = byte();
            if (components == 0 || inScan < 1)
                return std::nullopt;
            out.wholeCoefficients = progressive || inScan < components;
            if (out.wholeCoefficients) {
                int hMax = 1, vMax = 1;
                for (const auto &[h, v] : sampling) {
                    hMax = std::max(hMax, h);
                    vMax = std::max(vMax, v);
                }
                const qint64 mcuCols = (qint64(out.width) + 8 * hMax - 1) / (8 * hMax);
                const qint64 mcuRows = (qint64(out.height) + 8 * vMax - 1) / (8 * vMax);
                for (const auto &[h, v] : sampling)
                    out.coefficientBytes += mcuCols * h * mcuRows * v * 64 * 2;
            }
            return out.width > 0 && out.height > 0 ? std::optional(out) : std::nullopt;
        }
        if (next > f.size() || !f.seek(next))
            return std::nullopt;
    }
    return std::nullopt;
}

// How the preview decodes a picture: its full size, the reduction of a JPEG
// (1, 2, 4 or 8) and the memory that takes; cost -1 when the header cannot
// tell, and then nothing is decoded.
struct DecodePlan {
    QSize full;
    int reduction = 1;
    qint64 cost = -1;
};

DecodePlan planDecode(QFile &file, QImageReader &reader, const QSize &frame)
{
    DecodePlan plan;
    const QByteArray format = reader.format();
    if (format == "jpeg") {
        const std::optional<JpegLayout> layout = jpegLayout(file);
        if (!layout || !file.seek(0) || !reader.device()->seek(0))
            return plan;
        plan.full = QSize(layout->width, layout->height);
        // The largest reduction that still covers the fitted rectangle: the
        // decoder then does an eighth of the work at an eighth of the size.
        const Rectangle fit = fitted(plan.full, frame);
        while (plan.reduction < 8 && plan.full.width() / (2 * plan.reduction) >= fit.Width
               && plan.full.height() / (2 * plan.reduction) >= fit.Height)
            plan.reduction *= 2;
        const qint64 w = (qint64(plan.full.width()) + plan.reduction - 1) / plan.reduction;
        const qint64 h = (qint64(plan.full.height()) + plan.reduction - 1) / plan.reduction;
        plan.cost = w * h * 4 + layout->coefficientBytes;
        return plan;
    }
    // Other readers decode the whole picture whatever size is asked of them.
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return plan;
    plan.full = full;
    const QImage::Format as = reader.imageFormat();
    const int bits = as == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(as).bitsPerPixel();
    plan.cost = qint64(full.width()) * full.height() * std::max(4, bits / 8);
    return plan;
}

// Qt refuses to decode pictures over 128 MB; a photo of 8000 x 6000 needs 192.
// The budget above is what keeps the preview's memory bounded.
const int kDecodeLimitMb = 1024;

QImage decode(const QString &path, const QSize &frame, const PreviewCancelled &cancelled, QSize *fullSize,
              qint64 *cost, bool *refused)
{
    QFile file;
    if (!openPreviewFile(path, file))
        return QImage();
    preparePictureDecoding();
    QImage image;
    if (isHeifPicture(file)) {
        HeifDecodePlan plan;
        image = decodeHeifPicture(file, kPreviewDecodeBudget, frame, cancelled, &plan, refused);
        *fullSize = plan.full;
        *cost = plan.cost;
    } else {
        CancellableReader device(file, cancelled);
        QImageReader reader(&device);  // the format comes from the content
        reader.setAutoTransform(false);
        const DecodePlan plan = planDecode(file, reader, frame);
        *fullSize = plan.full;
        *cost = plan.cost;
        if (plan.cost < 0 || plan.cost > kPreviewDecodeBudget) {
            *refused = plan.cost > kPreviewDecodeBudget;
            return QImage();
        }
        if (plan.reduction > 1)
            reader.setScaledSize(QSize((plan.full.width() + plan.reduction - 1) / plan.reduction,
                                       (plan.full.height() + plan.reduction - 1) / plan.reduction));
        image = reader.read();
    }
    file.close();
    if (cancelled && cancelled())
        return QImage();
    return image;
}

} // namespace

// Opens a regular file by its byte name; a fifo or device with a picture's
// name must not block or be read.
void preparePictureDecoding()
{
    const int limit = QImageReader::allocationLimit();  // 0: none at all
    if (limit != 0 && limit < kDecodeLimitMb)
        QImageReader::setAllocationLimit(kDecodeLimitMb);
}

bool openPreviewFile(const QString &path, QFile &file)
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

PicturePreview drawPicturePreview(const QString &path, const QSize &frame, const PreviewCancelled &cancelled)
{
    PicturePreview out;
    QSize full;
    qint64 cost = -1;
    const QImage picture = decode(path, frame, cancelled, &full, &cost, &out.refused);
    if (out.refused)
        out.refusal = QStringLiteral("图片太大，不作预览：%1×%2 像素，解码要 %3 MB 内存，超过预览至多可用的 %4 MB")
                          .arg(full.width())
                          .arg(full.height())
                          .arg((cost + (1 << 20) - 1) >> 20)
                          .arg(kPreviewDecodeBudget >> 20);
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

qint64 previewDecodeCost(const QString &path, const QSize &frame)
{
    QFile file;
    if (!openPreviewFile(path, file))
        return -1;
    const PreviewCancelled never;
    if (isHeifPicture(file))
        return planHeifDecode(file, frame).cost;
    CancellableReader device(file, never);
    QImageReader reader(&device);
    return planDecode(file, reader, frame).cost;
}

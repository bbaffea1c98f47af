// preview: the main window's viewPic of a 24-megapixel JPEG, until it is shown, against a plain
// QImageReader decode of the same file scaled to fit the preview frame.
#include "bench.h"

#include "forms/main.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <cstdio>

namespace {

void benchPreview()
{
    const int w = 6000, h = 4000;
    const QString file = benchTempDir("preview") + QStringLiteral("/photo.jpg");
    {
        // Smooth gradients with fine detail, so the file compresses like a photo.
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = qRgb(x * 255 / w, y * 255 / h, ((x * 7) ^ (y * 3)) & 0xff);
        }
        if (!img.save(file, "JPEG", 90)) {
            std::fprintf(stderr, "preview: cannot write %s\n", qPrintable(file));
            return;
        }
    }
    TfrmMain frmMain;
    // The drawing lands through the window's event loop, as it does for the user.
    const double ours = medianMs(5, nullptr, [&] {
        frmMain.viewPic(file);
        while (frmMain.previewPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    if (frmMain.ImgView->pixmap().isNull())
        std::fprintf(stderr, "preview: nothing drawn\n");
    const QSize fit = QSize(w, h).scaled(frmMain.ImgView->size(), Qt::KeepAspectRatio);
    const double base = medianMs(5, nullptr, [&] {
        QImageReader reader(file);
        reader.setScaledSize(fit);
        const QImage scaled = reader.read();
        if (scaled.size() != fit)
            std::fprintf(stderr, "preview: baseline decode failed\n");
    });
    reportBench("preview", qint64(w) * h, ours, base);
}

BenchRegistrar preview("preview", benchPreview);

} // namespace

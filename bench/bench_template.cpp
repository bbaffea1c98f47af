// template_exif: the 命名模板 command filling {拍摄时间}_{原名} for 100,000 small
// JPEGs through its dialog (facts read by the helper processes, names made and
// written to the list), against a plain single loop of libexiv2 opening each
// file and reading its DateTimeOriginal. template_exif_gap: the longest pause
// of the window meanwhile, against the 100 ms yardstick.
#include "bench.h"
#include "benchfiles.h"

#include "core/filenamebytes.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/nameTemplate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray datedJpeg(const QString &scratch)
{
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(qRgb(40, 90, 160));
    if (!img.save(scratch, "JPEG", 80))
        return {};
    try {
        auto image = Exiv2::ImageFactory::open(encodeFileName(scratch).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Model"] = std::string("Bench Cam");
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:06:15 09:41:07");
        image->setExifData(exif);
        image->writeMetadata();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "template_exif: %s\n", e.what());
        return {};
    }
    QFile f(scratch);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void benchTemplateExif()
{
    const int n = 100000;
    const QString root = benchTempDir("template");
    const QByteArray bytes = datedJpeg(root + QStringLiteral("/scratch.jpg"));
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "template_exif: no sample JPEG\n");
        return;
    }
    const QStringList paths = writeCopies(root, n, bytes, QStringLiteral("IMG_%1.jpg"), 3, 6, "template_exif");

    // The plain way: one loop, one library call chain per file.
    int baseFound = 0;
    const double base = timeMs([&] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        for (const QString &p : std::as_const(paths)) {
            try {
                auto image = Exiv2::ImageFactory::open(encodeFileName(p).toStdString());
                image->readMetadata();
                Exiv2::ExifData &exif = image->exifData();
                const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
                if (it != exif.end() && !it->toString().empty())
                    ++baseFound;
            } catch (const std::exception &) {
            }
        }
    });

    TfrmMain w;
    w.show();
    w.list()->fillGrid(paths);
    QApplication::processEvents();
    QTimer answer;
    answerTemplate(answer, QStringLiteral("{拍摄时间}_{原名}"));
    // Every pass of the event loop meets this timer; the longest wait between
    // two is the window's longest pause.
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer pass;
    pass.setInterval(0);
    QObject::connect(&pass, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    clock.start();
    pass.start();
    const double ours = timeMs([&] { w.actTemplateExecute(); });
    pass.stop();

    int written = 0;
    for (int r = 1; r < w.list()->RowCount(); ++r)
        written += w.list()->Cells(ColNewName, r).startsWith(QLatin1String("20240615_IMG_"));
    if (written != n || baseFound != n)
        std::fprintf(stderr, "template_exif: %d names written, %d dates read by the baseline, of %d\n",
                     written, baseFound, n);
    reportBench("template_exif", n, ours, base);
    reportBench("template_exif_gap", n, double(worst) / 1e6, 100.0);
}

BenchRegistrar templateExif("template_exif", benchTemplateExif);

} // namespace

// template_collide: 100,000 photos of one folder taken in the same second,
// named by the 命名模板 command {拍摄时间:yyyyMMdd_HHmmss} with 重名时依次加序号
// (every name but the first gets a number, the folder listed once), against the
// same command filling the same names without the check. Both run through the
// dialog on a warm fact cache, so the difference is the numbering alone.
#include "bench.h"
#include "benchfiles.h"

#include "core/filenamebytes.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/nameTemplate.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSet>
#include <QTimer>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray shotJpeg(const QString &scratch)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(qRgb(200, 120, 40));
    if (!img.save(scratch, "JPEG", 80))
        return {};
    try {
        auto image = Exiv2::ImageFactory::open(encodeFileName(scratch).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:06:15 10:15:00");
        image->setExifData(exif);
        image->writeMetadata();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "template_collide: %s\n", e.what());
        return {};
    }
    QFile f(scratch);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void runTemplate(TfrmMain &w, bool numbered)
{
    QTimer answer;
    answerTemplate(answer, QStringLiteral("{拍摄时间:yyyyMMdd_HHmmss}"),
                   [numbered](TfrmTemplate *dlg) { dlg->ckbNumberCollisions->setChecked(numbered); });
    w.actTemplateExecute();
}

void benchTemplateCollide()
{
    const int n = 100000;
    const QString root = benchTempDir("collide");
    const QByteArray bytes = shotJpeg(root + QStringLiteral("/scratch.jpg"));
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "template_collide: no sample JPEG\n");
        return;
    }
    QFile::remove(root + QStringLiteral("/scratch.jpg"));
    QStringList paths;
    paths.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString path = root + QStringLiteral("/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        const int fd = ::open(encodeFileName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            std::perror("template_collide file");
        if (fd >= 0)
            ::close(fd);
        paths << path;
    }

    // Not shown: painting would add the name marks of 100,000 equal names to
    // the run without the check, which is not the filling being compared.
    TfrmMain w;
    w.list()->fillGrid(paths);
    QApplication::processEvents();
    runTemplate(w, false);  // reads every file once; the runs below find them cached
    QApplication::processEvents();

    const auto settle = [] { QApplication::processEvents(); };
    const double base = medianMs(3, settle, [&] { runTemplate(w, false); });
    int same = 0;
    for (int r = 1; r < w.list()->RowCount(); ++r)
        same += w.list()->Cells(ColNewName, r) == QLatin1String("20240615_101500");
    const double ours = medianMs(3, settle, [&] { runTemplate(w, true); });

    QSet<QString> distinct;
    for (int r = 1; r < w.list()->RowCount(); ++r)
        distinct.insert(w.list()->Cells(ColNewName, r));
    if (same != n || distinct.size() != n)
        std::fprintf(stderr, "template_collide: %d equal names without the check, %lld distinct with it, of %d\n",
                     same, qlonglong(distinct.size()), n);
    reportBench("template_collide", n, ours, base);
}

BenchRegistrar templateCollide("template_collide", benchTemplateCollide);

} // namespace

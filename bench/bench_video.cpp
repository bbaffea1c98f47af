// template_video: the 命名模板 command filling {拍摄时间}_{原名} for 10,000 small
// MP4s (copies of one clip written by ffmpeg) through its dialog, against a
// plain single loop of the program's own ISO base media reader opening each
// file and reading its date.
#include "bench.h"
#include "benchfiles.h"

#include "core/filenamebytes.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/nameTemplate.h"
#include "platform/metadata/factreader.h"
#include "platform/metadata/isobmff.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void benchTemplateVideo()
{
    const int n = 10000;
    const QString root = benchTempDir("video");
    const QString sample = root + QStringLiteral("/sample.mp4");
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"),
             {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=32x24:rate=5:duration=1"),
              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-metadata"),
              QStringLiteral("creation_time=2024-06-15T12:00:00Z"), sample});
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0) {
        std::fprintf(stderr, "template_video: ffmpeg could not write the sample clip\n");
        return;
    }
    QFile f(sample);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    const QStringList paths = writeCopies(root, n, bytes, QStringLiteral("VID_%1.mp4"), 2, 5, "template_video");

    // The plain way: one loop, the reader on each file.
    int baseFound = 0;
    const double base = timeMs([&] {
        for (const QString &p : std::as_const(paths)) {
            const int fd = ::open(encodeFileName(p).constData(), O_RDONLY | O_CLOEXEC);
            struct stat st{};
            MediaFacts m;
            if (fd >= 0 && ::fstat(fd, &st) == 0 && readIsoMedia(fd, st.st_size, m) && !m.taken.isEmpty())
                ++baseFound;
            if (fd >= 0)
                ::close(fd);
        }
    });

    // Where the time goes: the helpers' reading alone, without the window.
    const double helpersOnly = timeMs([&] { (void)readFileFacts(paths, FactsPhoto); });
    std::fprintf(stderr, "template_video: the helpers alone read the %d files in %.1f ms\n", n, helpersOnly);

    TfrmMain w;
    w.show();
    w.list()->fillGrid(paths);
    QApplication::processEvents();
    QTimer answer;
    answerTemplate(answer, QStringLiteral("{拍摄时间}_{原名}"));
    const double ours = timeMs([&] { w.actTemplateExecute(); });

    int written = 0;
    for (int r = 1; r < w.list()->RowCount(); ++r)
        written += w.list()->Cells(ColNewName, r).contains(QLatin1String("_VID_"));
    if (written != n || baseFound != n)
        std::fprintf(stderr, "template_video: %d names written, %d dates read by the baseline, of %d\n",
                     written, baseFound, n);
    reportBench("template_video", n, ours, base);
    QDir(root).removeRecursively();
}

BenchRegistrar templateVideo("template_video", benchTemplateVideo);

} // namespace

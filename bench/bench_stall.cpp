// template_stall: a fill over photos among files the facts helper cannot
// finish (each spins until its processor time for one file is spent),
// against the same files read by one helper, one file after another.
// template_stall_gap and template_stall_dialog_gap: the window's longest
// pause during that fill, and the 命名模板 dialog's while its sample reads
// such files, against the 100 ms yardstick.
#include "bench.h"
#include "benchfiles.h"

#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/nameTemplate.h"
#include "forms/samplelabel.h"
#include "platform/metadata/factreader.h"
#include "platform/metadata/metachild.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {

// The longest wait between two passes of the event loop while it runs.
class GapMeter
{
public:
    GapMeter()
    {
        m_pass.setInterval(0);
        QObject::connect(&m_pass, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_pass.start();
    }
    double worstMs() const { return double(m_worst) / 1e6; }

private:
    QElapsedTimer m_clock;
    QTimer m_pass;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

void benchTemplateStall()
{
    const int n = 60;
    const int every = 10;  // one file in ten stalls
    const QString root = benchTempDir("stall");
    QFile dated(QStringLiteral(NAMESMITH_SOURCE_DIR "/tests/data/photo/dated.jpg"));
    if (!dated.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "template_stall: no sample JPEG\n");
        return;
    }
    const QByteArray jpeg = dated.readAll();
    qputenv(kTestMarkersVariable, "1");
    QStringList paths;
    int stalling = 0;
    for (int i = 0; i < n; ++i) {
        const QString path = root + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(path);
        const bool stalls = i % every == 1;
        if (!f.open(QIODevice::WriteOnly)
            || f.write(stalls ? QByteArray(kMetaTestMarker) + "SPIN\n" : jpeg) < 0)
            std::perror("template_stall file");
        stalling += stalls;
        paths << path;
    }

    // The plain way: the same reads by one helper, file after file.
    FactReaderLimits one;
    one.helpers = 1;
    const double base = timeMs([&] { readFileFacts(paths, FactsPhoto, nullptr, one); });

    // The dialog: the template typed while the sample's files are read.
    double dialogGap = 0;
    bool sampleDone = false;
    {
        TfrmMain w;
        w.show();
        w.list()->fillGrid(paths);
        QApplication::processEvents();
        FileFactsCache cache;
        TfrmTemplate dlg(*w.list(), cache, &w);
        dlg.show();
        QApplication::processEvents();
        GapMeter meter;
        dlg.leTemplate->setText(QStringLiteral("{拍摄时间}_{原名}"));
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 30000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (!dlg.lblSample->text().contains(QStringLiteral("正在读取"))) {
                sampleDone = true;
                break;
            }
        }
        dialogGap = meter.worstMs();
    }

    TfrmMain w;
    w.show();
    w.list()->fillGrid(paths);
    QApplication::processEvents();
    QTimer answer;
    answerTemplate(answer, QStringLiteral("{拍摄时间}_{原名}"));
    double ours = 0;
    double fillGap = 0;
    {
        GapMeter meter;
        ours = timeMs([&] { w.actTemplateExecute(); });
        fillGap = meter.worstMs();
    }
    qunsetenv(kTestMarkersVariable);

    int written = 0;
    for (int r = 1; r < w.list()->RowCount(); ++r)
        written += w.list()->Cells(ColNewName, r).startsWith(QLatin1String("20240615_IMG_"));
    if (written != n - stalling || !sampleDone)
        std::fprintf(stderr, "template_stall: %d names written of %d; the sample %s\n", written, n - stalling,
                     sampleDone ? "was read" : "was still being read after 30 s");
    reportBench("template_stall", n, ours, base);
    reportBench("template_stall_gap", n, fillGap, 100.0);
    reportBench("template_stall_dialog_gap", n, dialogGap, 100.0);
}

BenchRegistrar templateStall("template_stall", benchTemplateStall);

} // namespace

// hostile_workbooks (by name only): each damaged or malicious workbook of
// tests/data/hostile read through the helper as the dialog reads it, with
// the wall time, the helper's processor time and peak memory, and the outcome.
#include "bench.h"

#include "core/errors.h"
#include "platform/workbookhost.h"

#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

namespace {

void benchHostile()
{
    const QDir dir(QStringLiteral(NAMESMITH_SOURCE_DIR "/tests/data/hostile"));
    double worstMs = 0;
    qint64 worstKiB = 0;
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        WorkbookHost host;
        QString outcome = QStringLiteral("read");
        QElapsedTimer t;
        t.start();
        try {
            host.open(dir.filePath(name));
            for (const QString &sheet : host.sheetNames().mid(0, 3)) {
                host.openSheet(sheet);
                for (int f = 0; f < std::min<int>(2, int(host.fieldNames().size())); ++f)
                    host.prepareField(f);
            }
        } catch (const CommandError &e) {
            outcome = e.message().section(QStringLiteral("”："), -1);
        }
        host.close();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const ChildEnd end = host.lastEnd();
        worstMs = std::max(worstMs, ms);
        worstKiB = std::max(worstKiB, end.maxRssKiB);
        std::printf("HOSTILE file=%s ms=%.0f helper_cpu_ms=%.0f helper_peak_mb=%.1f outcome=%s\n",
                    qPrintable(name), ms, end.cpuSeconds * 1000, double(end.maxRssKiB) / 1024,
                    qPrintable(outcome));
    }
    std::printf("HOSTILE files=%lld worst_ms=%.0f worst_helper_peak_mb=%.1f\n", (long long)files.size(),
                worstMs, double(worstKiB) / 1024);
    std::fflush(stdout);
}

BenchRegistrar hostile("hostile_workbooks", benchHostile, true);

} // namespace

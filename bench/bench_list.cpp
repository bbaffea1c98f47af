// fill, sort_text, sort_number: the rename list at 100,000 rows.
#include "bench.h"

#include "core/global.h"
#include "core/renamelist.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// 100 folders of 1,000 names give the 100,000 rows; makeTree below reuses kDirs and the window
// cases build on kPerDir.
const int kDirs = 100;
const int kPerDir = 1000;

QStringList benchPaths()
{
    QStringList paths;
    paths.reserve(kDirs * kPerDir);
    for (int d = 0; d < kDirs; ++d) {
        const QString dir = QStringLiteral("/home/user/照片/相册%1/").arg(d, 3, 10, QLatin1Char('0'));
        for (int i = 0; i < kPerDir; ++i)
            paths << dir + QStringLiteral("IMG_%1 样本.jpg").arg((i * 7919 + d * 31) % 100000, 5, 10, QLatin1Char('0'));
    }
    return paths;
}

// A baseline row holds the folder with its trailing slash, the bare name, and the extension with
// its dot.
struct PlainRow {
    QString dir, name, ext;
};

void benchFill()
{
    const QStringList paths = benchPaths();
    // Each timed run builds and drops a fresh RenameList, so both count in the time.
    const double ours = medianMs(5, nullptr, [&] {
        RenameList list;
        list.fillGrid(paths);
    });
    const double base = medianMs(5, nullptr, [&] {
        std::vector<PlainRow> rows;
        rows.reserve(size_t(paths.size()));
        for (const QString &p : paths) {
            const qsizetype sep = p.lastIndexOf(QLatin1Char('/'));
            const qsizetype dot = p.lastIndexOf(QLatin1Char('.'));
            PlainRow r;
            r.dir = p.left(sep + 1);
            // A dot counts as an extension only after the last slash, e.g. "…/相册000/IMG_00000
            // 样本.jpg" gives ".jpg" and "IMG_00000 样本".
            if (dot > sep) {
                r.ext = p.mid(dot);
                r.name = p.mid(sep + 1, dot - sep - 1);
            } else {
                r.name = p.mid(sep + 1);
            }
            rows.push_back(std::move(r));
        }
    });
    reportBench("fill", paths.size(), ours, base);
}

void benchSortText()
{
    const QStringList paths = benchPaths();
    RenameList list;
    // The fill is given as the first callable, apart from the timed callable that only clicks the
    // old-name header.
    const double ours = medianMs(5, [&] { list.fillGrid(paths); },
                                 [&] { list.clickSort(ColOldName); });
    const double base = medianMs(5, nullptr, [&] {
        // Rows hold data from 1 to RowCount() - 1.
        const int n = list.RowCount() - 1;
        // The baseline sorts by GB18030 bytes with memcmp, a shorter key first when one is a
        // prefix of the other, e.g. "IMG_1" before "IMG_10".
        std::vector<QByteArray> keys(static_cast<size_t>(n));
        for (int r = 1; r <= n; ++r)
            keys[size_t(r - 1)] = gb18030Bytes(list.Cells(ColOldName, r));
        std::vector<size_t> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const QByteArray &x = keys[a], &y = keys[b];
            const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
            return c != 0 ? c < 0 : x.size() < y.size();
        });
    });
    reportBench("sort_text", paths.size(), ours, base);
}

void benchSortNumber()
{
    const QStringList paths = benchPaths();
    RenameList list;
    // The first click on ColNumber sorts ascending, the second descending.
    const double ours = medianMs(5, [&] { list.fillGrid(paths); list.clickSort(ColNumber); },
                                 [&] { list.clickSort(ColNumber); });
    // The rows are numbered in order already: descending is a plain reverse.
    std::vector<PlainRow> rows;
    // The rows are copied out in the first callable; only the reverse is timed.
    const double base = medianMs(5, [&] {
        list.fillGrid(paths);
        rows.clear();
        rows.reserve(size_t(list.RowCount()));
        for (int r = 1; r < list.RowCount(); ++r)
            rows.push_back({list.Cells(ColDir, r), list.Cells(ColOldName, r), list.Cells(ColExt, r)});
    }, [&] { std::reverse(rows.begin(), rows.end()); });
    reportBench("sort_number", paths.size(), ours, base);
}

BenchRegistrar fill("fill", benchFill);
BenchRegistrar sortText("sort_text", benchSortText);
BenchRegistrar sortNumber("sort_number", benchSortNumber);

} // namespace

// Memory of the main window holding the list, filled through the directory
// command's scan: run each case alone under /usr/bin/time -v and compare the
// maximum resident sizes.
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/renamegrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the VmHWM line, e.g. "VmHWM:   123456 kB" gives 123456; returns -1 if the file or the line
// is absent.
long long peakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// kDirs folders of perDir empty files, like the timing cases' trees.
QString makeTree(int perDir)
{
    const QString root = benchTempDir("memory");
    for (int d = 0; d < kDirs; ++d) {
        const QByteArray dir = QFile::encodeName(root + QStringLiteral("/相册%1/").arg(d, 3, 10, QLatin1Char('0')));
        ::mkdir(dir.constData(), 0755);
        for (int i = 0; i < perDir; ++i) {
            // Numbers run across the whole tree with seven digits, e.g. folder 2, row 5 at 1,000
            // per folder gives 0002005.
            const QByteArray f = dir + QStringLiteral("IMG_%1 样本.jpg").arg(d * perDir + i, 7, 10, QLatin1Char('0')).toUtf8();
            const int fd = ::open(f.constData(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return root;
}

void showWindow(int perDir)
{
    // With perDir 0 no tree is made and the empty window is measured.
    const QString root = perDir > 0 ? makeTree(perDir) : QString();
    TfrmMain frm;
    frm.show();
    if (perDir > 0)
        frm.fillFromScan(root, QStringLiteral("*.*"), true);
    // The scroll and twenty passes of events let the last rows be painted before the peak is read.
    frm.advGrid->scrollToBottom();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    std::printf("MEMORY rows=%lld peak_kib=%lld\n", (long long)frm.list()->RowCount() - 1, peakKiB());
}

BenchRegistrar windowEmpty("window_empty", [] { showWindow(0); }, true);
BenchRegistrar window100k("window_100k", [] { showWindow(kPerDir); }, true);
// Ten times kPerDir in each of the 100 folders gives 1,000,000 files.
BenchRegistrar window1m("window_1m", [] { showWindow(10 * kPerDir); }, true);

} // namespace

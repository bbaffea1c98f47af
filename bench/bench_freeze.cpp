// freeze: the longest time the window goes without a pass of its event loop
// while the long commands run through their real paths at 100,000 rows (scan
// with 目录, a header sort, the .xlsx export) and while 改名另存 copies one
// 1 GiB file. The yardstick is 100 ms, the longest pause a user does not see
// as a hang.
// rename_1m, scan_fill_1m (only with NAMESMITH_BENCH_BIG=1: a million files
// take minutes and disk): 换名 and 目录 over 1,000,000 files against a plain
// renameat2 loop and a plain readdir walk + the same collator's keys + sort;
// freeze_1m: the freeze case at 1,000,000 files.
#include "bench.h"

#include "core/batchrun.h"
#include "core/global.h"
#include "core/namechecks.h"
#include "core/pathorder.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/openDir.h"
#include "forms/renamegrid.h"
#include "forms/statustext.h"
#include "platform/dialogs.h"
#include "platform/dirscan.h"
#include "platform/fsnames.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FreezeDialogs : public Dialogs
{
public:
    QString folder;
    QString saveName;
    QString browseFolder(QWidget *, const QString &) override { return folder; }
    QString saveFileName(QWidget *, FileDialogSettings &) override { return saveName; }
    QString openFileName(QWidget *, FileDialogSettings &) override { return {}; }
    void openUrl(const QUrl &) override {}
};

// Longest gap between two passes of the event loop while step runs: a timer
// of interval 0 fires on every pass.
double longestGapMs(const std::function<void()> &step)
{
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
    step();
    pass.stop();
    worst = std::max(worst, clock.nsecsElapsed() - last);
    return double(worst) / 1e6;
}

// files in 100 directories below root: root/dNN/fNNNNNNN.jpg, empty.
QStringList makeTree(const QString &root, int files)
{
    QStringList paths;
    paths.reserve(files);
    const int perDir = (files + 99) / 100;
    for (int n = 0; n < files; ++n) {
        const QString dir = root + QStringLiteral("/d%1/").arg(n / perDir, 2, 10, QLatin1Char('0'));
        if (n % perDir == 0)
            QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("f%1.jpg").arg(n, 7, 10, QLatin1Char('0'));
        const int fd = ::open(encodeFileName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            std::perror("bench file");
        else
            ::close(fd);
        paths << path;
    }
    return paths;
}

// 目录 on root through its dialog, subfolders included.
void scanThroughDialog(TfrmMain &w, const QString &root)
{
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *dlg = qobject_cast<TfrmDir *>(QApplication::activeModalWidget())) {
            answer.stop();
            dlg->ledtDir->setText(root);
            dlg->ckbSubDir->setChecked(true);
            dlg->accept();
        }
    });
    answer.start(1);
    w.actOpenDirExecute();
}

bool bigWanted();

void benchFreeze(const char *name, int n)
{
    const QString root = benchTempDir("freeze");
    makeTree(root + QStringLiteral("/tree"), n);
    FreezeDialogs dialogs;
    TfrmMain w;
    w.setDialogs(&dialogs);
    w.show();
    QApplication::processEvents();

    const double scan = longestGapMs([&] { scanThroughDialog(w, root + QStringLiteral("/tree")); });
    if (w.list()->RowCount() - 1 != n)
        std::fprintf(stderr, "%s: %d files listed\n", name, w.list()->RowCount() - 1);
    const double sort = longestGapMs([&] { emit w.advGrid->horizontalHeader()->sectionClicked(ColOldName); });
    dialogs.saveName = root + QStringLiteral("/list.xlsx");
    const double exportGap = longestGapMs([&] { w.actSaveToExcelExecute(); });
    if (!QFile::exists(dialogs.saveName))
        std::fprintf(stderr, "freeze: no workbook written\n");

    // One file of 1 GiB with data throughout, copied under a new name.
    const QString big = root + QStringLiteral("/big.bin");
    {
        const int fd = ::open(encodeFileName(big).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        std::vector<char> chunk(size_t(16) << 20);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 2654435761u >> 24);
        for (int i = 0; i < 64 && fd >= 0; ++i) {
            if (::write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size()))
                std::perror("bench big file");
        }
        // On disk, as a file to be copied usually is.
        if (fd >= 0 && (::fsync(fd) != 0 || ::close(fd) != 0))
            std::perror("bench big file");
    }
    QDir().mkpath(root + QStringLiteral("/copies"));
    dialogs.folder = root + QStringLiteral("/copies");
    w.list()->fillGrid({big});
    w.list()->setCell(ColNewName, 1, QStringLiteral("copy"));
    const double copy = longestGapMs([&] { w.actSavetoExecute(); });
    if (w.list()->Cells(ColResult, 1) != outcomeSuccess())
        std::fprintf(stderr, "freeze: the large copy failed\n");
    ::unlink(encodeFileName(big).constData());
    ::unlink(encodeFileName(root + QStringLiteral("/copies/copy.bin")).constData());

    std::fprintf(stderr, "%s: scan %.0f ms, sort %.0f ms, export %.0f ms, copy %.0f ms\n", name, scan, sort,
                 exportGap, copy);
    reportBench(name, n, std::max({scan, sort, exportGap, copy}), 100.0);
}

bool bigWanted()
{
    if (qgetenv("NAMESMITH_BENCH_BIG") == "1")
        return true;
    std::fprintf(stderr, "rename_1m, scan_fill_1m: skipped (set NAMESMITH_BENCH_BIG=1)\n");
    return false;
}

void benchBig()
{
    if (!bigWanted())
        return;
    const int n = 1000000;
    const QString root = benchTempDir("big");
    std::fprintf(stderr, "rename_1m: making %d files...\n", n);
    const QStringList paths = makeTree(root, n);
    FreezeDialogs dialogs;
    TfrmMain w;
    w.setDialogs(&dialogs);
    w.show();
    QApplication::processEvents();

    // scan_fill_1m: 目录 through the window against walk + keys + sort.
    double scanGap = 0;
    const double scanOurs = timeMs([&] { scanGap = longestGapMs([&] { scanThroughDialog(w, root); }); });
    const int rows = w.list()->RowCount() - 1;
    const double scanBase = timeMs([&] { plainScan(root); });
    std::fprintf(stderr, "scan_fill_1m: %d rows, longest gap %.0f ms\n", rows, scanGap);
    reportBench("scan_fill_1m", rows, scanOurs, scanBase);

    // rename_1m: 换名 renames f... to g... ; the plain loop renames them back.
    for (int r = 1; r < w.list()->RowCount(); ++r)
        w.list()->setCellQuiet(ColNewName, r, QLatin1Char('g') + w.list()->Cells(ColOldName, r).mid(1));
    w.list()->cellsChanged(1, w.list()->RowCount() - 1, ColNewName, ColNewName);
    QApplication::processEvents();  // shown and checked before the command starts
    double renameGap = 0;
    const double ours = timeMs([&] { renameGap = longestGapMs([&] { w.actRenameExecute(); }); });
    if (statusText(w.sbInfo) != summaryText(n))
        std::fprintf(stderr, "rename_1m: %s\n", qPrintable(statusText(w.sbInfo)));
    std::vector<QByteArray> from, to;
    from.reserve(size_t(n));
    to.reserve(size_t(n));
    for (const QString &p : paths) {
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        from.push_back(encodeFileName(p.left(slash + 1) + QLatin1Char('g') + p.mid(slash + 2)));
        to.push_back(encodeFileName(p));
    }
    const double base = timeMs([&] {
        for (size_t i = 0; i < from.size(); ++i) {
            if (::renameat2(AT_FDCWD, from[i].constData(), AT_FDCWD, to[i].constData(), RENAME_NOREPLACE) != 0)
                std::perror("renameat2");
        }
    });
    std::fprintf(stderr, "rename_1m: longest gap %.0f ms\n", renameGap);
    reportBench("rename_1m", n, ours, base);
}

// sort_gap_1m: the longest pause of the window while a click on the 原名称
// header sorts 1,000,000 rows (made in memory: the sort does not touch the
// disk). Against the same 100 ms yardstick as freeze. Before it, marks_gap_1m:
// the longest pause while the marks of a million new names are found.
void benchSortGap()
{
    const int n = 1000000;
    QStringList paths;
    paths.reserve(n);
    for (int i = 0; i < n; ++i)
        paths << QStringLiteral("/photos/album%1/IMG_%2 样本.jpg").arg(i % 100, 3, 10, QLatin1Char('0'))
                     .arg(qint64(i) * 7919 % n, 7, 10, QLatin1Char('0'));
    TfrmMain w;
    w.show();
    w.list()->fillGrid(paths);
    paths = {};
    NameChecks *checks = w.advGrid->nameChecks();
    do
        QApplication::processEvents();  // shown, with the old names' marks
    while (checks->busy());
    // New names on every row, as after 自动编号, so that each row has marks
    // to keep through the sort.
    RenameList *list = w.list();
    for (int r = 1; r < list->RowCount(); ++r)
        list->setCellQuiet(ColNewName, r, QStringLiteral("新%1").arg(r));
    list->cellsChanged(1, list->RowCount() - 1, ColNewName, ColNewName);
    // The first paint after the change asks for the marks of the new names:
    // the longest pause from that paint until every row's marks are known.
    QElapsedTimer marksClock;
    marksClock.start();
    const double marks = longestGapMs([&] {
        w.advGrid->viewport()->repaint();
        while (checks->busy())
            QApplication::processEvents();
    });
    std::fprintf(stderr, "marks_gap_1m: all marks known after %lld ms\n", marksClock.elapsed());
    reportBench("marks_gap_1m", n, marks, 100.0);
    QApplication::processEvents();
    QHeaderView *header = w.advGrid->horizontalHeader();
    const double up = longestGapMs([&] { emit header->sectionClicked(ColOldName); });
    const double down = longestGapMs([&] { emit header->sectionClicked(ColOldName); });
    std::fprintf(stderr, "sort_gap_1m: ascending %.0f ms, descending %.0f ms\n", up, down);
    reportBench("sort_gap_1m", n, std::max(up, down), 100.0);
}

BenchRegistrar freeze("freeze", [] { benchFreeze("freeze", 100000); });
BenchRegistrar freezeBig("freeze_1m", [] {
    if (bigWanted())
        benchFreeze("freeze_1m", 1000000);
});
BenchRegistrar sortGap("sort_gap_1m", benchSortGap);
BenchRegistrar big("rename_1m", benchBig);

} // namespace

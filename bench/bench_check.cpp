// check: the marks on 100,000 new names at once (names, duplicates, targets
// on disk) against a plain loop of the same hash inserts and fstatat calls.
#include "bench.h"

#include "core/namechecks.h"
#include "core/renamelist.h"
#include "platform/fsnames.h"
#include "platform/posixfileops.h"

#include <QDir>
#include <QSet>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kDirs = 100;
const int kPerDir = 1000;

QString newNameOf(int i)
{
    // Every hundredth row takes its neighbour's name: 1,000 duplicates.
    const int n = i % 100 == 1 ? i - 1 : i;
    return QStringLiteral("新名%1").arg(n, 6, 10, QLatin1Char('0'));
}

void benchCheck()
{
    const QString root = benchTempDir("check");
    QStringList paths;
    paths.reserve(kDirs * kPerDir);
    int existing = 0;
    for (int d = 0; d < kDirs; ++d) {
        const QString dir = root + QStringLiteral("/相册%1/").arg(d, 3, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        for (int k = 0; k < kPerDir; ++k) {
            const int i = d * kPerDir + k;
            paths << dir + QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            if (i % 100 == 50) {  // 1,000 targets already taken
                const int fd = ::open(encodeFileName(dir + newNameOf(i) + QStringLiteral(".jpg")).constData(),
                                      O_CREAT | O_WRONLY, 0644);
                if (fd >= 0) {
                    ::close(fd);
                    ++existing;
                }
            }
        }
    }
    RenameList list;
    list.fillGrid(paths);
    for (int i = 0; i < paths.size(); ++i)
        list.setCellQuiet(ColNewName, i + 1, newNameOf(i));
    list.cellsChanged(1, list.RowCount() - 1, ColNewName, ColNewName);

    PosixFileOps disk;
    NameChecks checks(&list, &disk);
    int duplicates = 0, taken = 0;
    const double ours = medianMs(
        5, [&] { list.cellsChanged(1, list.RowCount() - 1, ColOldName, ColOldName); },  // forget all
        [&] { checks.checkAll(); });
    for (int r = 1; r < list.RowCount(); ++r) {
        const quint8 m = checks.marks(r);
        duplicates += (m & MarkDuplicate) ? 1 : 0;
        taken += (m & MarkExists) ? 1 : 0;
    }

    // The plain loop: the rows as plain structs, one set of composed paths,
    // one fstatat per path.
    struct PlainRow {
        QString dir, newName, ext;
    };
    std::vector<PlainRow> rows;
    rows.reserve(size_t(paths.size()));
    for (int r = 1; r < list.RowCount(); ++r)
        rows.push_back({list.Cells(ColDir, r), list.Cells(ColNewName, r), list.Cells(ColExt, r)});
    int plainDuplicates = 0, plainTaken = 0;
    const double base = medianMs(5, nullptr, [&] {
        plainDuplicates = plainTaken = 0;
        QSet<QString> seen;
        seen.reserve(qsizetype(rows.size()));
        struct stat st;
        for (const PlainRow &r : rows) {
            const QString path = r.dir + r.newName + r.ext;
            if (seen.contains(path))
                ++plainDuplicates;
            else
                seen.insert(path);
            if (::fstatat(AT_FDCWD, encodeFileName(path).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                ++plainTaken;
        }
    });
    if (duplicates != 2 * plainDuplicates || taken != existing || plainTaken != existing)
        std::fprintf(stderr, "check: %d rows marked duplicate (plain %d), %d taken (plain %d, on disk %d)\n",
                     duplicates, plainDuplicates, taken, plainTaken, existing);
    reportBench("check", paths.size(), ours, base);
}

// check_burst: 100,000 rows of one folder given one new name (a burst of
// photos of one second, numbering off): every row but the first is marked a
// duplicate, and the window asks each row whether it would still move.
void benchCheckBurst()
{
    const int n = 100000;
    const QString dir = benchTempDir("burst") + QLatin1Char('/');
    QStringList paths;
    paths.reserve(n);
    for (int i = 0; i < n; ++i)
        paths << dir + QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
    RenameList list;
    list.fillGrid(paths);
    const QString same = QStringLiteral("20240615_101500");
    for (int r = 1; r < list.RowCount(); ++r)
        list.setCellQuiet(ColNewName, r, same);
    list.cellsChanged(1, list.RowCount() - 1, ColNewName, ColNewName);

    PosixFileOps disk;
    NameChecks checks(&list, &disk);
    const double ours = medianMs(
        3, [&] { list.cellsChanged(1, list.RowCount() - 1, ColOldName, ColOldName); },  // forget all
        [&] { checks.checkAll(); });
    int duplicates = 0;
    for (int r = 1; r < list.RowCount(); ++r)
        duplicates += (checks.marks(r) & MarkDuplicate) ? 1 : 0;

    // The plain loop, as for check: one set of composed paths, one fstatat each.
    int plainDuplicates = 0;
    const double base = medianMs(3, nullptr, [&] {
        plainDuplicates = 0;
        QSet<QString> seen;
        seen.reserve(n);
        struct stat st;
        for (int r = 1; r < list.RowCount(); ++r) {
            const QString path = list.Cells(ColDir, r) + list.Cells(ColNewName, r) + list.Cells(ColExt, r);
            if (seen.contains(path))
                ++plainDuplicates;
            else
                seen.insert(path);
            ::fstatat(AT_FDCWD, encodeFileName(path).constData(), &st, AT_SYMLINK_NOFOLLOW);
        }
    });
    if (duplicates != n || plainDuplicates != n - 1)
        std::fprintf(stderr, "check_burst: %d rows marked duplicate (plain %d) of %d\n", duplicates,
                     plainDuplicates, n);
    reportBench("check_burst", n, ours, base);
}

BenchRegistrar checkCase("check", benchCheck);
BenchRegistrar checkBurstCase("check_burst", benchCheckBurst);

} // namespace

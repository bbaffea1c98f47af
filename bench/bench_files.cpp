// scan_fill, rename, copy: the directory command and the batch commands on
// real files, each against a plain loop of the system calls underneath.
#include "bench.h"

#include "core/global.h"
#include "core/pathorder.h"
#include "core/renamelist.h"
#include "core/batchrun.h"
#include "core/renameundo.h"
#include "forms/main.h"
#include "forms/statustext.h"
#include "platform/dialogs.h"
#include "platform/dirscan.h"
#include "platform/fsnames.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Number of subfolders makeFiles creates below a root; each case multiplies it by perDir files.
const int kDirs = 100;

// Dialogs that answer without a window: browseFolder returns the preset folder, the file dialogs
// return an empty name and openUrl does nothing. The copy case uses it to name its target folder.
class BenchDialogs : public Dialogs
{
public:
    QString folder;
    QString browseFolder(QWidget *, const QString &) override { return folder; }
    QString saveFileName(QWidget *, FileDialogSettings &) override { return {}; }
    QString openFileName(QWidget *, FileDialogSettings &) override { return {}; }
    void openUrl(const QUrl &) override {}
};

// perDir files in each of kDirs directories below root: root/dNN/<prefix>NNNNNN.jpg.
QStringList makeFiles(const QString &root, int perDir, const QByteArray &content)
{
    QStringList paths;
    paths.reserve(kDirs * perDir);
    QDir().mkpath(root);
    // n numbers files across all folders, so with perDir = 1000 d00 holds f000000..f000999 and d01
    // starts at f001000; no two files share a name even in one flat folder.
    int n = 0;
    for (int d = 0; d < kDirs; ++d) {
        const QString dir = root + QStringLiteral("/d%1/").arg(d, 2, 10, QLatin1Char('0'));
        ::mkdir(encodeFileName(dir).constData(), 0755);
        for (int i = 0; i < perDir; ++i, ++n) {
            const QString path = dir + QStringLiteral("f%1.jpg").arg(n, 6, 10, QLatin1Char('0'));
            const int fd = ::open(encodeFileName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            // Content is written only when non-empty; a failed open or write is reported, but the
            // path is still listed.
            if (fd < 0 || (!content.isEmpty()
                           && ::write(fd, content.constData(), size_t(content.size())) != content.size()))
                std::perror("bench file");
            if (fd >= 0)
                ::close(fd);
            paths << path;
        }
    }
    return paths;
}

// Declared ahead because scanFill calls it before its definition below.
std::pair<double, double> alternate(int runs, const std::function<void()> &setupOurs,
                                    const std::function<void()> &ours,
                                    const std::function<void()> &setupBase,
                                    const std::function<void()> &base);

// The directory command from OK to the list filled in a shown window, against
// a single-threaded walk, the same collation's keys and one sort.
void scanFill(const char *name, int perDir)
{
    const QString root = benchTempDir("scan");
    makeFiles(root, perDir, {});
    const int expected = kDirs * perDir;
    TfrmMain w;
    w.show();
    int rows = 0;
    // The setups are empty lambdas rather than null because alternate calls them unconditionally,
    // and calling an empty std::function throws std::bad_function_call.
    const auto [ours, base] = alternate(
        5, [] {},
        [&] {
            w.fillFromScan(root, QStringLiteral("*.*"), true);
            rows = w.list()->RowCount() - 1;
        },
        [] {},
        [&] {
            plainScan(root);
        });
    // rows comes from the last of our runs and is reported as n even when it falls short of
    // expected.
    if (rows != expected)
        std::fprintf(stderr, "%s: %d of %d files listed\n", name, rows, expected);
    reportBench(name, rows, ours, base);
}

void benchScanFill()
{
    scanFill("scan_fill", 1000);
}

// Fills the window's list with paths and gives every row a new name.
void prepare(TfrmMain &w, const QStringList &paths, const QString &newPrefix)
{
    // Each new name is newPrefix plus the old name without its first character. cellsChanged after
    // the quiet writes tells the list of all of them in one range.
    w.list()->fillGrid(paths);
    for (int r = 1; r < w.list()->RowCount(); ++r)
        w.list()->setCellQuiet(ColNewName, r, newPrefix + w.list()->Cells(ColOldName, r).mid(1));
    w.list()->cellsChanged(1, w.list()->RowCount() - 1, ColNewName, ColNewName);
    // The window shows the new names (and checks them) before anyone can
    // start the command.
    QApplication::processEvents();
}

// Swaps the first character of each file name: /t/d00/f000001.jpg becomes /t/d00/g000001.jpg.
// left(slash + 1) keeps the folder and its slash, and mid(slash + 2) drops the old first
// character.
QStringList renamed(const QStringList &paths, QChar prefix)
{
    QStringList out;
    out.reserve(paths.size());
    for (const QString &p : paths) {
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        out << p.left(slash + 1) + prefix + p.mid(slash + 2);
    }
    return out;
}

// Runs ours and the baseline in turn, runs times each, so that changing load
// on the machine hits both alike; gives the two medians.
std::pair<double, double> alternate(int runs, const std::function<void()> &setupOurs,
                                    const std::function<void()> &ours,
                                    const std::function<void()> &setupBase,
                                    const std::function<void()> &base)
{
    // Each round runs setupOurs, ours, setupBase, base; only ours and base are timed. The median
    // is element size / 2 of the sorted times: the second of 3, or the third of 5.
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        setupOurs();
        a.push_back(timeMs(ours));
        setupBase();
        b.push_back(timeMs(base));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

void benchRename()
{
    const QString root = benchTempDir("rename");
    const QStringList f = makeFiles(root, 1000, {});
    const QStringList g = renamed(f, QLatin1Char('g'));
    std::vector<QByteArray> fb, gb;
    for (qsizetype i = 0; i < f.size(); ++i) {
        fb.push_back(encodeFileName(f.at(i)));
        gb.push_back(encodeFileName(g.at(i)));
    }
    TfrmMain w;
    w.show();
    // The command renames every file from f... to g..., the plain loop back.
    bool allRenamed = true;
    // Each round must end with the files named f... again: prepare lists f paths, our command
    // renames them to g..., and the base loop renames them back.
    const auto [ours, base] = alternate(
        3, [&] { prepare(w, f, QStringLiteral("g")); },
        [&] { w.actRenameExecute(); },
        [&] { allRenamed = allRenamed && statusText(w.sbInfo) == summaryText(int(f.size())); },
        [&] {
            for (size_t i = 0; i < gb.size(); ++i) {
                if (::renameat2(AT_FDCWD, gb[i].constData(), AT_FDCWD, fb[i].constData(),
                                RENAME_NOREPLACE) != 0)
                    std::perror("renameat2");
            }
        });
    if (!allRenamed)
        std::fprintf(stderr, "rename: not every file was renamed\n");
    reportBench("rename", f.size(), ours, base);
}

// 撤销换名 of a run of the command above, against the plain loop putting the
// files back.
void benchUndo()
{
    const QString root = benchTempDir("undo");
    const QStringList f = makeFiles(root, 1000, {});
    const QStringList g = renamed(f, QLatin1Char('g'));
    std::vector<QByteArray> fb, gb;
    for (qsizetype i = 0; i < f.size(); ++i) {
        fb.push_back(encodeFileName(f.at(i)));
        gb.push_back(encodeFileName(g.at(i)));
    }
    const auto plainLoop = [](const std::vector<QByteArray> &from, const std::vector<QByteArray> &to) {
        for (size_t i = 0; i < from.size(); ++i) {
            if (::renameat2(AT_FDCWD, from[i].constData(), AT_FDCWD, to[i].constData(), RENAME_NOREPLACE) != 0)
                std::perror("renameat2");
        }
    };
    TfrmMain w;
    w.show();
    bool allUndone = true;
    // The setup renames f to g untimed, undo brings them back to f, and setupBase checks the undo
    // summary and then renames f to g with the plain loop, so the timed plain loop can put them
    // back to f.
    const auto [ours, base] = alternate(
        3,
        [&] {
            prepare(w, f, QStringLiteral("g"));
            w.actRenameExecute();
        },
        [&] { w.actUndoExecute(); },
        [&] {
            allUndone = allUndone && statusText(w.sbInfo) == undoSummaryText(int(f.size()));
            plainLoop(fb, gb);
        },
        [&] { plainLoop(gb, fb); });
    if (!allUndone)
        std::fprintf(stderr, "undo: not every file was taken back\n");
    reportBench("undo", f.size(), ours, base);
}

// Recreates the folder empty so every round copies into nothing; the plain loop's O_EXCL would
// otherwise fail on files left from the previous round.
void emptyDir(const QString &dir)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
}

void benchCopy()
{
    const QString root = benchTempDir("copy");
    // 100 folders of 100 files, each 4096 bytes, for 10,000 files in all.
    const QStringList src = makeFiles(root + QStringLiteral("/src"), 100, QByteArray(4096, 'x'));
    const QString target = root + QStringLiteral("/target/");
    const QString plainTarget = root + QStringLiteral("/plain/");
    std::vector<QByteArray> from, to;
    for (const QString &p : src) {
        from.push_back(encodeFileName(p));
        // Plain copies go flat into one folder as 'c' plus the name without its first character;
        // the numbering across folders keeps them distinct.
        to.push_back(encodeFileName(plainTarget + QLatin1Char('c') + p.mid(p.lastIndexOf(QLatin1Char('/')) + 2)));
    }
    BenchDialogs dialogs;
    dialogs.folder = target;
    TfrmMain w;
    w.setDialogs(&dialogs);
    w.show();
    qsizetype copied = src.size(), copiedPlain = src.size();
    // The plain target is counted in the setup that follows each plain run, but not before the
    // first run, when it holds nothing yet. copied and copiedPlain keep the minimum over rounds,
    // so any short round shows.
    bool first = true;
    const auto [ours, base] = alternate(
        5,
        [&] {
            if (!first)
                copiedPlain = std::min(copiedPlain, QDir(plainTarget).entryList(QDir::Files).size());
            first = false;
            emptyDir(target);
            prepare(w, src, QStringLiteral("c"));
        },
        [&] { w.actSavetoExecute(); },
        [&] {
            copied = std::min(copied, QDir(target).entryList(QDir::Files).size());
            emptyDir(plainTarget);
        },
        [&] {
            for (size_t i = 0; i < from.size(); ++i) {
                const int in = ::open(from[i].constData(), O_RDONLY | O_CLOEXEC);
                const int out = ::open(to[i].constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                // Copies up to 1 MiB per call until copy_file_range returns 0 at end of file, or
                // -1.
                while (::copy_file_range(in, nullptr, out, nullptr, 1 << 20, 0) > 0) {
                }
                ::close(in);
                ::close(out);
            }
        });
    // Counts the last round's plain copies, which no later setup sees.
    copiedPlain = std::min(copiedPlain, QDir(plainTarget).entryList(QDir::Files).size());
    if (copied != src.size() || copiedPlain != src.size())
        std::fprintf(stderr, "copy: %lld and %lld of %lld files copied\n", (long long)copied,
                     (long long)copiedPlain, (long long)src.size());
    reportBench("copy", src.size(), ours, base);
}

// These static objects push their cases into benchCases() during static initialisation.
BenchRegistrar scanFillCase("scan_fill", benchScanFill);
BenchRegistrar renameCase("rename", benchRename);
BenchRegistrar undoCase("undo", benchUndo);
BenchRegistrar copyCase("copy", benchCopy);

} // namespace

// The baseline walk: readdir, names decoded, full paths collected.
static void walk(const QByteArray &dir, const QString &dirText, QStringList &out)
{
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return;
    std::vector<QByteArray> subdirs;
    while (const dirent *e = ::readdir(d)) {
        // Skipping every name that starts with '.' drops "." and ".." as well as hidden entries.
        if (e->d_name[0] == '.')
            continue;
        if (e->d_type == DT_DIR)
            subdirs.emplace_back(e->d_name);
        else
            out << dirText + decodeFileName(e->d_name, std::strlen(e->d_name));
    }
    ::closedir(d);
    // Subfolders are walked only after closedir, so at most one directory handle is open at a time
    // whatever the depth.
    for (const QByteArray &s : subdirs)
        walk(dir + s + '/', dirText + decodeFileName(s) + QLatin1Char('/'), out);
}

int plainScan(const QString &root)
{
    QStringList paths;
    // Both the byte path and the text path end in a slash, so walk can append entry names
    // directly.
    walk(encodeFileName(root + QLatin1Char('/')), root + QLatin1Char('/'), paths);
    const PathCollator collator;
    std::string pool;
    std::vector<size_t> offsets;
    offsets.reserve(size_t(paths.size()));
    for (const QString &p : std::as_const(paths)) {
        offsets.push_back(pool.size());
        // Keys of every path are appended to one shared string; offsets holds where each begins.
        collator.appendKey(p, pool);
    }
    std::vector<size_t> order(offsets.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = std::strcmp(pool.data() + offsets[a], pool.data() + offsets[b]);
        // Paths with equal keys keep their walk order, since the index breaks ties. Only the count
        // is returned; the order itself is not used.
        return c != 0 ? c < 0 : a < b;
    });
    return int(order.size());
}

// The run journal on disk: runs taken back by a program started later, newest
// first; runs that moved nothing; damaged, busy and unsafe journals; a run cut
// off in the middle by the end of its process.
#include <QtTest>

#include "core/batchrun.h"
#include "core/renamelist.h"
#include "core/renameundo.h"
#include "core/runjournal.h"
#include "platform/journalstore.h"
#include "platform/posixfileops.h"

#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::map<QString, QByteArray> snapshot(const QString &dir)
{
    std::map<QString, QByteArray> out;
    for (const QString &name : QDir(dir).entryList(QDir::Files)) {
        QFile f(dir + name);
        if (f.open(QIODevice::ReadOnly))
            out[name] = f.readAll();
    }
    return out;
}

void write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Files name0 .. name{n-1} in dir, each holding its own name.
QStringList makeFiles(const QString &dir, const QString &prefix, int n)
{
    QStringList paths;
    for (int i = 0; i < n; ++i) {
        const QString p = dir + prefix + QString::number(i) + ".txt";
        write(p, p.toUtf8());
        paths << p;
    }
    return paths;
}

// Renames every listed file to prefix + its number, as the window's 换名 does
// (the files' numbers learnt as a list of paths learns them).
BatchOutcome runRenames(const QStringList &paths, const QString &prefix, JournalStore &store)
{
    RenameList list;
    list.fillGrid(paths);
    PosixFileOps ops;
    list.identifyListed(ops);
    for (int r = 1; r < list.RowCount(); ++r)
        list.setCell(ColNewName, r, prefix + QString::number(r - 1));
    return runBatch(list, BatchKind::Rename, QString(), ops, {}, 50, false, &store);
}

// Stops the process at the given rename, as a crash would: the journal holds
// what was written before.
class DyingOps : public PosixFileOps
{
public:
    explicit DyingOps(int survive) : m_left(survive) {}

protected:
    int renameNoReplace(int fromDir, const char *from, int toDir, const char *to) override
    {
        if (m_left-- == 0)
            ::_exit(0);
        return PosixFileOps::renameNoReplace(fromDir, from, toDir, to);
    }

private:
    int m_left;
};

} // namespace

class TestRunJournal : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void undoneByAnotherStoreNewestFirst();
    void keepsTwentyRuns();
    void runThatMovedNothingReplacesNothing_data();
    void runThatMovedNothingReplacesNothing();
    void damagedJournalChangesNothing_data();
    void damagedJournalChangesNothing();
    void runCutOffByItsEndIsTakenBackAsFarAsItWent_data();
    void runCutOffByItsEndIsTakenBackAsFarAsItWent();
    void runInProgressIsNotUndone();
    void unsafeFoldersAreNotUsed();

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString d;      // the files
    QString state;  // the journals
};

void TestRunJournal::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    d = m_tmp->path() + "/files/";
    QDir().mkpath(d);
    state = m_tmp->path() + "/state/namesmith";
}

void TestRunJournal::undoneByAnotherStoreNewestFirst()
{
    const QStringList a = makeFiles(d, "a", 3);
    const auto original = snapshot(d);
    {
        PlatformJournalStore store(state);
        QVERIFY(runRenames(a, "b", store).journalError.isEmpty());
        QVERIFY(runRenames({d + "b0.txt", d + "b1.txt"}, "c", store).journalError.isEmpty());
    }
    const auto afterRuns = snapshot(d);
    QCOMPARE(afterRuns.size(), size_t(3));
    QVERIFY(afterRuns.count("c0.txt") && afterRuns.count("c1.txt") && afterRuns.count("b2.txt"));

    // Private to the user, made where missing.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(state).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    const QStringList files = QDir(state).entryList(QDir::Files);
    QCOMPARE(files.size(), 2);
    QCOMPARE(::stat(QFile::encodeName(state + "/" + files.first()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);

    // A program started later: the second run goes back first, then the first.
    PosixFileOps ops;
    PlatformJournalStore later(state);
    UndoOutcome u = undoLastRun(later, ops, {.wantLines = true});
    QCOMPARE(u.state, UndoState::Undone);
    QCOMPARE(u.undoneCount, 2);
    QCOMPARE(u.failureCount, 0);
    QCOMPARE(u.lines.size(), size_t(2));
    QCOMPARE(u.lines[0].newPath, d + "c1.txt");  // the last move first
    QCOMPARE(u.lines[0].oldPath, d + "b1.txt");
    QCOMPARE(u.lines[0].outcome, outcomeUndone());
    QVERIFY(QFile::exists(d + "b0.txt") && QFile::exists(d + "b1.txt"));

    PlatformJournalStore again(state);
    u = undoLastRun(again, ops);
    QCOMPARE(u.state, UndoState::Undone);
    QCOMPARE(u.undoneCount, 3);
    QCOMPARE(snapshot(d), original);

    // Nothing left: said so, and no file touched.
    u = undoLastRun(later, ops);
    QCOMPARE(u.state, UndoState::AlreadyUndone);
    QCOMPARE(u.message, journalAlreadyUndoneText());
    QCOMPARE(u.undoneCount, 0);
    QCOMPARE(snapshot(d), original);

    // With no journal at all, the old text.
    PlatformJournalStore empty(m_tmp->path() + "/none");
    u = undoLastRun(empty, ops);
    QCOMPARE(u.state, UndoState::NothingToUndo);
    QCOMPARE(u.message, noUndoText());
}

void TestRunJournal::keepsTwentyRuns()
{
    // 25 runs, each moving the one file on: x -> r1 -> r2 ... -> r25.
    write(d + "x.txt", "x");
    PlatformJournalStore store(state);
    QString at = d + "x.txt";
    for (int run = 1; run <= 25; ++run) {
        QVERIFY(runRenames({at}, QString("r%1_").arg(run), store).journalError.isEmpty());
        at = d + QString("r%1_0.txt").arg(run);
        QVERIFY(QFile::exists(at));
    }
    QCOMPARE(QDir(state).entryList(QDir::Files).size(), kJournalRunsKept);
    // The kept runs go back one by one, newest first; the oldest five are gone.
    PosixFileOps ops;
    for (int run = 25; run > 5; --run) {
        const UndoOutcome u = undoLastRun(store, ops);
        QCOMPARE(u.state, UndoState::Undone);
        QCOMPARE(u.undoneCount, 1);
        QVERIFY2(QFile::exists(d + (run > 1 ? QString("r%1_0.txt").arg(run - 1) : QString("x.txt"))),
                 qPrintable(QString::number(run)));
    }
    QCOMPARE(undoLastRun(store, ops).state, UndoState::AlreadyUndone);
    QVERIFY(QFile::exists(d + "r5_0.txt"));
    // Runs already taken back still count among the kept, and make way for new ones.
    QVERIFY(runRenames({d + "r5_0.txt"}, "s", store).journalError.isEmpty());
    QCOMPARE(QDir(state).entryList(QDir::Files).size(), kJournalRunsKept);
}

void TestRunJournal::runThatMovedNothingReplacesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("every row fails") << "fail";
    QTest::newRow("nothing to do") << "nothing";
    QTest::newRow("the same run again") << "again";
}

void TestRunJournal::runThatMovedNothingReplacesNothing()
{
    QFETCH(QString, how);
    const QStringList a = makeFiles(d, "a", 2);
    const auto original = snapshot(d);
    PlatformJournalStore store(state);
    QVERIFY(runRenames(a, "b", store).journalError.isEmpty());
    const auto renamed = snapshot(d);

    RenameList list;
    list.fillGrid({d + "b0.txt", d + "b1.txt"});
    PosixFileOps ops;
    if (how == "fail") {
        write(d + "t0.txt", "taken");
        write(d + "t1.txt", "taken");
        list.setCell(ColNewName, 1, "t0");
        list.setCell(ColNewName, 2, "t1");
    } else if (how == "again") {
        list.setCell(ColNewName, 1, "b0");  // the names they have
        list.setCell(ColNewName, 2, "b1");
    }
    const BatchOutcome out = runBatch(list, BatchKind::Rename, QString(), ops, {}, 50, false, &store);
    QCOMPARE(out.successCount, 0);
    QCOMPARE(QDir(state).entryList(QDir::Files).size(), 1);

    // The first run is still the one to undo.
    const UndoOutcome u = undoLastRun(store, ops);
    QCOMPARE(u.state, UndoState::Undone);
    QCOMPARE(u.undoneCount, 2);
    QFile::remove(d + "t0.txt");
    QFile::remove(d + "t1.txt");
    QCOMPARE(snapshot(d), original);
    Q_UNUSED(renamed);
}

void TestRunJournal::damagedJournalChangesNothing_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("at");  // per mille of the file
    QTest::newRow("a byte changed near the start") << "flip" << 100;
    QTest::newRow("a byte changed in the middle") << "flip" << 500;
    QTest::newRow("a byte changed near the end") << "flip" << 900;
    QTest::newRow("not a journal") << "text" << 0;
}

// The byte-by-byte sweep is in the core test; here the whole road from the
// file to the message, with the files untouched.
void TestRunJournal::damagedJournalChangesNothing()
{
    QFETCH(QString, damage);
    QFETCH(int, at);
    const QStringList a = makeFiles(d, "a", 40);
    PlatformJournalStore store(state);
    QVERIFY(runRenames(a, "b", store).journalError.isEmpty());
    const auto renamed = snapshot(d);
    const QString file = state + "/" + QDir(state).entryList(QDir::Files).first();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    const qsizetype pos = bytes.size() * at / 1000;
    if (damage == "flip")
        bytes[pos] = char(bytes[pos] ^ 0x20);
    else
        bytes = "a0.txt -> b0.txt\n";
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();

    PosixFileOps ops;
    const UndoOutcome u = undoLastRun(store, ops);
    QCOMPARE(u.state, UndoState::Damaged);
    QVERIFY2(u.message.startsWith(QString::fromUtf8("换名记录已损坏")), qPrintable(u.message));
    QVERIFY(u.message.endsWith(QString::fromUtf8("没有撤销任何文件")));
    QCOMPARE(u.undoneCount, 0);
    QCOMPARE(snapshot(d), renamed);
}

void TestRunJournal::runCutOffByItsEndIsTakenBackAsFarAsItWent_data()
{
    QTest::addColumn<int>("survive");
    QTest::newRow("before the first move") << 0;
    QTest::newRow("after one move") << 1;
    QTest::newRow("in the second block") << 300;
    QTest::newRow("after the last move") << 600;
}

void TestRunJournal::runCutOffByItsEndIsTakenBackAsFarAsItWent()
{
    QFETCH(int, survive);
    const QStringList a = makeFiles(d, "a", 600);
    const auto original = snapshot(d);
    // An earlier run, to be left alone.
    write(d + "early.txt", "early");
    PlatformJournalStore store(state);
    QVERIFY(runRenames({d + "early.txt"}, "earlier", store).journalError.isEmpty());

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        RenameList list;
        list.fillGrid(a);
        DyingOps ops(survive);
        list.identifyListed(ops);
        for (int r = 1; r < list.RowCount(); ++r)
            list.setCell(ColNewName, r, "b" + QString::number(r - 1));
        runBatch(list, BatchKind::Rename, QString(), ops, {}, 50, false, &store);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    auto cut = snapshot(d);
    cut.erase("earlier0.txt");
    int moved = 0;
    for (const auto &[name, content] : cut)
        moved += name.startsWith('b');
    QCOMPARE(moved, std::min(survive, 600));

    PosixFileOps ops;
    const UndoOutcome u = undoLastRun(store, ops, {.wantLines = true});
    if (survive == 0) {
        // Nothing moved: the earlier run is the one taken back.
        QCOMPARE(u.state, UndoState::Undone);
        QCOMPARE(u.undoneCount, 1);
        QVERIFY(QFile::exists(d + "early.txt"));
        return;
    }
    QCOMPARE(u.state, UndoState::Undone);
    QCOMPARE(u.undoneCount, moved);
    QCOMPARE(u.failureCount, 0);  // moves recorded but never made pass without a word
    QCOMPARE(int(u.lines.size()), moved);
    auto back = snapshot(d);
    back.erase("earlier0.txt");
    QCOMPARE(back, original);
    // The earlier run is next.
    QCOMPARE(undoLastRun(store, ops).undoneCount, 1);
    QVERIFY(QFile::exists(d + "early.txt"));
}

void TestRunJournal::runInProgressIsNotUndone()
{
    const QStringList a = makeFiles(d, "a", 2);
    PlatformJournalStore store(state);
    QVERIFY(runRenames(a, "b", store).journalError.isEmpty());
    const auto renamed = snapshot(d);
    // Another program holds the run's file, as a run or an undo does.
    const QString file = state + "/" + QDir(state).entryList(QDir::Files).first();
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Locks belong to the open file: another process sees it busy.
        PosixFileOps ops;
        const UndoOutcome u = undoLastRun(store, ops);
        ::_exit(u.state == UndoState::Busy && u.message == journalBusyText() ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(snapshot(d), renamed);
    ::close(fd);
    PosixFileOps ops;
    QCOMPARE(undoLastRun(store, ops).undoneCount, 2);
}

void TestRunJournal::unsafeFoldersAreNotUsed()
{
    const QStringList a = makeFiles(d, "a", 1);
    // A link where the folder should be: neither written nor read.
    const QString elsewhere = m_tmp->path() + "/elsewhere";
    QDir().mkpath(elsewhere);
    QDir().mkpath(m_tmp->path() + "/state");
    QVERIFY(QFile::link(elsewhere, state));
    PlatformJournalStore linked(state);
    const BatchOutcome out = runRenames(a, "b", linked);
    QCOMPARE(out.successCount, 1);  // the files move all the same
    QVERIFY2(out.journalError.contains(QString::fromUtf8("链接")), qPrintable(out.journalError));
    QVERIFY(QDir(elsewhere).entryList(QDir::Files).isEmpty());
    PosixFileOps ops;
    QCOMPARE(undoLastRun(linked, ops).state, UndoState::NothingToUndo);

    // A folder of ours open to others is closed before use.
    const QString open = m_tmp->path() + "/open";
    QDir().mkpath(open);
    QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    PlatformJournalStore opened(open);
    QVERIFY(runRenames({d + "b0.txt"}, "c", opened).journalError.isEmpty());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(open).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    // Someone else's folder: only root can make one here.
    if (::geteuid() != 0)
        QSKIP("another user's folder can only be made by root");
    const QString theirs = m_tmp->path() + "/theirs";
    QDir().mkpath(theirs);
    QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    PlatformJournalStore foreign(theirs);
    const BatchOutcome o = runRenames({d + "c0.txt"}, "e", foreign);
    QVERIFY2(o.journalError.contains(QString::fromUtf8("不属于当前用户")), qPrintable(o.journalError));
    QVERIFY(QDir(theirs).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestRunJournal)
#include "tst_runjournal.moc"

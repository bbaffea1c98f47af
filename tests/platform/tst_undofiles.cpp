// A rename run on real files taken back: the folder is as it was, byte for byte.
#include <QtTest>

#include "core/batchrun.h"
#include "core/renamelist.h"
#include "core/renameundo.h"
#include "platform/posixfileops.h"

#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <map>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every file of a folder: name and content.
std::map<QString, QByteArray> snapshot(const QString &dir)
{
    std::map<QString, QByteArray> out;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(dir + name);
        if (f.open(QIODevice::ReadOnly))
            out[name] = f.readAll();
    }
    return out;
}

} // namespace

class TestUndoFiles : public QObject
{
    Q_OBJECT
private slots:
    void thousandRenamesUndone();
    void nameTakenAgainAndFileReplaced_data();
    void nameTakenAgainAndFileReplaced();
    void eachFailureSaysWhatHappened();
    void withoutBirthTimes_data();
    void withoutBirthTimes();
};

void TestUndoFiles::thousandRenamesUndone()
{
    QTemporaryDir tmp;
    const QString d = tmp.path() + "/";
    // f0000 .. f0999, each with its own content; listed from the last, each
    // given the name of the next, so every rename frees the name the next
    // row needs: a chain of 1,000 that succeeds as a whole.
    const int n = 1000;
    QStringList paths;
    for (int i = n - 1; i >= 0; --i) {
        const QString name = QString("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(d + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("content of ") + name.toUtf8() + QByteArray(i % 7, '\n'));
        paths << d + name;
    }
    QFile other(d + QString::fromUtf8("不在列表中.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("stays");
    other.close();
    const auto before = snapshot(d);
    QCOMPARE(before.size(), size_t(n + 1));

    RenameList list;
    list.fillGrid(paths);
    for (int row = 1; row <= n; ++row) {
        const int i = n - row;
        list.setCellQuiet(ColNewName, row, QString("f%1").arg(i + 1, 4, 10, QLatin1Char('0')));
    }
    PosixFileOps ops;
    BatchOutcome run = runBatch(list, BatchKind::Rename, QString(), ops);
    QCOMPARE(run.successCount, n);
    QVERIFY(snapshot(d) != before);
    QVERIFY(QFile::exists(d + "f1000.txt"));
    QVERIFY(!QFile::exists(d + "f0000.txt"));

    LastRename last;
    last.remember(std::move(run.renamed));
    const UndoOutcome undo = last.undo(list, ops);
    QCOMPARE(undo.undoneCount, n);
    QVERIFY(undo.failureText.isEmpty());
    QVERIFY(snapshot(d) == before);
    QCOMPARE(list.Cells(ColOldName, n), QString("f0000"));
    QCOMPARE(list.Cells(ColResult, 1), outcomeUndone());
}

void TestUndoFiles::nameTakenAgainAndFileReplaced_data()
{
    QTest::addColumn<bool>("offThread");
    QTest::newRow("on this thread") << false;
    QTest::newRow("worker thread") << true;
}

// Many files of one folder (what the run moved is looked up in one read of
// the folder), a name the run writes that a later row lists again (that row
// moves nothing: its file is gone), and one file replaced after the run:
// everything else goes back, the replacement stays.
void TestUndoFiles::nameTakenAgainAndFileReplaced()
{
    QFETCH(bool, offThread);
    QTemporaryDir tmp;
    const QString d = tmp.path() + "/";
    const auto write = [](const QString &path, const QByteArray &content) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // a -> b, c -> a, a -> e: a.txt holds c's file by the third row, not the one listed.
    QStringList paths{d + "a.txt", d + "c.txt", d + "a.txt"};
    QStringList newNames{"b", "a", "e"};
    for (int i = 0; i < 300; ++i) {
        paths << d + QString("r%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        newNames << QString("s%1").arg(i, 4, 10, QLatin1Char('0'));
    }
    for (const QString &p : std::as_const(paths))
        write(p, QFileInfo(p).fileName().toUtf8());
    const auto before = snapshot(d);

    RenameList list;
    list.fillGrid(paths);
    for (int row = 1; row <= int(paths.size()); ++row)
        list.setCellQuiet(ColNewName, row, newNames[row - 1]);
    PosixFileOps ops;
    BatchOutcome run = runBatch(list, BatchKind::Rename, QString(), ops, {}, 50, offThread);
    QCOMPARE(run.successCount, int(paths.size()) - 1);
    QCOMPARE(list.Cells(ColResult, 3), QString::fromUtf8("失败,源文件不存在"));
    QVERIFY(!snapshot(d).count("e.txt"));
    QCOMPARE(snapshot(d)["a.txt"], QByteArray("c.txt"));
    QCOMPARE(snapshot(d)["b.txt"], QByteArray("a.txt"));

    // Put over s0005 by rename, so that the new file cannot have the old one's number.
    write(d + "new.tmp", "replacement");
    QVERIFY(::rename(QFile::encodeName(d + "new.tmp").constData(),
                     QFile::encodeName(d + "s0005.txt").constData()) == 0);

    LastRename last;
    last.remember(std::move(run.renamed));
    const UndoOutcome undo = last.undo(list, ops);
    QCOMPARE(undo.undoneCount, int(paths.size()) - 2);
    QCOMPARE(undo.failureCount, 1);
    QVERIFY(undo.failureText.contains(d + "s0005.txt"));
    auto expected = before;
    expected.erase("r0005.txt");
    expected["s0005.txt"] = "replacement";
    QVERIFY(snapshot(d) == expected);
}

// After the run: one file deleted and a new one made under its name (ext4
// usually hands it the deleted file's inode number), one deleted, one whose
// old name was taken, one whose folder went away. Each stays, with its own text.
void TestUndoFiles::eachFailureSaysWhatHappened()
{
    QTemporaryDir tmp;
    const QString d = tmp.path() + "/";
    QVERIFY(QDir(d).mkdir("sub"));
    const auto write = [](const QString &path, const QByteArray &content) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    const QStringList paths{d + "a.txt", d + "b.txt", d + "c.txt", d + "sub/e.txt", d + "f.txt"};
    for (const QString &p : paths)
        write(p, QFileInfo(p).fileName().toUtf8());
    RenameList list;
    list.fillGrid(paths);
    const QStringList newNames{"a2", "b2", "c2", "e2", "f2"};
    for (int row = 1; row <= int(paths.size()); ++row)
        list.setCellQuiet(ColNewName, row, newNames[row - 1]);
    PosixFileOps ops;
    BatchOutcome run = runBatch(list, BatchKind::Rename, QString(), ops);
    QCOMPARE(run.successCount, 5);

    struct stat st;
    QVERIFY(::stat(QFile::encodeName(d + "a2.txt").constData(), &st) == 0);
    const ino_t oldIno = st.st_ino;
    QVERIFY(QFile::remove(d + "a2.txt"));
    write(d + "a2.txt", "a2.txt");  // same name, same length
    QVERIFY(::stat(QFile::encodeName(d + "a2.txt").constData(), &st) == 0);
    if (st.st_ino != oldIno)
        qInfo("the file system gave the new file a new number; the birth time is not put to the test");
    QVERIFY(QFile::remove(d + "b2.txt"));
    write(d + "c.txt", "intruder");
    QVERIFY(QDir(d + "sub").removeRecursively());

    LastRename last;
    last.remember(std::move(run.renamed));
    const UndoOutcome undo = last.undo(list, ops);
    QCOMPARE(undo.undoneCount, 1);
    QCOMPARE(undo.failureCount, 4);
    QVERIFY(!QFile::exists(d + "a.txt"));
    QCOMPARE(snapshot(d)["a2.txt"], QByteArray("a2.txt"));
    QCOMPARE(snapshot(d)["c.txt"], QByteArray("intruder"));
    QCOMPARE(snapshot(d)["c2.txt"], QByteArray("c.txt"));
    QCOMPARE(snapshot(d)["f.txt"], QByteArray("f.txt"));
    const QStringList reasons{QString::fromUtf8("文件已被替换或移走"), QString::fromUtf8("文件已不存在"),
                              QString::fromUtf8("原名已被占用"), QString::fromUtf8("文件夹已不存在")};
    for (int row = 1; row <= 4; ++row) {
        const QString outcome = QString::fromUtf8("失败,") + reasons[row - 1];
        QCOMPARE(list.Cells(ColResult, row), outcome);
        QCOMPARE(list.data(list.index(row - 1, ColResult), Qt::ToolTipRole).toString(), reasons[row - 1]);
        const QString line = failureLine(list.OldPath(row), d + (row == 4 ? "sub/" : "")
                                             + QFileInfo(paths[row - 1]).fileName(), outcome);
        QVERIFY2(undo.failureText.contains(line + "\n"), qPrintable(undo.failureText));
    }
    QCOMPARE(list.Cells(ColResult, 5), outcomeUndone());
}

void TestUndoFiles::withoutBirthTimes_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("the file itself") << false;
    QTest::newRow("another file, same number, size and time") << true;
}

// ext4 with 128-byte inodes keeps no birth time and gives a new file the
// number of one just deleted: only the change time tells them apart.
void TestUndoFiles::withoutBirthTimes()
{
    QFETCH(bool, replaced);
    const QString mkfs = QStandardPaths::findExecutable("mkfs.ext4", {"/usr/sbin", "/sbin"});
    if (::geteuid() != 0 || mkfs.isEmpty())
        QSKIP("needs root and mkfs.ext4 to mount a small ext4 without birth times");
    QTemporaryDir tmp;
    const QString image = tmp.path() + "/fs.img";
    const QString mnt = tmp.path() + "/mnt/";
    QVERIFY(QDir().mkpath(mnt));
    {
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(8 << 20));
    }
    if (QProcess::execute(mkfs, {"-q", "-F", "-I", "128", image}) != 0)
        QSKIP("mkfs.ext4 -I 128 failed here");
    if (QProcess::execute("mount", {"-o", "loop", image, mnt}) != 0)
        QSKIP("loop mounts are not available here");
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {mnt}); });

    QFile a(mnt + "a.txt");
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("listed");
    a.close();
    RenameList list;
    list.fillGrid({mnt + "a.txt"});
    list.setCell(ColNewName, 1, "x");
    PosixFileOps ops;
    BatchOutcome run = runBatch(list, BatchKind::Rename, QString(), ops);
    QCOMPARE(run.successCount, 1);
    FileId moved;
    QVERIFY(ops.identify(mnt + "x.txt", &moved));
    if (moved.birthNs >= 0)
        QSKIP("this kernel reports a birth time on ext4 with small inodes");
    if (replaced) {
        // The change time has whole seconds here: the newcomer comes a second later.
        QTest::qWait(1100);
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(mnt + "x.txt").constData(), &st) == 0);
        QVERIFY(QFile::remove(mnt + "x.txt"));
        QFile x(mnt + "x.txt");
        QVERIFY(x.open(QIODevice::WriteOnly));
        x.write("OTHER!");  // as long as the listed content
        x.close();
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(mnt + "x.txt").constData(), times, 0) == 0);
        FileId now;
        QVERIFY(ops.identify(mnt + "x.txt", &now));
        if (now.ino != moved.ino)
            QSKIP("the file system gave the new file another number");
        QCOMPARE(now.size, moved.size);
        QCOMPARE(now.mtimeNs, moved.mtimeNs);
    }
    LastRename last;
    last.remember(std::move(run.renamed));
    const UndoOutcome undo = last.undo(list, ops);
    if (replaced) {
        QCOMPARE(undo.undoneCount, 0);
        QCOMPARE(list.Cells(ColResult, 1), undoFailureOutcome(undoChangedText()));
        QVERIFY(!QFile::exists(mnt + "a.txt"));
        QFile x(mnt + "x.txt");
        QVERIFY(x.open(QIODevice::ReadOnly));
        QCOMPARE(x.readAll(), QByteArray("OTHER!"));
    } else {
        QCOMPARE(undo.undoneCount, 1);
        QCOMPARE(list.Cells(ColResult, 1), outcomeUndone());
        QVERIFY(QFile::exists(mnt + "a.txt"));
    }
}

QTEST_GUILESS_MAIN(TestUndoFiles)
#include "tst_undofiles.moc"

// Renaming and copying on real files: nothing replaced by a rename, a copy
// replaces whole or not at all, attributes carried over, exact byte names.
#include <QtTest>

#include "core/batchrun.h"
#include "core/renamelist.h"
#include "platform/fsnames.h"
#include "platform/posixfileops.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// QVERIFY and QCOMPARE here return only from this helper, not from the calling test, though the
// failure is still recorded.
void writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // The marker text makes a vanished file differ from an empty one in a comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden and system entries are listed too, so a leftover hidden temporary file makes a comparison
// fail. Names are sorted case-sensitively.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// Copies through a hidden temporary name when named is set.
class CopyOps : public PosixFileOps
{
public:
    // When true, unnamedTemporaries() answers false, which forces the copy path that uses a
    // temporary file with a name.
    bool named = false;

protected:
    bool unnamedTemporaries() const override
    {
        return !named && PosixFileOps::unnamedTemporaries();
    }
};

// Fails the content copy of the chosen calls halfway, as a full disk would.
class FailingCopyOps : public CopyOps
{
public:
    // Numbers of copyContents calls to fail, counted from 1 across the life of this object.
    std::set<int> failOn;
    int calls = 0;

protected:
    // A chosen call writes at most four bytes and reports ENOSPC, so the destination is left
    // partly written. The test then checks that the real target is untouched.
    int copyContents(int in, int out, off_t size, bool mayHaveHoles) override
    {
        ++calls;
        if (!failOn.count(calls))
            return PosixFileOps::copyContents(in, out, size, mayHaveHoles);
        char buf[4];
        const ssize_t n = ::read(in, buf, sizeof buf);
        // If even the partial write fails, its errno is returned instead of ENOSPC.
        if (n > 0 && ::write(out, buf, size_t(n)) != n)
            return errno;
        return ENOSPC;
    }
};

// A file system that makes unnamed files but refuses to link them in, and
// refuses to set a file's time (as some FUSE and vfat mounts do).
class StrictFsOps : public CopyOps
{
public:
    bool refuseLink = false;
    bool refuseTime = false;
    int ticks = 0;
    // Counts every tick callback, so a test can check that a long copy reports progress in pieces.
    StrictFsOps() { setTick([this] { ++ticks; }); }

protected:
    int linkUnnamed(int fd, const char *to) override
    {
        // With refuseLink set, linking an unnamed file fails with EPERM, while unnamed files can
        // still be created.
        return refuseLink ? EPERM : PosixFileOps::linkUnnamed(fd, to);
    }
    int setModTime(int fd, const struct timespec &mtime) override
    {
        // With refuseTime set, setting the modification time fails with EPERM after the content
        // has been written.
        return refuseTime ? EPERM : PosixFileOps::setModTime(fd, mtime);
    }
};

// A file system that does not know RENAME_NOREPLACE.
class NoFlagOps : public PosixFileOps
{
protected:
    // EINVAL makes the rename take its fallback route, which the test rows name "link and unlink".
    int renameNoReplace(int, const char *, int, const char *) override { return EINVAL; }
};

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT
private slots:
    // A fixed umask lets copyKeepsModeAndTime rely on 0664 not arising from creation alone.
    void initTestCase() { ::umask(022); }
    void init();
    void renameNeverReplaces_data();
    void renameNeverReplaces();
    void renameMissingSource();
    void copyKeepsModeAndTime_data() { copyRoads(); }
    void copyKeepsModeAndTime();
    void copyReplacesWhole_data() { copyRoads(); }
    void copyReplacesWhole();
    void failedCopyLeavesTargetIntact_data() { copyRoads(); }
    void failedCopyLeavesTargetIntact();
    void copyOntoItselfThroughLink_data() { copyRoads(); }
    void copyOntoItselfThroughLink();
    void copyIntoMissingDirectory_data() { copyRoads(); }
    void copyIntoMissingDirectory();
    void nulInPathRefused();
    void copyKeepsHoles_data() { copyRoads(); }
    void copyKeepsHoles();
    void largeCopyTicks();
    void linkRefusedCopiesByName();
    void timeRefusedKeepsCopy();
    void siblingsAsEachAlone_data();
    void siblingsAsEachAlone();

private:
    // Data rows shared by the copy tests. Each test runs once with an unnamed temporary and once
    // with a named one.
    static void copyRoads()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("unnamed temporary") << false;
        QTest::newRow("named temporary") << true;
    }
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString d;  // the temporary directory with trailing "/"
};

void TestFileOps::init()
{
    // A fresh empty directory for each test, so entries() sees only that test's files.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    d = m_tmp->path() + "/";
}

void TestFileOps::renameNeverReplaces_data()
{
    QTest::addColumn<bool>("withoutFlag");
    QTest::newRow("renameat2") << false;
    QTest::newRow("link and unlink") << true;
}

void TestFileOps::renameNeverReplaces()
{
    QFETCH(bool, withoutFlag);
    PosixFileOps plain;
    NoFlagOps noFlag;
    PosixFileOps &ops = withoutFlag ? noFlag : plain;
    writeBytes(d + "a", "A");
    writeBytes(d + "b", "B");
    QString why;
    // The target exists, so the rename fails and both files keep their bytes.
    QVERIFY(!ops.rename(d + "a", d + "b", &why));
    QCOMPARE(why, QString::fromUtf8("目标已存在"));
    QCOMPARE(readBytes(d + "a"), QByteArray("A"));
    QCOMPARE(readBytes(d + "b"), QByteArray("B"));

    QVERIFY(ops.rename(d + "a", d + "c", &why));
    QCOMPARE(entries(d), (QStringList{"b", "c"}));
    QCOMPARE(readBytes(d + "c"), QByteArray("A"));

    // Letter case only is a different name here.
    QVERIFY(ops.rename(d + "c", d + "C", &why));
    // QDir::Name sorts case-sensitively, so "C" comes before "b".
    QCOMPARE(entries(d), (QStringList{"C", "b"}));
}

void TestFileOps::renameMissingSource()
{
    PosixFileOps ops;
    QString why;
    QVERIFY(!ops.rename(d + "gone", d + "x", &why));
    QCOMPARE(why, QString::fromUtf8("源文件不存在"));
    QVERIFY(entries(d).isEmpty());
}

void TestFileOps::copyKeepsModeAndTime()
{
    writeBytes(d + "src", QByteArray(100000, 'x'));
    // Group write is a bit the umask takes away at creation.
    QVERIFY(::chmod(encodeFileName(d + "src"), 0664) == 0);
    const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6));
    QFile src(d + "src");
    QVERIFY(src.open(QIODevice::ReadWrite));
    QVERIFY(src.setFileTime(when, QFileDevice::FileModificationTime));
    src.close();

    CopyOps ops;
    QFETCH(bool, named);
    ops.named = named;
    QString why;
    QVERIFY2(ops.copy(d + "src", d + "dst", &why), qPrintable(why));
    QCOMPARE(readBytes(d + "dst"), QByteArray(100000, 'x'));
    struct stat st;
    QCOMPARE(::stat(encodeFileName(d + "dst"), &st), 0);
    // Only the permission bits are compared, masked with 07777. This includes group write, which
    // the umask would have cleared at creation.
    QCOMPARE(st.st_mode & 07777, mode_t(0664));
    // The source was set to 2001-02-03 04:05:06, and the copy must carry that time exactly.
    QCOMPARE(QFileInfo(d + "dst").lastModified(), when);
    QCOMPARE(readBytes(d + "src"), QByteArray(100000, 'x'));
}

void TestFileOps::copyReplacesWhole()
{
    writeBytes(d + "src", "new");
    writeBytes(d + "dst", "old and longer");
    CopyOps ops;
    QFETCH(bool, named);
    ops.named = named;
    QString why;
    QVERIFY(ops.copy(d + "src", d + "dst", &why));
    QCOMPARE(readBytes(d + "dst"), QByteArray("new"));
    QCOMPARE(entries(d), (QStringList{"dst", "src"}));  // no temporary file left
}

void TestFileOps::failedCopyLeavesTargetIntact()
{
    // Three rows copied into t/; the second copy breaks off halfway.
    QVERIFY(QDir(d).mkdir("t"));
    writeBytes(d + "a.txt", "first");
    writeBytes(d + "b.txt", "second, long enough to be cut");
    writeBytes(d + "c.txt", "third");
    writeBytes(d + "t/y.txt", "the old y");
    RenameList list;
    list.fillGrid({d + "a.txt", d + "b.txt", d + "c.txt"});
    // setCell and Cells take row numbers from 1. The model index takes rows from 0, so index(1, …)
    // is row 2.
    list.setCell(ColNewName, 1, "x");
    list.setCell(ColNewName, 2, "y");
    list.setCell(ColNewName, 3, "z");
    FailingCopyOps ops;
    // The second content copy is b.txt into t/y.txt; copies one and three go through normally.
    ops.failOn = {2};
    QFETCH(bool, named);
    ops.named = named;
    const BatchOutcome out = runBatch(list, BatchKind::CopyAs, d + "t/", ops);

    // Rows 1 and 3 succeed; row 2 fails with the disk-full reason.
    QCOMPARE(out.successCount, 2);
    // The reason, not "duplicate", in the cell and in the failure line.
    QCOMPARE(list.Cells(ColResult, 2), QString::fromUtf8("失败,磁盘空间不足"));
    QCOMPARE(list.data(list.index(1, ColResult), Qt::ToolTipRole).toString(),
             QString::fromUtf8("磁盘空间不足"));
    QCOMPARE(out.failureText, d + "b.txt-->" + d + "t/y.txt" + QString::fromUtf8(" 原因:失败,磁盘空间不足\n"));
    // The failed copy replaced nothing, so the old y is still whole.
    QCOMPARE(readBytes(d + "t/y.txt"), QByteArray("the old y"));
    QCOMPARE(readBytes(d + "t/x.txt"), QByteArray("first"));
    QCOMPARE(readBytes(d + "t/z.txt"), QByteArray("third"));
    // No temporary file is left beside the copies after the failure.
    QCOMPARE(entries(d + "t"), (QStringList{"x.txt", "y.txt", "z.txt"}));
}

void TestFileOps::copyOntoItselfThroughLink()
{
    QVERIFY(QDir(d).mkdir("real"));
    QVERIFY(QFile::link(d + "real", d + "alias"));
    writeBytes(d + "real/p.jpg", "picture");
    CopyOps ops;
    QFETCH(bool, named);
    ops.named = named;
    QString why;
    // Both targets resolve to the source file itself: one through the linked folder, one through a
    // "." segment.
    for (const QString &target : {d + "alias/p.jpg", d + "real/./p.jpg"}) {
        QVERIFY(!ops.copy(d + "real/p.jpg", target, &why));
        QCOMPARE(why, QString::fromUtf8("源文件与目标是同一文件"));
        QCOMPARE(readBytes(d + "real/p.jpg"), QByteArray("picture"));
        QCOMPARE(entries(d + "real"), QStringList{"p.jpg"});
    }
}

void TestFileOps::copyIntoMissingDirectory()
{
    writeBytes(d + "src", "s");
    CopyOps ops;
    QFETCH(bool, named);
    ops.named = named;
    QString why;
    // The target's folder does not exist, so nothing is created.
    QVERIFY(!ops.copy(d + "src", d + "nowhere/dst", &why));
    QCOMPARE(why, QString::fromUtf8("目标目录不存在"));
    QVERIFY(!ops.copy(d + "gone", d + "dst", &why));
    QCOMPARE(why, QString::fromUtf8("源文件不存在"));
    QCOMPARE(entries(d), QStringList{"src"});
    // /proc is there, but makes no files: not a missing folder.
    if (QFileInfo(QStringLiteral("/proc/self")).exists()) {
        QVERIFY(!ops.copy(d + "src", QStringLiteral("/proc/namesmith-test"), &why));
        QCOMPARE(why, QString::fromUtf8("该位置不能存放文件"));
    }
}

void TestFileOps::nulInPathRefused()
{
    writeBytes(d + "a", "A");
    PosixFileOps ops;
    QString why;
    // Cut at the NUL, the target would be d + "b".
    QVERIFY(!ops.rename(d + "a", d + "b" + QChar(0) + "c", &why));
    // The copy is refused like the rename, and the reason string is checked after the copy.
    QVERIFY(!ops.copy(d + "a", d + "b" + QChar(0) + "c", &why));
    QCOMPARE(why, QString::fromUtf8("名称无效"));
    QCOMPARE(entries(d), QStringList{"a"});
}

void TestFileOps::copyKeepsHoles()
{
    // 2 GiB long, 4 KiB of data in the middle and 4 KiB at the end.
    const off_t size = off_t(2) << 30;
    const QByteArray block(4096, 'd');
    {
        const int fd = ::open(encodeFileName(d + "disk.img"), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::pwrite(fd, block.constData(), 4096, off_t(1) << 30), ssize_t(4096));
        QCOMPARE(::pwrite(fd, block.constData(), 4096, size - 4096), ssize_t(4096));
        QCOMPARE(::close(fd), 0);
    }
    struct stat st;
    QCOMPARE(::stat(encodeFileName(d + "disk.img"), &st), 0);
    // st_blocks counts 512-byte units. More than 1 MiB allocated for 8 KiB of data means the file
    // system filled the holes in, so the test cannot check them.
    if (st.st_blocks * 512 > (off_t(1) << 20))
        QSKIP("this file system does not keep holes");

    StrictFsOps ops;
    QFETCH(bool, named);
    ops.named = named;
    QString why;
    QVERIFY2(ops.copy(d + "disk.img", d + "copy.img", &why), qPrintable(why));
    QCOMPARE(::stat(encodeFileName(d + "copy.img"), &st), 0);
    QCOMPARE(st.st_size, size);
    // The copy must stay sparse as well: at most 1 MiB allocated for a 2 GiB file.
    QVERIFY2(st.st_blocks * 512 <= (off_t(1) << 20), qPrintable(QString::number(st.st_blocks)));
    QFile copy(d + "copy.img");
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // Reading 8192 bytes from 4096 before the first block gives 4096 zero bytes from the hole,
    // then the block.
    QVERIFY(copy.seek((off_t(1) << 30) - 4096));
    QCOMPARE(copy.read(8192), QByteArray(4096, '\0') + block);
    QVERIFY(copy.seek(size - 8192));
    QCOMPARE(copy.read(8192), QByteArray(4096, '\0') + block);
}

void TestFileOps::largeCopyTicks()
{
    // The caller is called back between the pieces of one large file.
    QByteArray data(48 << 20, 'x');
    // Each 4 KiB page starts with its page number, wrapping at 256. A piece written at the wrong
    // offset then changes the bytes.
    for (int i = 0; i < data.size(); i += 4096)
        data[i] = char(i / 4096);
    writeBytes(d + "big", data);
    StrictFsOps ops;
    QString why;
    QVERIFY2(ops.copy(d + "big", d + "big2", &why), qPrintable(why));
    QCOMPARE(readBytes(d + "big2"), data);
    // At least two ticks means the callback ran between pieces of the one file, not only once at
    // the end.
    QVERIFY2(ops.ticks >= 2, qPrintable(QString::number(ops.ticks)));
}

void TestFileOps::linkRefusedCopiesByName()
{
    writeBytes(d + "src", "content");
    writeBytes(d + "old", "to be replaced");
    StrictFsOps ops;
    // With linking refused, the copy falls back to a named temporary. This holds both for a new
    // target and for one that is replaced.
    ops.refuseLink = true;
    QString why;
    QVERIFY2(ops.copy(d + "src", d + "new", &why), qPrintable(why));
    QVERIFY2(ops.copy(d + "src", d + "old", &why), qPrintable(why));
    QCOMPARE(readBytes(d + "new"), QByteArray("content"));
    QCOMPARE(readBytes(d + "old"), QByteArray("content"));
    // Besides the two targets, only the source remains; no temporary file is left.
    QCOMPARE(entries(d), (QStringList{"new", "old", "src"}));
}

void TestFileOps::timeRefusedKeepsCopy()
{
    writeBytes(d + "a.txt", "A");
    writeBytes(d + "b.txt", "B");
    QVERIFY(QDir(d).mkdir("t"));
    RenameList list;
    list.fillGrid({d + "a.txt", d + "b.txt"});
    list.setCell(ColNewName, 1, "x");
    list.setCell(ColNewName, 2, "y");
    StrictFsOps ops;
    ops.refuseTime = true;
    const BatchOutcome out = runBatch(list, BatchKind::CopyAs, d + "t/", ops);
    QCOMPARE(out.successCount, 2);
    QCOMPARE(out.failureText, QString());
    QCOMPARE(readBytes(d + "t/x.txt"), QByteArray("A"));
    QCOMPARE(readBytes(d + "t/y.txt"), QByteArray("B"));
    for (int row : {1, 2}) {
        // A refused time still counts as success. The note appears only in the tooltip.
        QCOMPARE(list.Cells(ColResult, row), outcomeSuccess());
        QCOMPARE(list.data(list.index(row - 1, ColResult), Qt::ToolTipRole).toString(),
                 QString::fromUtf8("未能保留修改时间（权限不足）"));
    }
    // Where the time can be set, no such note.
    ops.refuseTime = false;
    runBatch(list, BatchKind::CopyAs, d + "t/", ops);
    // Rerunning the batch clears the earlier note for row 1.
    QCOMPARE(list.data(list.index(0, ColResult), Qt::ToolTipRole).toString(), QString());
}

void TestFileOps::siblingsAsEachAlone_data()
{
    QTest::addColumn<int>("files");
    QTest::newRow("few names: one look each") << 3;
    // The two counts drive probeSiblings down its two routes, as the row names describe.
    QTest::newRow("many names: the directory read once") << 300;
}

// Asked together, the names of one directory answer as each asked alone:
// files, a folder, a link to nowhere, a name that is not there, a GBK name.
void TestFileOps::siblingsAsEachAlone()
{
    QFETCH(int, files);
    std::vector<QString> paths;
    for (int i = 0; i < files; ++i) {
        paths.push_back(d + QString("f%1.jpg").arg(i));
        QFile f(paths.back());
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(d).mkdir("sub"));
    QVERIFY(::symlink("nowhere", QFile::encodeName(d + "link").constData()) == 0);
    const QByteArray gbk = QFile::encodeName(d) + "\xd5\xc5.jpg";
    QVERIFY(::close(::open(gbk.constData(), O_CREAT | O_WRONLY, 0644)) == 0);
    // A missing name placed among present ones checks that each result stays matched to its own
    // position.
    paths.insert(paths.begin() + 1, d + "absent.jpg");
    paths.push_back(d + "sub");
    paths.push_back(d + "link");
    paths.push_back(decodeFileName(gbk));
    paths.push_back(d + "also absent");

    PosixFileOps ops;
    std::vector<FileId> ids;
    std::vector<char> found;
    // ids and found are filled with one entry per path, in the same order as paths.
    ops.probeSiblings(paths, ids, found);
    QCOMPARE(ids.size(), paths.size());
    QCOMPARE(found.size(), paths.size());
    int there = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        FileId alone;
        const bool is = ops.probe(paths[i], &alone);
        QCOMPARE(bool(found[i]), is);
        if (is) {
            ++there;
            QVERIFY(ids[i].sameFile(alone));
            // Each batched answer must equal what probe() gives for that name alone, both identity
            // and directory flag.
            QCOMPARE(ids[i].isDir, alone.isDir);
        }
    }
    // Besides the files, three names are present: sub, the dangling link and the non-UTF-8 name.
    // The link counts as present even though its target is missing, while the two absent names do
    // not.
    QCOMPARE(there, files + 3);
}

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"

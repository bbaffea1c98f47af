// Saving over an existing file (the failure list, the exported workbook): a
// link at the chosen name is followed, the replaced file keeps its owner and
// bits, and a directory that takes no new file still lets a writable file be
// rewritten in place.
#include <QtTest>

#include "core/listexport.h"
#include "platform/fsnames.h"
#include "platform/textfile.h"
#include "platform/workbooksave.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const uid_t kNobody = 65534;

// Returns the marker "<missing>" rather than empty bytes when the file cannot be opened, so a
// comparison against expected content fails visibly instead of matching an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failing QVERIFY or QCOMPARE here returns only from this helper; the failure is recorded, but
// the calling test goes on running.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Zero-initialised, and the result of stat is ignored, so a missing path yields inode 0 and mode
// 0, which then fail the comparisons that use them.
struct stat statOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Two rows by three columns, stored row by row in six cells; the first column of both rows is
// empty.
TextBlock smallBlock()
{
    TextBlock b;
    b.rows = 2;
    b.cols = 3;
    b.cells = {QString(), QStringLiteral("序号"), QStringLiteral("原名称"),
               QString(), QStringLiteral("1"), QStringLiteral("a")};
    return b;
}

// Saves by one of the program's two savers; the workbook's content is checked
// by the writer's own tests, here only that it replaced the old bytes.
bool save(const QString &kind, const QString &path, QString *why)
{
    // Any kind but "text" goes to saveWorkbook with the same path; the xls and xlsx rows differ
    // only in the file name's suffix taken from kinds_data.
    if (kind == QLatin1String("text"))
        return writeFileAtomically(path, "new text\r\n", why);
    return saveWorkbook(path, smallBlock(), why);
}

// Only the leading signature bytes are checked for workbooks; any kind other than text and xlsx,
// here xls, is matched against the compound-file signature.
bool savedContent(const QString &kind, const QByteArray &bytes)
{
    if (kind == QLatin1String("text"))
        return bytes == "new text\r\n";
    if (kind == QLatin1String("xlsx"))
        return bytes.startsWith("PK\x03\x04");
    return bytes.startsWith("\xD0\xCF\x11\xE0");  // a compound file
}

// As root, the file-system user id drops to nobody while the guard lives, so
// that permission bits count.
struct AsNobody {
    // Only an effective uid of 0 switches; for an ordinary user the guard does nothing. setfsuid
    // changes only the id used for file access checks, so the euid stays 0, the destructor can
    // switch back, and later chown calls still work.
    AsNobody()
    {
        if (::geteuid() == 0)
            ::setfsuid(kNobody);
    }
    ~AsNobody()
    {
        if (::geteuid() == 0)
            ::setfsuid(0);
    }
};

} // namespace

// Each slot fed by kinds_data runs three times: the text failure list, an xls workbook and an xlsx
// workbook.
class TestSaveFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void kinds_data();
    void followsLink_data() { kinds_data(); }
    void followsLink();
    void keepsOwnerAndMode_data() { kinds_data(); }
    void keepsOwnerAndMode();
    void lockedDirectoryWritesInPlace_data() { kinds_data(); }
    void lockedDirectoryWritesInPlace();
    void lockedDirectoryUnwritableFile();
    void refusedTargets_data();
    void refusedTargets();
    void othersFileInSharedFolder_data() { kinds_data(); }
    void othersFileInSharedFolder();

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString d;
};

void TestSaveFile::init()
{
    // init also runs before each data row, so every row gets a fresh directory; it is then opened
    // to 0755 so that the file-system uid nobody can reach the files inside it.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    d = m_tmp->path() + "/";
    ::chmod(QFile::encodeName(m_tmp->path()).constData(), 0755);
}

// Restores the modes that tests take away, so QTemporaryDir can delete its tree; the chmod on
// "locked" changes nothing when a test never made that folder.
void TestSaveFile::cleanup()
{
    ::chmod(QFile::encodeName(m_tmp->path()).constData(), 0755);
    ::chmod(QFile::encodeName(d + "locked").constData(), 0755);
}

void TestSaveFile::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("failure list") << "text" << "list.txt";
    QTest::newRow("workbook .xls") << "xls" << "list.xls";
    QTest::newRow("workbook .xlsx") << "xlsx" << "list.xlsx";
}

void TestSaveFile::followsLink()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QVERIFY(QDir(d).mkdir("real"));
    // The real file sits one folder down, reached from d through the chain name, then hop, then
    // real/name.
    writeFile(d + "real/" + name, "old");
    // A relative link to a relative link.
    QVERIFY(::symlink(("real/" + name).toUtf8().constData(), QFile::encodeName(d + "hop").constData()) == 0);
    QVERIFY(::symlink("hop", QFile::encodeName(d + name).constData()) == 0);
    QString why;
    QVERIFY2(save(kind, d + name, &why), qPrintable(why));
    // Both links must still be links afterwards; a saver that renamed a new file over the chosen
    // name would have turned it into a regular file.
    QVERIFY(QFileInfo(d + name).isSymLink());
    QVERIFY(QFileInfo(d + "hop").isSymLink());
    QVERIFY(savedContent(kind, readAll(d + "real/" + name)));
    // Hidden is included, so a leftover temporary file whose name starts with a dot would also
    // fail this comparison.
    QCOMPARE(QDir(d + "real").entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestSaveFile::keepsOwnerAndMode()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    const QString path = d + name;
    writeFile(path, "old");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    // For an ordinary user the file already belongs to the runner, so only the mode is checked
    // before the test skips.
    const bool root = ::geteuid() == 0;
    if (root)
        QVERIFY(::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
    QString why;
    QVERIFY2(save(kind, path, &why), qPrintable(why));
    QVERIFY(savedContent(kind, readAll(path)));
    const struct stat st = statOf(path);
    // The 07777 mask also covers the setuid, setgid and sticky bits, so the saver setting any of
    // them fails here.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    if (!root)
        QSKIP("the owner part needs root");
    QCOMPARE(st.st_uid, kNobody);
    QCOMPARE(st.st_gid, gid_t(kNobody));
}

void TestSaveFile::lockedDirectoryWritesInPlace()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QVERIFY(QDir(d).mkdir("locked"));
    const QString path = d + "locked/" + name;
    // 100000 bytes is more than either saver writes, so the size check after saving shows the old
    // tail was cut off and not left behind the new content.
    writeFile(path, QByteArray(100000, 'o'));  // longer than the new content
    ::chown(QFile::encodeName(path).constData(), kNobody, kNobody);
    ::chmod(QFile::encodeName(path).constData(), 0664);
    // With the folder at 0555 and the fs uid set to nobody, no new entry can be made there; the
    // save can only succeed by writing through the existing file, which nobody owns with mode
    // 0664.
    QVERIFY(::chmod(QFile::encodeName(d + "locked").constData(), 0555) == 0);
    const ino_t inode = statOf(path).st_ino;
    QString why;
    bool saved = false;
    {
        AsNobody nobody;
        saved = save(kind, path, &why);
    }
    QVERIFY2(saved, qPrintable(why));
    const QByteArray bytes = readAll(path);
    QVERIFY(savedContent(kind, bytes));
    QVERIFY(bytes.size() < 100000);
    QCOMPARE(statOf(path).st_ino, inode);  // the same file, rewritten
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0664));
    QCOMPARE(QDir(d + "locked").entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestSaveFile::lockedDirectoryUnwritableFile()
{
    QVERIFY(QDir(d).mkdir("locked"));
    const QString path = d + "locked/list.txt";
    // Mode 0444 in a 0555 folder leaves neither a rename nor an in-place write open to nobody, so
    // the save must fail, give a reason and leave "old" untouched.
    writeFile(path, "old");
    ::chmod(QFile::encodeName(path).constData(), 0444);
    QVERIFY(::chmod(QFile::encodeName(d + "locked").constData(), 0555) == 0);
    QString why;
    bool saved = true;
    {
        AsNobody nobody;
        saved = writeFileAtomically(path, "new", &why);
    }
    QVERIFY(!saved);
    QVERIFY(!why.isEmpty());
    QCOMPARE(readAll(path), QByteArray("old"));
}

void TestSaveFile::refusedTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("setup");   // what stands at the chosen name "t"
    QTest::addColumn<QString>("reason");
    const QString loop = QString::fromUtf8("符号链接循环或层数过多");
    const QString special = QString::fromUtf8("不是普通文件");
    // Six setups for each of three kinds make eighteen rows; rows that need root or /proc skip
    // when the test runs.
    for (const char *kind : {"text", "xls", "xlsx"}) {
        QTest::addRow("%s, self-link", kind) << kind << "self" << loop;
        QTest::addRow("%s, two links in a loop", kind) << kind << "loop" << loop;
        QTest::addRow("%s, fifo", kind) << kind << "fifo" << special;
        QTest::addRow("%s, link to a fifo", kind) << kind << "fifolink" << special;
        QTest::addRow("%s, link to a device", kind) << kind << "devlink" << special;
        QTest::addRow("%s, in /proc", kind) << kind << "proc" << QString::fromUtf8("该位置不能存放文件");
    }
}

// Nothing is written, nothing at the name replaced, and the reason is ours.
void TestSaveFile::refusedTargets()
{
    QFETCH(QString, kind);
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    // t is encoded once for the raw POSIX calls, while path may be changed to a /proc location in
    // the last case.
    const QByteArray t = QFile::encodeName(d + "t");
    QString path = d + "t";
    if (setup == "self") {
        QVERIFY(::symlink("t", t.constData()) == 0);
    } else if (setup == "loop") {
        QVERIFY(::symlink("u", t.constData()) == 0);
        QVERIFY(::symlink("t", QFile::encodeName(d + "u").constData()) == 0);
    } else if (setup == "fifo") {
        QVERIFY(::mkfifo(t.constData(), 0644) == 0);
    } else if (setup == "fifolink") {
        QVERIFY(::mkfifo(QFile::encodeName(d + "f").constData(), 0644) == 0);
        QVERIFY(::symlink("f", t.constData()) == 0);
    } else if (setup == "devlink") {
        // A null device of our own: a saver that got this wrong must not
        // replace the system's /dev/null.
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        QVERIFY(::mknod(QFile::encodeName(d + "null").constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        QVERIFY(::symlink("null", t.constData()) == 0);
    } else {
        if (!QFileInfo(QStringLiteral("/proc/self")).exists())
            QSKIP("no /proc here");
        // Only this case moves the target out of d, so the checks on t and on leftover entries
        // below are skipped for it.
        path = QStringLiteral("/proc/namesmith-test.txt");
    }
    // lstat records the link itself and not its target; in the proc case before stays zeroed and
    // goes unused.
    struct stat before = {};
    ::lstat(QFile::encodeName(path).constData(), &before);
    QString why;
    QVERIFY(!save(kind, path, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
    QString rest = why;
    // The path is removed first because it may hold Latin letters itself; any Latin letter left
    // over means text other than the program's own message reached the reason.
    rest.remove(path);  // no system message in English around the name
    QVERIFY2(!rest.contains(QRegularExpression("[A-Za-z]")), qPrintable(why));
    if (setup == "proc")
        return;
    struct stat after = {};
    QVERIFY(::lstat(t.constData(), &after) == 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    // System is included so fifos and device nodes are listed as well; no entry whose name
    // contains ".namesmith" may remain.
    QCOMPARE(QDir(d).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(".namesmith"), QStringList());
}

// A folder anyone may write, a file of another user that the saver may not
// write: the file is neither handed to the saver nor rewritten.
void TestSaveFile::othersFileInSharedFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    if (::geteuid() != 0)
        QSKIP("making another user's file needs root");
    QVERIFY(QDir(d).mkdir("shared"));
    QVERIFY(::chmod(QFile::encodeName(d + "shared").constData(), 0777) == 0);
    const QString path = d + "shared/" + name;
    writeFile(path, "old");
    // uid 12345 is not nobody, so under AsNobody the saver does not own the file, and 0644 gives
    // it no write permission, even though the 0777 folder would let it create and rename entries.
    const uid_t other = 12345;
    QVERIFY(::chown(QFile::encodeName(path).constData(), other, other) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    QString why;
    bool saved = true;
    {
        AsNobody nobody;
        saved = save(kind, path, &why);
    }
    QVERIFY(!saved);
    QVERIFY2(why.contains(QString::fromUtf8("所有者")), qPrintable(why));
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(statOf(path).st_uid, other);
    // A single entry shows the saver neither created a replacement file nor left a temporary one
    // in the shared folder.
    QCOMPARE(QDir(d + "shared").entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_savefile.moc"

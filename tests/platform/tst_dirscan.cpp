// The directory scan on a real tree: hidden entries, a directory named like a
// picture, a link loop, an unreadable directory, a name that is not UTF-8.
#include <QtTest>

#include "platform/dirscan.h"
#include "platform/fsnames.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// "照片.jpg" in GBK: not valid UTF-8.
const QByteArray kGbkName("\xd5\xd5\xc6\xac.jpg");

void touch(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    ::close(fd);
}

// Root reads every directory; for the unreadable one it has to give up that
// power for a while (this thread only).
class NoDacOverride
{
public:
    NoDacOverride()
    {
        if (::geteuid() != 0)
            return;
        if (::syscall(SYS_capget, &m_head, m_saved) != 0)
            return;
        __user_cap_data_struct d[2] = {m_saved[0], m_saved[1]};
        d[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = ::syscall(SYS_capset, &m_head, d) == 0;
    }
    ~NoDacOverride()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_head, m_saved);
    }

private:
    __user_cap_header_struct m_head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace

class TestDirScan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void scan_data();
    void scan();
    void nameBytesSurvive();
    void isDirectoryCheck();

private:
    QTemporaryDir m_tmp;
    QString m_root;  // with trailing "/"
};

void TestDirScan::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_root = m_tmp.path() + "/";
    const QByteArray r = encodeFileName(m_root);
    for (const char *d : {"x.jpg", ".hid", "sub", "sub/deep", "locked"})
        QVERIFY(::mkdir(r + d, 0755) == 0);
    for (const char *f : {"a.jpg", "B.JPG", ".hidden.jpg", "README", "name.", "x.txt",
                          "x.jpg/inner.jpg", ".hid/h.jpg", "sub/s.jpg", "sub/deep/d.jpg",
                          "locked/l.jpg"})
        touch(r + f);
    touch(r + kGbkName);
    QVERIFY(::symlink("..", r + "sub/loop") == 0);               // a loop back to the root
    QVERIFY(::symlink("../a.jpg", r + "sub/filelink.jpg") == 0);  // a link to a file
    QVERIFY(::mkfifo(r + "pipe.jpg", 0644) == 0);
    QVERIFY(::chmod(r + "locked", 0) == 0);
}

void TestDirScan::cleanupTestCase()
{
    ::chmod(encodeFileName(m_root + "locked"), 0755);
    // QTemporaryDir cannot see (so cannot remove) a name that is not UTF-8.
    ::unlink(encodeFileName(m_root) + kGbkName);
}

void TestDirScan::scan_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("subDirs");
    QTest::addColumn<QStringList>("expected");
    const QString gbk = decodeFileName(kGbkName);
    QTest::newRow("jpg, top only") << "*.jpg" << false
                                   << QStringList{".hidden.jpg", "a.jpg", "B.JPG", gbk};
    QTest::newRow("jpg, subdirectories")
        << "*.jpg" << true
        << QStringList{".hidden.jpg", "a.jpg", "B.JPG", gbk, "sub/deep/d.jpg", "sub/filelink.jpg",
                       "sub/s.jpg", "x.jpg/inner.jpg"};
    QTest::newRow("x.jpg like jpg") << "x.jpg" << false
                                    << QStringList{".hidden.jpg", "a.jpg", "B.JPG", gbk};
    QTest::newRow("all files") << "*.*" << false
                               << QStringList{".hidden.jpg", "a.jpg", "B.JPG", gbk, "name.",
                                              "README", "x.txt"};
    QTest::newRow("no extension") << "" << true << QStringList{"README"};
    QTest::newRow("upper mask") << "*.JPG" << true << QStringList{};
}

void TestDirScan::scan()
{
    QFETCH(QString, mask);
    QFETCH(bool, subDirs);
    QFETCH(QStringList, expected);
    QStringList got;
    {
        NoDacOverride asUser;
        got = collectFiles(m_root, mask, subDirs);
    }
    for (QString &p : expected)
        p.prepend(m_root);
    // The order is the collator's (tested with the rules); here: which files.
    QStringList sortedGot = got;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(sortedGot, expected);
    // The collator sorted them: case ignored, so a.jpg comes before B.JPG.
    if (got.contains(m_root + "a.jpg") && got.contains(m_root + "B.JPG"))
        QVERIFY(got.indexOf(m_root + "a.jpg") < got.indexOf(m_root + "B.JPG"));
}

void TestDirScan::nameBytesSurvive()
{
    // Given without trailing separator, the scan adds it.
    QString dir = m_root;
    dir.chop(1);
    const QStringList got = collectFiles(dir, "*.jpg", false);
    QByteArray found;
    for (const QString &p : got) {
        const QByteArray bytes = encodeFileName(p);
        if (bytes.endsWith(kGbkName))
            found = bytes;
    }
    QCOMPARE(found, encodeFileName(m_root) + kGbkName);
    struct stat st;
    QCOMPARE(::stat(found.constData(), &st), 0);
}

void TestDirScan::isDirectoryCheck()
{
    QVERIFY(isDirectory(m_root));
    QVERIFY(isDirectory(m_root + "sub/loop"));  // a link to a directory names one
    QVERIFY(!isDirectory(m_root + "a.jpg"));
    QVERIFY(!isDirectory(m_root + "missing"));
    QVERIFY(!isDirectory(QString()));
    QVERIFY(!isDirectory(m_root + QChar(0) + "x"));
}

QTEST_GUILESS_MAIN(TestDirScan)
#include "tst_dirscan.moc"

// Files reach the list from the command line and by drag and drop, through the
// same fill as the directory command; the program's options on a terminal.
#include "core/global.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/renamegrid.h"
#include "modal.h"
#include "platform/fsnames.h"

#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void touch(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    ::close(fd);
}

QStringList oldPaths(const RenameList &list)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.OldPath(r);
    return out;
}

// The text of the next hint box, which is closed with OK.
struct HintCatcher {
    QString text;
    QString title;
    void arm()
    {
        whenModal<QMessageBox>([this](QMessageBox *box) {
            text = box->text();
            title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
    }
};

} // namespace

class TestWaysIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void commandLinePaths();
    void dropFills();
    void dropOfForeignAddresses();
    void terminalOptions_data();
    void terminalOptions();

private:
    QTemporaryDir m_tmp;
    QString m_dir;      // holds b.JPG, a.txt, .hidden, the GBK name and sub/deep.jpg
    QString m_gbkPath;  // "照片.jpg" in GBK bytes
    QString m_single;   // a file outside m_dir
};

void TestWaysIn::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    const QByteArray root = QFile::encodeName(m_tmp.path());
    QVERIFY(::mkdir((root + "/照片").constData(), 0755) == 0);
    QVERIFY(::mkdir((root + "/照片/sub").constData(), 0755) == 0);
    for (const char *name : {"/照片/b.JPG", "/照片/a.txt", "/照片/.hidden", "/照片/sub/deep.jpg", "/x.seq"})
        touch(root + name);
    touch(root + "/照片/\xd5\xd5\xc6\xac.jpg");
    m_dir = decodeFileName(root + "/照片");
    m_gbkPath = decodeFileName(root + "/照片/\xd5\xd5\xc6\xac.jpg");
    m_single = decodeFileName(root + "/x.seq");
}

void TestWaysIn::cleanupTestCase()
{
    // Qt's directory listing skips the name that is not UTF-8: remove it by its bytes.
    ::unlink(encodeFileName(m_gbkPath).constData());
}

void TestWaysIn::commandLinePaths()
{
    TfrmMain w;
    w.show();
    w.list()->fillGrid({QStringLiteral("/old/row.jpg")});
    HintCatcher hint;
    hint.arm();
    const QString gone1 = m_tmp.path() + QStringLiteral("/没有这个目录");
    const QString gone2 = QStringLiteral("/no/such/file.jpg");
    w.openPaths({m_dir, gone1, m_single, gone2});
    // One box names every missing path; the others are still taken.
    QCOMPARE(hint.title, QStringLiteral("提示"));
    QVERIFY2(hint.text.contains(gone1) && hint.text.contains(gone2), qPrintable(hint.text));
    QStringList got = oldPaths(*w.list());
    QCOMPARE(got.size(), 5);  // four files of the folder, no subfolder, and the file
    QVERIFY(got.contains(m_gbkPath));
    QVERIFY(got.contains(m_dir + QStringLiteral("/.hidden")));
    QVERIFY(!got.contains(m_dir + QStringLiteral("/sub/deep.jpg")));
    QVERIFY(got.contains(m_single));
    QStringList sorted = got;  // in the directory scan's order
    sortPaths(sorted);
    QCOMPARE(got, sorted);
    QCOMPARE(w.list()->Cells(ColNumber, 5), QStringLiteral("5"));
    // A non-UTF-8 name keeps its bytes through the fill.
    QCOMPARE(encodeFileName(got.at(got.indexOf(m_gbkPath))),
             QFile::encodeName(m_tmp.path()) + "/照片/\xd5\xd5\xc6\xac.jpg");
}

void TestWaysIn::dropFills()
{
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.list()->fillGrid({QStringLiteral("/old/row.jpg")});
    auto *mime = new QMimeData;
    // A file manager sends a name that is not UTF-8 percent-encoded.
    mime->setUrls({QUrl::fromLocalFile(m_single),
                   QUrl(QStringLiteral("file://") + QString::fromLatin1(
                            QFile::encodeName(m_tmp.path()).toPercentEncoding("/") + "/%E7%85%A7%E7%89%87"))});
    QWidget *target = w.advGrid->viewport();
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE(w.list()->RowCount() - 1, 5);  // the old row is gone
    QVERIFY(oldPaths(*w.list()).contains(m_gbkPath));
    QVERIFY(oldPaths(*w.list()).contains(m_single));
    delete mime;
}

void TestWaysIn::dropOfForeignAddresses()
{
    TfrmMain w;
    w.show();
    w.list()->fillGrid({QStringLiteral("/old/row.jpg")});
    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("https://example.org/a.jpg")),
                  QUrl(QStringLiteral("sftp://host/home/b.jpg"))});
    HintCatcher hint;
    hint.arm();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.advGrid->viewport(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.advGrid->viewport(), &drop);
    QTRY_VERIFY(!hint.text.isEmpty());
    QCOMPARE(hint.title, QStringLiteral("提示"));
    QVERIFY(hint.text.contains(QStringLiteral("https://example.org/a.jpg")));
    QVERIFY(hint.text.contains(QStringLiteral("sftp://host/home/b.jpg")));
    // Nothing local was dropped: the list stays.
    QCOMPARE(oldPaths(*w.list()), QStringList{QStringLiteral("/old/row.jpg")});
}

void TestWaysIn::terminalOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stdoutHas");
    QTest::addColumn<QStringList>("stderrHas");
    QTest::newRow("help") << QStringList{"--help"} << 0 << QStringList{"用法：namesmith", "Usage: namesmith"}
                          << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << 0 << QStringList{"换名工坊", "namesmith", "2.5"}
                             << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "/tmp"} << 2 << QStringList{}
                                    << QStringList{"未知选项 --frobnicate", "unknown option --frobnicate"};
}

void TestWaysIn::terminalOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stdoutHas);
    QFETCH(QStringList, stderrHas);
    QProcess p;
    // No display is needed for these: the window is never made.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(NAMESMITH_EXE), args);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    for (const QString &s : stdoutHas)
        QVERIFY2(out.contains(s), qPrintable(out));
    for (const QString &s : stderrHas)
        QVERIFY2(err.contains(s), qPrintable(err));
    QCOMPARE(out.isEmpty(), stdoutHas.isEmpty());
    QCOMPARE(err.isEmpty(), stderrHas.isEmpty());
}

QTEST_MAIN(TestWaysIn)
#include "tst_waysin.moc"

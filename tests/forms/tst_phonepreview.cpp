// Phones' HEIC and AVIF photos in the main window's preview frame: drawn
// from the file, a declared size beyond the preview's memory refused before
// anything is decoded, a damaged file leaving the frame empty. Photos are
// encoded by libheif's heif-enc at test time.
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/renamegrid.h"
#include "platform/filepreview.h"
#include "stubdialogs.h"
#include "tracehues.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// How many pixels of each hue the picture holds, in its left and right halves.
struct Halves {
    QList<int> left = QList<int>(5, 0);
    QList<int> right = QList<int>(5, 0);
};

Halves hues(const QImage &img)
{
    Halves h;
    // A few columns either side of the middle may fall either way when scaled.
    const int mid = img.width() / 2;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (x < mid - 2 || x > mid + 2)
                ++(x < mid ? h.left : h.right)[hueOf(img.pixel(x, y))];
    return h;
}

bool encode(const QString &png, const QString &out)
{
    QProcess p;
    p.start(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"), out, png});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A copy of the file whose header declares a picture of w x h.
bool withDeclaredSize(const QString &from, const QString &to, quint32 w, quint32 h)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    // heif-enc writes a grid: the whole picture's size and its tiles' sizes.
    int found = 0;
    for (qsizetype at = bytes.indexOf("ispe"); at >= 0 && at + 16 <= bytes.size();
         at = bytes.indexOf("ispe", at + 1), ++found) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + 8 + i] = char(w >> (24 - 8 * i));
            bytes[at + 12 + i] = char(h >> (24 - 8 * i));
        }
    }
    if (found == 0)
        return false;
    QFile out(to);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

class TestPhonePreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void drawnFromTheFile_data();
    void drawnFromTheFile();
    void inTheMainWindow();

private:
    QString path(const char *name) const { return m_tmp.filePath(QLatin1String(name)); }
    QTemporaryDir m_tmp;
};

void TestPhonePreview::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty())
        QSKIP("heif-enc (libheif-examples) is not installed");
    // Red on the left, blue on the right: a picture drawn mirrored or not at all shows.
    QImage halves(64, 48, QImage::Format_RGB32);
    halves.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x)
            halves.setPixel(x, y, qRgb(255, 0, 0));
    QVERIFY(halves.save(path("halves.png")));
    QVERIFY(encode(path("halves.png"), path("IMG_0001.HEIC")));
    QVERIFY(encode(path("halves.png"), path("photo.avif")));
    QVERIFY(withDeclaredSize(path("IMG_0001.HEIC"), path("huge.heic"), 30000, 30000));
    QFile cut(path("cut.heic"));
    QFile whole(path("IMG_0001.HEIC"));
    QVERIFY(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() - 40));  // the coded picture cut short
}

void TestPhonePreview::drawnFromTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("refused");
    QTest::newRow("heic") << "IMG_0001.HEIC" << true << false;
    QTest::newRow("avif") << "photo.avif" << true << false;
    QTest::newRow("declared far beyond the budget") << "huge.heic" << false << true;
    QTest::newRow("cut short") << "cut.heic" << false << false;
}

void TestPhonePreview::drawnFromTheFile()
{
    QFETCH(QString, name);
    QFETCH(bool, drawn);
    QFETCH(bool, refused);
    const QString file = m_tmp.filePath(name);
    QCOMPARE(previewKindOf(file), PreviewKind::Picture);
    const QSize frame(129, 124);
    const FilePreview pv = drawFilePreview(file, frame);
    QCOMPARE(pv.refused, refused);
    QCOMPARE(!pv.surface.isNull(), drawn);
    if (refused)
        QVERIFY(previewDecodeCost(file, frame) > kPreviewDecodeBudget);
    if (!drawn)
        return;
    QCOMPARE(pv.pictureSize, QSize(64, 48));
    QCOMPARE(pv.surface.size(), frame);
    // 64 x 48 fitted into 129 x 124: 129 x 97 from row 14; red left, blue right.
    const Halves h = hues(pv.surface.copy(0, 14, 129, 97));
    QVERIFY2(h.left[Red] > 55 * 90 && h.right[Blue] > 55 * 90,
             qPrintable(QStringLiteral("red %1, blue %2").arg(h.left[Red]).arg(h.right[Blue])));
    QCOMPARE(h.left[Blue] + h.right[Red], 0);
    // White above and below the picture.
    QCOMPARE(pv.surface.pixel(64, 5), qRgb(255, 255, 255));
    QCOMPARE(pv.surface.pixel(64, 118), qRgb(255, 255, 255));
}

void TestPhonePreview::inTheMainWindow()
{
    StubDialogs dialogs;
    TfrmMain main;
    main.setDialogs(&dialogs);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.advGrid->setFocus();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    main.list()->fillGrid({path("halves.png"), path("huge.heic"), path("IMG_0001.HEIC"), path("photo.avif")});
    const qint64 before = statusKiB(reset ? "VmRSS:" : "VmHWM:");
    QVERIFY(before > 0);
    const auto down = [&] {
        QTest::keyClick(main.advGrid, Qt::Key_Down);
        QTRY_VERIFY(!main.previewPending());
        QVERIFY(main.ImgView->isVisible());
    };
    down();  // the huge one: nothing drawn, nothing decoded
    QVERIFY(main.ImgView->pixmap().isNull());
    down();
    const Halves heic = hues(main.ImgView->pixmap().toImage());
    QVERIFY(heic.left[Red] > 1000 && heic.right[Blue] > 1000);
    down();
    const Halves avif = hues(main.ImgView->pixmap().toImage());
    QVERIFY(avif.left[Red] > 1000 && avif.right[Blue] > 1000);
    const qint64 grown = statusKiB("VmHWM:") - before;
    QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown)));
}

QTEST_MAIN(TestPhonePreview)
#include "tst_phonepreview.moc"

// Phones' HEIC and AVIF photos in the main window's preview frame: drawn
// from the file, upright as the file turns them, a phone's full-size photo
// drawn within the preview's memory, a declared size beyond it refused with
// its reason before anything is decoded, a damaged file leaving the frame
// empty. Photos are encoded by libheif (heif-enc, or its encoder in process
// where the file must turn them) at test time.
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/renamegrid.h"
#include "heifwrite.h"
#include "platform/filepreview.h"
#include "stubdialogs.h"
#include "tracehues.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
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

bool encode(const QString &png, const QString &out, const QStringList &more = {})
{
    QProcess p;
    p.start(QStringLiteral("heif-enc"),
            more + QStringList{QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"), out, png});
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

bool exiftool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("exiftool"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Red, blue, green and black quarters: every turn and mirror of it differs.
QImage quarters()
{
    QImage img(64, 48, QImage::Format_RGB32);
    const QRgb hue[2][2] = {{qRgb(255, 0, 0), qRgb(0, 0, 255)}, {qRgb(0, 255, 0), qRgb(0, 0, 0)}};
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, hue[y / 24][x / 32]);
    return img;
}

// The hues at the middles of the picture's quarters, read by rows.
QList<Hue> quarterHues(const QImage &img, const QRect &r)
{
    QList<Hue> out;
    for (int qy : {1, 3})
        for (int qx : {1, 3})
            out << hueOf(img.pixel(r.x() + r.width() * qx / 4, r.y() + r.height() * qy / 4));
    return out;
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
    void budgetFollowsRealSize_data();
    void budgetFollowsRealSize();
    void upright_data();
    void upright();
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
    // A phone's photo of 20 megapixels (5600 x 3500), more than a full-size
    // RGB decode would fit in the preview's memory.
    QImage big(5600, 3500, QImage::Format_RGB32);
    big.fill(qRgb(0, 0, 255));
    for (int y = 0; y < big.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(big.scanLine(y)), 2800, qRgb(255, 0, 0));
    QVERIFY(big.save(path("big.png")));
    QVERIFY(writeTurnedHeic(quarters(), 6, path("turned6.heic")));
    QVERIFY(encode(path("big.png"), path("IMG_0002.HEIC"), {QStringLiteral("-p"), QStringLiteral("preset=ultrafast")}));
    for (const auto &[w, h] : {std::pair{8064u, 6048u}, std::pair{16384u, 12288u}})
        QVERIFY(withDeclaredSize(path("IMG_0001.HEIC"), path(qPrintable(QStringLiteral("declared%1.heic").arg(w))), w, h));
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
    QTest::newRow("20 megapixels") << "IMG_0002.HEIC" << true << false;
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
    QCOMPARE(pv.refusal.isEmpty(), !refused);
    if (!drawn)
        return;
    QCOMPARE(pv.pictureSize, name == QLatin1String("IMG_0002.HEIC") ? QSize(5600, 3500) : QSize(64, 48));
    QCOMPARE(pv.surface.size(), frame);
    if (pv.pictureSize != QSize(64, 48))
        return;
    // 64 x 48 fitted into 129 x 124: 129 x 97 from row 14; red left, blue right.
    const Halves h = hues(pv.surface.copy(0, 14, 129, 97));
    QVERIFY2(h.left[Red] > 55 * 90 && h.right[Blue] > 55 * 90,
             qPrintable(QStringLiteral("red %1, blue %2").arg(h.left[Red]).arg(h.right[Blue])));
    QCOMPARE(h.left[Blue] + h.right[Red], 0);
    // White above and below the picture.
    QCOMPARE(pv.surface.pixel(64, 5), qRgb(255, 255, 255));
    QCOMPARE(pv.surface.pixel(64, 118), qRgb(255, 255, 255));
}

void TestPhonePreview::budgetFollowsRealSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("told");
    QTest::newRow("48 megapixels, as phones write") << "declared8064.heic" << false << QString();
    QTest::newRow("200 megapixels") << "declared16384.heic" << true << "16384×12288";
    QTest::newRow("900 megapixels") << "huge.heic" << true << "30000×30000";
}

void TestPhonePreview::budgetFollowsRealSize()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    QFETCH(QString, told);
    // Only the headers are read for the plan: these files declare the size
    // but hold a small picture, so the 48-megapixel one fails in the decoder.
    const QSize frame(129, 124);
    const qint64 cost = previewDecodeCost(m_tmp.filePath(name), frame);
    QVERIFY(cost > 0);
    QCOMPARE(cost > kPreviewDecodeBudget, refused);
    const FilePreview pv = drawFilePreview(m_tmp.filePath(name), frame);
    QCOMPARE(pv.refused, refused);
    QVERIFY2(pv.refusal.contains(told) && pv.refusal.contains(QStringLiteral("图片太大")) == refused,
             qPrintable(pv.refusal));
}

void TestPhonePreview::upright_data()
{
    QTest::addColumn<int>("orientation");
    const char *names[] = {"as stored", "mirrored", "half turn", "flipped", "transposed", "quarter turn clockwise",
                           "transverse", "quarter turn anticlockwise"};
    for (int o = 1; o <= 8; ++o)
        QTest::newRow(names[o - 1]) << o;
}

void TestPhonePreview::upright()
{
    QFETCH(int, orientation);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        QSKIP("exiftool (libimage-exiftool-perl) is not installed");
    const QString heic = path(qPrintable(QStringLiteral("turned%1.heic").arg(orientation)));
    QVERIFY(writeTurnedHeic(quarters(), orientation, heic));
    // The truth: the same pixels as a JPEG with that EXIF orientation, turned
    // by Qt's own reader.
    const QString jpeg = path(qPrintable(QStringLiteral("turned%1.jpg").arg(orientation)));
    QVERIFY(quarters().save(jpeg, "JPEG", 95));
    QVERIFY(exiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                      QStringLiteral("-Orientation#=%1").arg(orientation), jpeg}));
    QImageReader reader(jpeg);
    reader.setAutoTransform(true);
    const QImage truth = reader.read();
    QVERIFY(!truth.isNull());

    const QSize frame(129, 124);
    const FilePreview pv = drawFilePreview(heic, frame);
    QCOMPARE(pv.pictureSize, truth.size());
    const QSize fit = truth.size().scaled(frame, Qt::KeepAspectRatio);
    const QRect shown(QPoint((frame.width() - fit.width()) / 2, (frame.height() - fit.height()) / 2), fit);
    QCOMPARE(quarterHues(pv.surface, shown), quarterHues(truth, truth.rect()));
    // Nothing of it outside the fitted rectangle.
    if (shown.left() > 2)
        QCOMPARE(pv.surface.pixel(1, frame.height() / 2), qRgb(255, 255, 255));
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
    main.list()->fillGrid({path("halves.png"), path("huge.heic"), path("IMG_0001.HEIC"), path("photo.avif"),
                           path("turned6.heic")});
    const qint64 before = statusKiB(reset ? "VmRSS:" : "VmHWM:");
    QVERIFY(before > 0);
    const auto down = [&] {
        QTest::keyClick(main.advGrid, Qt::Key_Down);
        QTRY_VERIFY(!main.previewPending());
        QVERIFY(main.ImgView->isVisible());
    };
    down();  // the huge one: nothing drawn, nothing decoded, and the frame says why
    QVERIFY(main.ImgView->pixmap().isNull());
    QVERIFY2(main.ImgView->text().contains(QStringLiteral("图片太大")), qPrintable(main.ImgView->text()));
    const QImage told = main.ImgView->grab().toImage();
    int ink = 0;
    for (int y = 0; y < told.height(); ++y)
        for (int x = 0; x < told.width(); ++x)
            ink += qGray(told.pixel(x, y)) < 100;
    QVERIFY2(ink > 50, "the reason is not painted in the frame");
    down();
    const Halves heic = hues(main.ImgView->pixmap().toImage());
    QVERIFY(heic.left[Red] > 1000 && heic.right[Blue] > 1000);
    down();
    const Halves avif = hues(main.ImgView->pixmap().toImage());
    QVERIFY(avif.left[Red] > 1000 && avif.right[Blue] > 1000);
    const qint64 grown = statusKiB("VmHWM:") - before;
    // A phone's portrait photo, coded lying down: painted upright, red over
    // green on its right, blue over black on its left.
    down();
    const QImage turned = main.ImgView->grab().toImage();
    const QSize frame = main.ImgView->size();
    const QSize fit = QSize(48, 64).scaled(frame, Qt::KeepAspectRatio);
    const QRect shown(QPoint((frame.width() - fit.width()) / 2, (frame.height() - fit.height()) / 2), fit);
    QCOMPARE(quarterHues(turned, shown), (QList<Hue>{Green, Red, Black, Blue}));
    QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown)));
}

QTEST_MAIN(TestPhonePreview)
#include "tst_phonepreview.moc"

#include "platform/fsnames.h"
#include "platform/fsroots.h"
#include "platform/picturedraw.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QSize kMainFrame(129, 124);

// A GIF of the given palette indices (two to four colours), written by hand
// because Qt reads GIF but does not write it. The LZW stream is sent a clear
// code after every two pixels, so its codes stay three bits wide.
QByteArray makeGif(int w, int h, const QList<QRgb> &palette, const QList<int> &pixels)
{
    QByteArray g("GIF89a");
    const auto u16 = [&g](int v) { g.append(char(v & 0xff)).append(char(v >> 8)); };
    u16(w);
    u16(h);
    g.append(char(0x91)).append('\0').append('\0');  // 4-entry global colour table
    for (int i = 0; i < 4; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        g.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    g.append(',');
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    g.append('\0').append(char(2));  // no local table; minimum code size 2
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    const auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            data.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    };
    put(4);
    for (int i = 0; i < pixels.size(); ++i) {
        if (i > 0 && i % 2 == 0)
            put(4);
        put(pixels[i]);
    }
    put(5);
    if (bits > 0)
        data.append(char(acc & 0xff));
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        g.append(char(block.size())).append(block);
    }
    g.append('\0').append(';');
    return g;
}

// Whether the process still holds a descriptor on the file.
bool isOpenInProcess(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == target)
            return true;
    }
    return false;
}

bool near(QRgb a, QRgb b, int tol = 24)
{
    return qAbs(qRed(a) - qRed(b)) <= tol && qAbs(qGreen(a) - qGreen(b)) <= tol
           && qAbs(qBlue(a) - qBlue(b)) <= tol;
}

const QRgb kWhite = qRgb(255, 255, 255);

// What the preview must show: the picture decoded in full by an independent
// read (no size limit, no scaled decode), drawn into the fitted rectangle.
QImage fullDecodeDrawn(const QString &file, const QSize &frame, const QRect &fit)
{
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    QImageReader reader(file);
    const QImage picture = reader.read();
    QImageReader::setAllocationLimit(limit);
    QImage out(frame, QImage::Format_RGB32);
    out.fill(kWhite);
    if (picture.isNull())
        return QImage();
    QPainter p(&out);
    p.drawImage(fit, picture);
    return out;
}

} // namespace

class TestPictureDraw : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void drawsFitted_data();
    void drawsFitted();
    void notDecodable_data();
    void notDecodable();
    void largeJpegKeepsFullSize();
    void palettePng_data();
    void palettePng();
    void largeNonJpeg_data();
    void largeNonJpeg();
    void nonUtf8Name();
    void hostile_data();
    void hostile();
    void cancelledDecodeStops();
    void progressiveJpegWithinBudget();
    void roots();

private:
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
};

void TestPictureDraw::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // 64 x 32: opaque red at both ends, a fully transparent band between.
    QImage png(64, 32, QImage::Format_ARGB32);
    png.fill(Qt::red);
    for (int y = 0; y < 32; ++y) {
        for (int x = 16; x < 48; ++x)
            png.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    QVERIFY(png.save(path("band.png"), "PNG"));
    QImage jpg(640, 480, QImage::Format_RGB32);
    jpg.fill(qRgb(0, 0, 255));
    QVERIFY(jpg.save(path("blue.jpg"), "JPEG", 95));
    {
        QFile held(path("blue.jpg"));  // the open-file check sees an open file
        QVERIFY(held.open(QIODevice::ReadOnly));
        QVERIFY(isOpenInProcess(held.fileName()));
    }
    QImage thin(1, 100, QImage::Format_RGB32);
    thin.fill(qRgb(0, 160, 0));
    QVERIFY(thin.save(path("thin.png"), "PNG"));
    // 4 x 2 GIF: top row red, bottom row green.
    QFile gif(path("rows.gif"));
    QVERIFY(gif.open(QIODevice::WriteOnly));
    gif.write(makeGif(4, 2, {qRgb(255, 0, 0), qRgb(0, 255, 0)}, {0, 0, 0, 0, 1, 1, 1, 1}));
    gif.close();
    QFile bad(path("bad.jpg"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("this is not a picture at all");
    bad.close();
    // A truncated JPEG: the header promises a picture the data does not hold.
    QFile full(path("blue.jpg"));
    QVERIFY(full.open(QIODevice::ReadOnly));
    QFile cut(path("cut.jpg"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(full.read(200));
    cut.close();
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe.png")).constData(), 0600), 0);
}

void TestPictureDraw::drawsFitted_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QRect>("drawn");   // where the picture lands on the surface
    QTest::addColumn<QPoint>("inside"); // a point inside it and its colour
    QTest::addColumn<QRgb>("colour");

    // 64x32 -> scale 129/64: 129 x 64.5 -> 64 (half to even), Y 30.
    QTest::newRow("png with transparency") << "band.png" << QSize(64, 32) << QRect(0, 30, 129, 64)
                                           << QPoint(20, 60) << QRgb(qRgb(255, 0, 0));
    QTest::newRow("jpeg 640x480") << "blue.jpg" << QSize(640, 480) << QRect(0, 14, 129, 97)
                                  << QPoint(64, 60) << QRgb(qRgb(0, 0, 255));
    QTest::newRow("1 pixel wide") << "thin.png" << QSize(1, 100) << QRect(64, 0, 1, 124)
                                  << QPoint(64, 60) << QRgb(qRgb(0, 160, 0));
    // 4x2 -> scale 129/4: 129 x 64.5 -> 64, Y 30; top half red.
    QTest::newRow("gif") << "rows.gif" << QSize(4, 2) << QRect(0, 30, 129, 64)
                         << QPoint(64, 40) << QRgb(qRgb(255, 0, 0));
}

void TestPictureDraw::drawsFitted()
{
    QFETCH(QString, file);
    QFETCH(QSize, pictureSize);
    QFETCH(QRect, drawn);
    QFETCH(QPoint, inside);
    QFETCH(QRgb, colour);
    const QString p = m_dir.filePath(file);
    const PicturePreview pv = drawPicturePreview(p, kMainFrame);
    QCOMPARE(pv.pictureSize, pictureSize);
    QCOMPARE(pv.surface.size(), kMainFrame);
    QVERIFY2(near(pv.surface.pixel(inside), colour), qPrintable(QString::number(pv.surface.pixel(inside), 16)));
    // Edges of the drawn rectangle: its outermost pixels are drawn, the ones
    // just outside are the white surface.
    const QPoint mid = drawn.center();
    QVERIFY(!near(pv.surface.pixel(drawn.left(), mid.y()), kWhite));
    QVERIFY(!near(pv.surface.pixel(drawn.right(), mid.y()), kWhite));
    QVERIFY(!near(pv.surface.pixel(inside.x(), drawn.bottom()), kWhite));
    if (drawn.left() > 0)
        QCOMPARE(pv.surface.pixel(drawn.left() - 1, mid.y()), kWhite);
    if (drawn.right() < kMainFrame.width() - 1)
        QCOMPARE(pv.surface.pixel(drawn.right() + 1, mid.y()), kWhite);
    if (drawn.top() > 0) {
        QVERIFY(!near(pv.surface.pixel(inside.x(), drawn.top()), kWhite));
        QCOMPARE(pv.surface.pixel(inside.x(), drawn.top() - 1), kWhite);
    }
    if (drawn.bottom() < kMainFrame.height() - 1)
        QCOMPARE(pv.surface.pixel(inside.x(), drawn.bottom() + 1), kWhite);
    if (file == QLatin1String("band.png"))  // the transparent band shows white
        QCOMPARE(pv.surface.pixel(64, 60), kWhite);
    if (file == QLatin1String("rows.gif"))
        QVERIFY(near(pv.surface.pixel(64, 80), qRgb(0, 255, 0)));
    QVERIFY(!isOpenInProcess(p));
}

void TestPictureDraw::notDecodable_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("corrupt") << "bad.jpg";
    QTest::newRow("truncated") << "cut.jpg";
    QTest::newRow("missing") << "gone.png";
    QTest::newRow("directory") << "folder.png";
    QTest::newRow("fifo, not waited on") << "pipe.png";
}

void TestPictureDraw::notDecodable()
{
    QFETCH(QString, file);
    const QString p = m_dir.filePath(file);
    const PicturePreview pv = drawPicturePreview(p, kMainFrame);
    QCOMPARE(pv.pictureSize, QSize(0, 0));
    QVERIFY(pv.surface.isNull());
    QVERIFY(!isOpenInProcess(p));
}

void TestPictureDraw::largeJpegKeepsFullSize()
{
    // Decoded at a fraction of its size, fitted from its full size.
    QImage big(3000, 1000, QImage::Format_RGB32);
    big.fill(qRgb(200, 40, 40));
    const QString p = path("wide.jpg");
    QVERIFY(big.save(p, "JPEG", 90));
    const PicturePreview pv = drawPicturePreview(p, kMainFrame);
    QCOMPARE(pv.pictureSize, QSize(3000, 1000));
    // 129 x 43, Y = 40.5 -> 40
    QVERIFY(near(pv.surface.pixel(0, 40), qRgb(200, 40, 40)));
    QVERIFY(near(pv.surface.pixel(128, 82), qRgb(200, 40, 40)));
    QCOMPARE(pv.surface.pixel(64, 39), kWhite);
    QCOMPARE(pv.surface.pixel(64, 83), kWhite);
}

void TestPictureDraw::palettePng_data()
{
    // Indexed PNGs as ImageMagick writes few-colour pictures (tests/data,
    // make_palette_png.py): where the picture lands, and the colour of a point.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QRect>("fit");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("solid red 640x480, 1 bit")
        << "palette_red_640x480.png" << QRect(0, 14, 129, 97) << QPoint(64, 60) << QRgb(qRgb(255, 0, 0));
    QTest::newRow("solid blue 480x640, 1 bit")
        << "palette_blue_480x640.png" << QRect(18, 0, 93, 124) << QPoint(64, 60) << QRgb(qRgb(0, 0, 255));
    // 1000x500 -> 129 x 64.5 -> 64 at Y 30; the right half green.
    QTest::newRow("red and green, 1 bit")
        << "palette_redgreen_1bit.png" << QRect(0, 30, 129, 64) << QPoint(100, 60) << QRgb(qRgb(0, 255, 0));
    // 400x300 -> 129 x 96.75 -> 97 at Y 14 (13.5); the third band blue.
    QTest::newRow("bands, 4 bit")
        << "palette_bands_4bit.png" << QRect(0, 14, 129, 97) << QPoint(64, 70) << QRgb(qRgb(0, 0, 255));
    // 300x300 -> 124 x 124 at X 2 (2.5); the transparent middle band stays white.
    QTest::newRow("transparent band, 8 bit")
        << "palette_band_8bit.png" << QRect(2, 0, 124, 124) << QPoint(64, 60) << kWhite;
}

void TestPictureDraw::palettePng()
{
    QFETCH(QString, file);
    QFETCH(QRect, fit);
    QFETCH(QPoint, point);
    QFETCH(QRgb, colour);
    const QString p = QStringLiteral(TEST_DATA_DIR "/") + file;
    const PicturePreview pv = drawPicturePreview(p, kMainFrame);
    QImage reader(p);
    QCOMPARE(pv.pictureSize, reader.size());
    QCOMPARE(pv.surface.pixel(point), colour);
    const QImage expected = fullDecodeDrawn(p, kMainFrame, fit);
    QVERIFY(!expected.isNull());
    QCOMPARE(pv.surface.convertToFormat(QImage::Format_RGB32), expected);
}

void TestPictureDraw::largeNonJpeg_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("fit");
    // 192 MB and 144 MB decoded: over Qt's default limit of 128 MB.
    QTest::newRow("png 8000x6000") << "huge.png" << QByteArray("png") << QSize(8000, 6000)
                                   << QRect(0, 14, 129, 97);
    QTest::newRow("tiff 6000x6000") << "huge.tif" << QByteArray("tiff") << QSize(6000, 6000)
                                    << QRect(2, 0, 124, 124);
}

void TestPictureDraw::largeNonJpeg()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(QRect, fit);
    const QString p = m_dir.filePath(file);
    {
        QImage big(size, QImage::Format_RGB888);
        big.fill(qRgb(30, 140, 60));
        QImageWriter writer(p, format);
        writer.setCompression(1);  // LZW for TIFF, fast deflate for PNG
        QVERIFY2(writer.write(big), qPrintable(writer.errorString()));
    }
    const PicturePreview pv = drawPicturePreview(p, kMainFrame);
    QCOMPARE(pv.pictureSize, size);
    QVERIFY(near(pv.surface.pixel(fit.center()), qRgb(30, 140, 60), 0));
    QVERIFY(near(pv.surface.pixel(fit.topLeft()), qRgb(30, 140, 60), 0));
    QVERIFY(near(pv.surface.pixel(fit.bottomRight()), qRgb(30, 140, 60), 0));
    if (fit.top() > 0)
        QCOMPARE(pv.surface.pixel(fit.center().x(), fit.top() - 1), kWhite);
    if (fit.left() > 0)
        QCOMPARE(pv.surface.pixel(fit.left() - 1, fit.center().y()), kWhite);
    QFile::remove(p);
}

void TestPictureDraw::hostile_data()
{
    // Tiny files declaring huge pictures (tests/data/make_hostile_pictures.py).
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<qint64>("cost");
    // Every coefficient of 30000 x 30000 in 4:2:0 (2.7 GB), and the eighth.
    QTest::newRow("progressive jpeg 30000x30000") << "progressive_30000.jpg" << true
                                                  << qint64(2756250000LL);
    // Decoded at an eighth: 3750 x 3750 x 4 bytes, within the budget.
    QTest::newRow("baseline jpeg 30000x30000") << "baseline_30000.jpg" << false << qint64(56250000);
    QTest::newRow("rle bmp 16384x16384") << "rle_16384.bmp" << true << qint64(16384) * 16384 * 4;
    QTest::newRow("png 30000x30000") << "png_30000.png" << true << qint64(30000) * 30000 * 4;
}

void TestPictureDraw::hostile()
{
    QFETCH(QString, file);
    QFETCH(bool, refused);
    QFETCH(qint64, cost);
    const QString p = QStringLiteral(TEST_DATA_DIR "/hostile_pictures/") + file;
    const qint64 declared = previewDecodeCost(p, kMainFrame);
    QVERIFY2(qAbs(declared - cost) <= cost / 50, qPrintable(QString::number(declared)));
    const PicturePreview pv = drawPicturePreview(p, kMainFrame);
    QCOMPARE(pv.refused, refused);
    if (refused) {
        QVERIFY(pv.surface.isNull());
        QCOMPARE(pv.pictureSize, QSize(0, 0));
    } else if (!pv.surface.isNull()) {
        QCOMPARE(pv.pictureSize, QSize(30000, 30000));
    }
    QVERIFY(!isOpenInProcess(p));
}

void TestPictureDraw::cancelledDecodeStops()
{
    // A decode no longer wanted stops at its next read and draws nothing.
    const QString p = path("blue.jpg");
    int asked = 0;
    const PicturePreview pv = drawPicturePreview(p, kMainFrame, [&asked] { return ++asked > 1; });
    QVERIFY(asked > 1);
    QVERIFY(pv.surface.isNull());
    QVERIFY(!isOpenInProcess(p));
    const PicturePreview again = drawPicturePreview(p, kMainFrame, [] { return false; });
    QVERIFY(!again.surface.isNull());
}

void TestPictureDraw::progressiveJpegWithinBudget()
{
    // An ordinary progressive photo is drawn; its whole coefficients are counted.
    QImage img(2000, 1500, QImage::Format_RGB32);
    img.fill(qRgb(20, 160, 40));
    const QString p = path("progressive.jpg");
    QImageWriter writer(p, "jpeg");
    writer.setProgressiveScanWrite(true);
    QVERIFY(writer.write(img));
    const qint64 cost = previewDecodeCost(p, kMainFrame);
    QVERIFY2(cost > qint64(2000) * 1500 * 2 && cost < kPreviewDecodeBudget, qPrintable(QString::number(cost)));
    const PicturePreview pv = drawPicturePreview(p, kMainFrame);
    QVERIFY(!pv.refused);
    QCOMPARE(pv.pictureSize, QSize(2000, 1500));
    QVERIFY(near(pv.surface.pixel(64, 60), qRgb(20, 160, 40)));
    // The same picture written baseline needs only the eighth it is decoded at.
    QVERIFY(img.save(path("baseline.jpg"), "JPEG"));
    QCOMPARE(previewDecodeCost(path("baseline.jpg"), kMainFrame), qint64(250) * 188 * 4);
}

void TestPictureDraw::nonUtf8Name()
{
    // "测试" in GBK, not valid UTF-8.
    const QByteArray name = QFile::encodeName(m_dir.path()) + "/\xb2\xe2\xca\xd4.png";
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QFile out;
    QVERIFY(out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    QVERIFY(img.save(&out, "PNG"));
    out.close();
    const PicturePreview pv = drawPicturePreview(decodeFileName(name), kMainFrame);
    QCOMPARE(pv.pictureSize, QSize(10, 10));
    QVERIFY(near(pv.surface.pixel(64, 60), qRgb(255, 0, 0)));
    // QDir cannot see this name to clean it up.
    QCOMPARE(::unlink(name.constData()), 0);
}

void TestPictureDraw::roots()
{
    const QList<FileSystemRoot> roots = fileSystemRoots();
    QVERIFY(roots.size() >= 2);
    QCOMPARE(roots.at(0).path, QStringLiteral("/"));
    QCOMPARE(roots.at(1).path, QDir::cleanPath(QDir::homePath()));
    for (const FileSystemRoot &r : roots) {
        QVERIFY2(!r.path.startsWith(QLatin1String("/proc")) && !r.path.startsWith(QLatin1String("/sys"))
                     && !r.path.startsWith(QLatin1String("/dev")),
                 qPrintable(r.path));
        QVERIFY(r.path == QLatin1String("/") || !r.path.endsWith(QLatin1Char('/')));
    }

    const QList<FileSystemRoot> some{{"/", "/"}, {"/home/u", "u"}, {"/home/u/usb", "usb"}, {"/media/d", "d"}};
    QCOMPARE(rootIndexOf(some, "/etc"), 0);
    QCOMPARE(rootIndexOf(some, "/"), 0);
    QCOMPARE(rootIndexOf(some, "/home/u"), 1);
    QCOMPARE(rootIndexOf(some, "/home/u/pics"), 1);
    QCOMPARE(rootIndexOf(some, "/home/u/usb/a"), 2);
    QCOMPARE(rootIndexOf(some, "/home/user2"), 0);  // a prefix of the text is not a parent
    QCOMPARE(rootIndexOf(some, "/media/d"), 3);
}

QTEST_MAIN(TestPictureDraw)
#include "tst_picturedraw.moc"

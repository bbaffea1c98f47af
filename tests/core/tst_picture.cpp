/*
 * Checks two picture helpers. IsPictureFile decides from the final extension alone, ignoring case,
 * whether a path names one of twelve picture types. FitRect resizes a picture rectangle and places
 * it inside a frame: it scales by the smaller of the two ratios, or by the larger when cover is
 * set, centres the result, and writes X and Y relative to the frame's own corner. In the cases
 * shown, halves in sizes and offsets go to the even neighbour, and a picture of zero width is left
 * as it was.
 */
#include "core/picture.h"

#include <QTest>

class TestPicture : public QObject
{
    Q_OBJECT
private slots:
    void isPictureFile_data();
    void isPictureFile();
    void fitRect_data();
    void fitRect();
    void fitRectLeavesEmptyPicture();
};

void TestPicture::isPictureFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("picture");
    // The twelve accepted extensions; each row is named after its extension.
    const char *const yes[] = {".bmp", ".jpg", ".jpeg", ".ico", ".emf", ".wmf",
                               ".png", ".tif", ".tiff", ".dib", ".rle", ".gif"};
    for (const char *e : yes)
        QTest::newRow(e) << QStringLiteral("/照片/a") + QLatin1String(e) << true;
    QTest::newRow("mixed case .Jpg") << QStringLiteral("/p/IMG_1.Jpg") << true;
    QTest::newRow("upper .TIFF") << QStringLiteral("/p/scan.TIFF") << true;
    // Only the extension matters, so a name that is nothing but ".gif" still passes.
    QTest::newRow("name is only the extension") << QStringLiteral("/p/.gif") << true;
    QTest::newRow(".txt") << QStringLiteral("/p/a.txt") << false;
    QTest::newRow("no extension") << QStringLiteral("/p/jpg") << false;
    QTest::newRow("empty path") << QString() << false;
    // Only the last extension counts, and a dot inside a directory name is no extension.
    QTest::newRow("picture then other") << QStringLiteral("/p/a.jpg.txt") << false;
    QTest::newRow("dot only in directory") << QStringLiteral("/p.jpg/readme") << false;
    QTest::newRow("near miss .jpe") << QStringLiteral("/p/a.jpe") << false;
    QTest::newRow("not in the twelve .webp") << QStringLiteral("/p/a.webp") << false;
    // Nothing is trimmed, so the trailing space makes the extension fail.
    QTest::newRow("trailing space") << QStringLiteral("/p/a.jpg ") << false;
}

void TestPicture::isPictureFile()
{
    QFETCH(QString, path);
    QFETCH(bool, picture);
    QCOMPARE(IsPictureFile(path), picture);
}

void TestPicture::fitRect_data()
{
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("fh");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<QList<int>>("expected");  // X, Y, Width, Height

    // Main frame 129 x 124.
    QTest::newRow("main 640x480") << 129 << 124 << 640 << 480 << false << QList<int>{0, 14, 129, 97};
    // Ratio 124/640 = 0.19375 gives width 93, and X = (129 − 93) / 2 = 18.
    QTest::newRow("main 480x640") << 129 << 124 << 480 << 640 << false << QList<int>{18, 0, 93, 124};
    // Ratio 124/16 = 7.75 gives 124 by 124, and X = (129 − 124) / 2 = 2.5 goes to 2.
    QTest::newRow("main 16x16 enlarged, 2.5 to 2") << 129 << 124 << 16 << 16 << false << QList<int>{2, 0, 124, 124};
    QTest::newRow("main 1 pixel wide") << 129 << 124 << 1 << 100 << false << QList<int>{64, 0, 1, 124};
    // Picker frame 121 x 120.
    QTest::newRow("picker 16x16, 0.5 to 0") << 121 << 120 << 16 << 16 << false << QList<int>{0, 0, 120, 120};
    // Ratio 120/640 = 0.1875 gives width 90, and X = (121 − 90) / 2 = 15.5 goes to 16.
    QTest::newRow("picker 480x640, 15.5 to 16") << 121 << 120 << 480 << 640 << false << QList<int>{16, 0, 90, 120};
    // Sizes on a half: 2.5 goes down, 3.5 goes up.
    QTest::newRow("height 2.5 to 2") << 5 << 100 << 2 << 1 << false << QList<int>{0, 49, 5, 2};
    QTest::newRow("height 3.5 to 4") << 7 << 100 << 2 << 1 << false << QList<int>{0, 48, 7, 4};
    QTest::newRow("equal scales") << 100 << 50 << 200 << 100 << false << QList<int>{0, 0, 100, 50};
    // Cover: the larger scale, the picture overhangs the frame.
    QTest::newRow("cover 640x480") << 129 << 124 << 640 << 480 << true << QList<int>{-18, 0, 165, 124};
    // Ratio 121/16 = 7.5625 gives 121 by 121, and Y = (120 − 121) / 2 = −0.5 goes to 0.
    QTest::newRow("cover 16x16") << 121 << 120 << 16 << 16 << true << QList<int>{0, 0, 121, 121};
}

void TestPicture::fitRect()
{
    QFETCH(int, fw);
    QFETCH(int, fh);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(bool, cover);
    QFETCH(QList<int>, expected);
    // The frame's place and the picture's old place play no part.
    const Rectangle frame{300, 400, fw, fh};
    Rectangle pic{7, 9, w, h};
    FitRect(frame, pic, cover);
    QCOMPARE((QList<int>{pic.X, pic.Y, pic.Width, pic.Height}), expected);
}

void TestPicture::fitRectLeavesEmptyPicture()
{
    // With zero width there is nothing to scale, and all four fields must survive unchanged.
    Rectangle pic{1, 2, 0, 5};
    FitRect(Rectangle{0, 0, 129, 124}, pic, false);
    QCOMPARE((QList<int>{pic.X, pic.Y, pic.Width, pic.Height}), (QList<int>{1, 2, 0, 5}));
}

QTEST_GUILESS_MAIN(TestPicture)
#include "tst_picture.moc"

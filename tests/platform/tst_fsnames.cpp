/*
 * Checks that a file name given as raw bytes comes back byte for byte after decodeFileName then
 * encodeFileName, and that names in valid UTF-8 decode to their expected text. Rows of bytes that
 * are not valid UTF-8 carry an empty expected text, so for them only the byte round trip is
 * checked.
 */
#include "platform/fsnames.h"

#include <QTest>

class TestFsNames : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
};

void TestFsNames::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");  // what the name shows as, where it is text
    QTest::newRow("ascii") << QByteArray("IMG_0001.jpg") << QStringLiteral("IMG_0001.jpg");
    QTest::newRow("utf8 chinese") << QStringLiteral("照片.jpg").toUtf8() << QStringLiteral("照片.jpg");
    QTest::newRow("4-byte") << QStringLiteral("𠀀.txt").toUtf8() << QStringLiteral("𠀀.txt");
    // GBK "照片" is not UTF-8: its bytes must come back unchanged.
    QTest::newRow("gbk") << QByteArray("\xd5\xd5\xc6\xac.jpg") << QString();
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b") << QString();
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QString();
    QTest::newRow("truncated sequence") << QByteArray("x\xe7\x85") << QString();
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QString();
    // All 128 bytes from 0x80 to 0xFF in ascending order, as one name.
    QTest::newRow("every high byte") << [] {
        QByteArray b;
        for (int i = 0x80; i < 0x100; ++i)
            b.append(char(i));
        return b;
    }() << QString();
}

void TestFsNames::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString decoded = decodeFileName(bytes);
    // An empty expected text skips this check, so no row can expect a name to decode to nothing.
    if (!text.isEmpty())
        QCOMPARE(decoded, text);
    QCOMPARE(encodeFileName(decoded), bytes);
}

QTEST_GUILESS_MAIN(TestFsNames)
#include "tst_fsnames.moc"

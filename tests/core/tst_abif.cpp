#include "core/abif.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

// The fixtures come from tests/data/make_abif.py, which checks each of them
// with Biopython's ABIF reader when it writes them.
class TestAbif : public QObject
{
    Q_OBJECT
private slots:
    void readsTags();
    void readsChannels();
    void fallsBackToRunEnd();
    void missingTags();
    void damagedFiles_data();
    void damagedFiles();
    void everyCutIsSafe();
    void claimsBeyondTheFile();
    void notAbif();
};

static QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(TEST_DATA_DIR "/trace/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", name);
    return f.readAll();
}

void TestAbif::readsTags()
{
    const auto t = readAbifTrace(fixture("sample.ab1"));
    QVERIFY(t);
    QCOMPARE(t->sampleName, std::optional<QString>(QStringLiteral("1120_样品甲")));
    QCOMPARE(t->well, std::optional<QString>(QStringLiteral("A01")));  // four bytes: inline
    QCOMPARE(t->instrument, std::optional<QString>(QStringLiteral("3730xl-17")));
    QCOMPARE(t->runDate, std::optional<QDate>(QDate(2024, 6, 15)));
    QCOMPARE(t->runTime, std::optional<QTime>(QTime(9, 41, 7)));
}

void TestAbif::readsChannels()
{
    const auto t = readAbifTrace(fixture("sample.ab1"));
    QVERIFY(t);
    QCOMPARE(t->baseOrder, QByteArray("GATC"));
    QCOMPARE(t->bases, QByteArray("ACGTTGCAAGCTAGCTTACGGATCCA"));
    QCOMPARE(t->peaks.size(), 26);
    QCOMPARE(t->peaks.first(), qint16(6));
    QCOMPARE(t->peaks.at(1), qint16(18));
    const qsizetype n = 12 * 27;
    for (int i = 0; i < 4; ++i)
        QCOMPARE(t->channels[size_t(i)].size(), n);
    // Each called base peaks in its own channel at its peak position.
    for (qsizetype i = 0; i < t->bases.size(); ++i) {
        const char b = t->bases.at(i);
        const QList<qint16> *ch = t->channelOf(b);
        QVERIFY(ch);
        QCOMPARE(ch->at(t->peaks.at(i)), qint16(900));
        for (char other : {'A', 'C', 'G', 'T'})
            if (other != b)
                QVERIFY(t->channelOf(other)->at(t->peaks.at(i)) < 100);
    }
}

void TestAbif::fallsBackToRunEnd()
{
    const auto t = readAbifTrace(fixture("enddate.ab1"));
    QVERIFY(t);
    QCOMPARE(t->sampleName, std::optional<QString>(QStringLiteral("B7")));  // three bytes: inline
    QCOMPARE(t->runDate, std::optional<QDate>(QDate(2023, 12, 31)));
    QCOMPARE(t->runTime, std::optional<QTime>(QTime(7, 5, 0)));
    QVERIFY(!t->well);
    QVERIFY(!t->instrument);
}

void TestAbif::missingTags()
{
    const auto t = readAbifTrace(fixture("nosample.ab1"));
    QVERIFY(t);
    QVERIFY(!t->sampleName);
    QCOMPARE(t->well, std::optional<QString>(QStringLiteral("H12")));
    QCOMPARE(t->bases, QByteArray("CCGG"));
}

void TestAbif::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("bases");
    // Directory sits at the end, so the cut file has none left.
    QTest::newRow("cut in half") << fixture("truncated.ab1") << false << QString() << 0;
    // The claimed count is believed only as far as the file reaches.
    QTest::newRow("count of a million") << fixture("hugecount.ab1") << true
                                        << QStringLiteral("1120_样品甲") << 26;
}

void TestAbif::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parses);
    QFETCH(QString, sample);
    QFETCH(int, bases);
    const auto t = readAbifTrace(bytes);
    QCOMPARE(bool(t), parses);
    if (t) {
        QCOMPARE(t->sampleName.value_or(QString()), sample);
        QCOMPARE(t->bases.size(), bases);
    }
}

void TestAbif::everyCutIsSafe()
{
    // Any prefix of a good file reads without fault, and what it yields is
    // either absent or the true value.
    const QByteArray full = fixture("sample.ab1");
    for (qsizetype n = 0; n <= full.size(); ++n) {
        const auto t = readAbifTrace(full.left(n));
        if (!t)
            continue;
        if (t->sampleName)
            QCOMPARE(*t->sampleName, QStringLiteral("1120_样品甲"));
        QVERIFY(t->bases.isEmpty() || t->bases == "ACGTTGCAAGCTAGCTTACGGATCCA");
    }
    QVERIFY(readAbifTrace(full.left(full.size())));
}

void TestAbif::claimsBeyondTheFile()
{
    // Point the sample name's data past the end and make DATA 9 claim
    // 2^31 bytes: both become missing, nothing is allocated for them.
    QByteArray b = fixture("sample.ab1");
    const auto f = AbifFile::parse(b);
    QVERIFY(f);
    const AbifFile::Entry *smpl = f->find("SMPL", 1);
    const AbifFile::Entry *data9 = f->find("DATA", 9);
    QVERIFY(smpl && data9);
    qToBigEndian<quint32>(quint32(b.size() - 2), b.data() + smpl->entryPos + 20);
    qToBigEndian<quint32>(0x40000000u, b.data() + data9->entryPos + 12);
    qToBigEndian<quint32>(0x80000000u, b.data() + data9->entryPos + 16);
    const auto t = readAbifTrace(b);
    QVERIFY(t);
    QVERIFY(!t->sampleName);
    QVERIFY(t->channels[0].isEmpty());
    QCOMPARE(t->channels[1].size(), 12 * 27);
    QCOMPARE(t->well, std::optional<QString>(QStringLiteral("A01")));
}

void TestAbif::notAbif()
{
    QVERIFY(!readAbifTrace(QByteArray()));
    QVERIFY(!readAbifTrace(QByteArray(">seq1\nACGT\n")));
    QByteArray b = fixture("sample.ab1");
    b[0] = 'X';
    QVERIFY(!readAbifTrace(b));
}

QTEST_GUILESS_MAIN(TestAbif)
#include "tst_abif.moc"

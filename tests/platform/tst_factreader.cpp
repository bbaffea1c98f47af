#include "core/errors.h"
#include "platform/metadata/factreader.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<DateStamp>)
Q_DECLARE_METATYPE(std::optional<QString>)

// Photo fixtures: tests/data/make_photos.sh (ImageMagick, exiftool); traces:
// tests/data/make_abif.py (checked with Biopython).
static QString photo(const char *name) { return QStringLiteral(TEST_DATA_DIR "/photo/") + QLatin1String(name); }
static QString trace(const char *name) { return QStringLiteral(TEST_DATA_DIR "/trace/") + QLatin1String(name); }

static std::optional<DateStamp> stamp(int y, int mo, int d, int h, int mi, int s)
{
    return DateStamp{y, mo, d, h, mi, s};
}

class TestFactReader : public QObject
{
    Q_OBJECT
private slots:
    void photos_data();
    void photos();
    void traces();
    void sequencesAndModified();
    void helperCrashCostsOneFile();
    void cacheReadsOnce();
};

void TestFactReader::photos_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<DateStamp>>("taken");
    QTest::addColumn<std::optional<QString>>("camera");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    const std::optional<QString> noCamera;
    QTest::newRow("jpeg original date") << photo("dated.jpg") << stamp(2024, 6, 15, 9, 41, 7)
                                        << std::optional<QString>(QStringLiteral("Canon EOS 80D")) << 32 << 24;
    QTest::newRow("jpeg create date only") << photo("created.jpg") << stamp(2023, 1, 2, 3, 4, 5) << noCamera << 20 << 10;
    QTest::newRow("original before create") << photo("both.jpg") << stamp(2022, 2, 22, 22, 22, 22) << noCamera << 16 << 16;
    QTest::newRow("xmp only") << photo("xmponly.jpg") << stamp(2020, 5, 4, 3, 2, 1)
                              << std::optional<QString>(QStringLiteral("XMP Cam")) << 12 << 8;
    QTest::newRow("no metadata") << photo("nodate.jpg") << std::optional<DateStamp>() << noCamera << 8 << 8;
    QTest::newRow("tiff") << photo("dated.tif") << stamp(2019, 9, 9, 9, 9, 9)
                          << std::optional<QString>(QStringLiteral("Scanner T")) << 40 << 30;
    QTest::newRow("png xmp") << photo("dated.png") << stamp(2018, 8, 8, 8, 8, 8) << noCamera << 24 << 12;
    QTest::newRow("webp") << photo("dated.webp") << stamp(2017, 7, 7, 7, 7, 7) << noCamera << 10 << 20;
    QTest::newRow("cut jpeg") << photo("cut.jpg") << std::optional<DateStamp>() << noCamera << 0 << 0;
    QTest::newRow("a trace is no photo") << trace("sample.ab1") << std::optional<DateStamp>() << noCamera << 0 << 0;
    QTest::newRow("missing file") << photo("nothere.jpg") << std::optional<DateStamp>() << noCamera << 0 << 0;
}

void TestFactReader::photos()
{
    QFETCH(QString, path);
    QFETCH(std::optional<DateStamp>, taken);
    QFETCH(std::optional<QString>, camera);
    QFETCH(int, width);
    QFETCH(int, height);
    std::atomic<qsizetype> done{0};
    const std::vector<FileFacts> f = readFileFacts({path}, FactsPhoto, &done);
    QCOMPARE(f.size(), size_t(1));
    QCOMPARE(done.load(), 1);
    QCOMPARE(f[0].groups, quint8(FactsPhoto));
    QCOMPARE(f[0].taken, taken);
    QCOMPARE(f[0].camera, camera);
    QCOMPARE(f[0].width.value_or(0), width);
    QCOMPARE(f[0].height.value_or(0), height);
    QVERIFY(!f[0].sample);
}

void TestFactReader::traces()
{
    const QStringList paths{trace("sample.ab1"), trace("enddate.ab1"), trace("nosample.ab1"),
                            trace("truncated.ab1"), photo("dated.jpg")};
    const std::vector<FileFacts> f = readFileFacts(paths, FactsTrace);
    QCOMPARE(f.size(), size_t(5));
    QCOMPARE(f[0].sample, std::optional<QString>(QStringLiteral("1120_样品甲")));
    QCOMPARE(f[0].well, std::optional<QString>(QStringLiteral("A01")));
    QCOMPARE(f[0].instrument, std::optional<QString>(QStringLiteral("3730xl-17")));
    QCOMPARE(f[0].runDate, stamp(2024, 6, 15, 9, 41, 7));
    QCOMPARE(f[1].sample, std::optional<QString>(QStringLiteral("B7")));
    QCOMPARE(f[1].runDate, stamp(2023, 12, 31, 7, 5, 0));
    QVERIFY(!f[1].well);
    QVERIFY(!f[2].sample);
    QCOMPARE(f[2].well, std::optional<QString>(QStringLiteral("H12")));
    QVERIFY(!f[3].sample && !f[3].runDate);
    QVERIFY(!f[4].sample);
    QVERIFY(!f[0].taken);  // only the groups asked are read
}

void TestFactReader::sequencesAndModified()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        f.close();
        return f.fileName();
    };
    const QString fasta = write(QStringLiteral("a.seq"), ">A01_1120 forward\nACGTACGT\n");
    const QString plain = write(QStringLiteral("b.seq"), "ACGTACGT\n");
    const QString named = write(QStringLiteral("序列.fasta"), "\n>样品乙\nAC\n");
    {
        QFile f(fasta);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)), QFileDevice::FileModificationTime));
    }
    const std::vector<FileFacts> f = readFileFacts({fasta, plain, named, dir.filePath(QStringLiteral("gone"))},
                                                   FactsSequence | FactsModified);
    QCOMPARE(f[0].seqName, std::optional<QString>(QStringLiteral("A01_1120")));
    QVERIFY(!f[1].seqName);
    QCOMPARE(f[2].seqName, std::optional<QString>(QStringLiteral("样品乙")));
    QVERIFY(!f[3].seqName);
    QCOMPARE(f[0].modified, stamp(2021, 3, 4, 5, 6, 7));
    QVERIFY(f[1].modified);
    QVERIFY(!f[3].modified);
}

void TestFactReader::helperCrashCostsOneFile()
{
    // A trace too large for the helper's memory ends it; the file before and
    // the file after are still read, by a fresh helper for the latter.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString big = dir.filePath(QStringLiteral("big.ab1"));
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QFile good(trace("sample.ab1"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        f.write(good.readAll());
        QVERIFY(f.resize(qint64(60) << 20));
    }
    FactReaderLimits limits;
    limits.addressSpace = quint64(400) << 20;
    limits.helpers = 1;
    // Measured headroom: the helper and its libraries fit in 400 MiB, a second
    // copy of a 60 MiB file on top of the first does not when the limit is
    // just above one copy. Find that limit from below.
    const QStringList paths{trace("sample.ab1"), big, trace("enddate.ab1")};
    bool crashedOnce = false;
    for (quint64 mib = 60; mib <= 400 && !crashedOnce; mib += 20) {
        limits.addressSpace = mib << 20;
        std::vector<FileFacts> f;
        try {
            f = readFileFacts(paths, FactsTrace, nullptr, limits);
        } catch (const CommandError &) {
            continue;  // too little to start at all
        }
        QCOMPARE(f[0].sample, std::optional<QString>(QStringLiteral("1120_样品甲")));
        QCOMPARE(f[2].sample, std::optional<QString>(QStringLiteral("B7")));
        // The big file read whole would give the sample name; under a
        // tighter limit it is a file without facts.
        if (!f[1].sample)
            crashedOnce = true;
    }
    QVERIFY2(crashedOnce, "no limit between start-up and the big file was found");
}

void TestFactReader::cacheReadsOnce()
{
    FileFactsCache cache;
    const QStringList paths{photo("dated.jpg"), photo("nodate.jpg"), photo("dated.jpg")};
    std::atomic<qsizetype> done{0};
    cache.fetch(paths, FactsPhoto, &done);
    QCOMPARE(done.load(), 3);
    QCOMPARE(cache.filesRead(), 2);
    QVERIFY(cache.find(photo("dated.jpg")));
    QCOMPARE(cache.find(photo("dated.jpg"))->taken, stamp(2024, 6, 15, 9, 41, 7));
    cache.fetch(paths, FactsPhoto);
    QCOMPARE(cache.filesRead(), 2);
    // Another group is read on top, keeping what was known.
    cache.fetch({photo("dated.jpg")}, FactsTrace);
    QCOMPARE(cache.filesRead(), 3);
    QCOMPARE(cache.find(photo("dated.jpg"))->groups, quint8(FactsPhoto | FactsTrace));
    QVERIFY(cache.find(photo("dated.jpg"))->taken);
    QVERIFY(!cache.find(photo("other.jpg")));
}

QTEST_MAIN(TestFactReader)
#include "tst_factreader.moc"

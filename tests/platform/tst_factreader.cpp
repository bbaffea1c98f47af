#include "core/errors.h"
#include "platform/metadata/factreader.h"
#include "platform/metadata/metachild.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <thread>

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
    void damagedFilesCostOnlyThemselves();
    void misbehavingFilesCostOnlyThemselves_data();
    void misbehavingFilesCostOnlyThemselves();
    void hugeRawReads();
    void cancelStopsSoon();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

QString TestFactReader::write(const QString &name, const QByteArray &bytes)
{
    QFile f(m_dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return f.fileName();
}

static QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture");
    return f.readAll();
}

// The facts of the intact fixtures, as exiftool wrote them (make_photos.sh,
// make_abif.py); checks that out[i] holds them where paths[i] is one.
static void checkIntact(const QStringList &paths, const std::vector<FileFacts> &out, quint8 groups = FactsPhoto)
{
    QCOMPARE(out.size(), size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const FileFacts &f = out[size_t(i)];
        const QString name = paths[i].section(QLatin1Char('/'), -1);
        if (paths[i] == photo("dated.jpg")) {
            QCOMPARE(f.taken, stamp(2024, 6, 15, 9, 41, 7));
            QCOMPARE(f.camera, std::optional<QString>(QStringLiteral("Canon EOS 80D")));
        } else if (paths[i] == photo("dated.tif")) {
            QCOMPARE(f.taken, stamp(2019, 9, 9, 9, 9, 9));
            QCOMPARE(f.width.value_or(0), 40);
        } else if (paths[i] == photo("xmponly.jpg")) {
            QCOMPARE(f.taken, stamp(2020, 5, 4, 3, 2, 1));
        } else if (paths[i] == trace("sample.ab1") && (groups & FactsTrace)) {
            QCOMPARE(f.sample, std::optional<QString>(QStringLiteral("1120_样品甲")));
        } else {
            QVERIFY2(!f.taken && !f.sample, qPrintable(name));  // the damaged and odd ones
        }
    }
}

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
    limits.dataBytes = quint64(400) << 20;
    limits.helpers = 1;
    // Measured headroom: the helper and its libraries fit in 400 MiB, a second
    // copy of a 60 MiB file on top of the first does not when the limit is
    // just above one copy. Find that limit from below.
    const QStringList paths{trace("sample.ab1"), big, trace("enddate.ab1")};
    bool crashedOnce = false;
    for (quint64 mib = 60; mib <= 400 && !crashedOnce; mib += 20) {
        limits.dataBytes = mib << 20;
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

// Pictures cut or broken so that the library gives up on them, between intact
// files: each damaged file ends its helper (a library error may leave it
// spoiled) and no intact file loses its facts.
void TestFactReader::damagedFilesCostOnlyThemselves()
{
    QVERIFY(m_dir.isValid());
    const QByteArray jpeg = bytesOf(photo("dated.jpg"));
    const QByteArray png = bytesOf(photo("dated.png"));
    const QByteArray webp = bytesOf(photo("dated.webp"));
    QByteArray tiff = bytesOf(photo("dated.tif"));
    QVERIFY(tiff.startsWith("II*"));
    tiff[4] = tiff[5] = char(0xF0);  // the first directory far past the end
    const QStringList damaged{write(QStringLiteral("half.jpg"), jpeg.left(jpeg.size() / 2)),
                              write(QStringLiteral("short.jpg"), jpeg.left(200)),
                              write(QStringLiteral("far.tif"), tiff),
                              write(QStringLiteral("half.png"), png.left(png.size() / 2)),
                              write(QStringLiteral("half.webp"), webp.left(webp.size() / 2))};
    const QStringList intact{photo("dated.jpg"), photo("dated.tif"), photo("xmponly.jpg")};
    QStringList paths;
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < damaged.size(); ++i)
            paths << damaged[i] << intact[(i + round) % intact.size()];
    }
    FactReaderLimits limits;
    limits.helpers = 1;
    std::atomic<int> started{0};
    FactReadControl control;
    control.helpersStarted = &started;
    const std::vector<FileFacts> f = readFileFacts(paths, FactsPhoto, nullptr, limits, control);
    checkIntact(paths, f);
    // The first helper, and a fresh one after each damaged file.
    QCOMPARE(started.load(), 1 + int(paths.size() / 2));
}

void TestFactReader::misbehavingFilesCostOnlyThemselves_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<int>("restarts");  // helpers started after the first
    QTest::addColumn<quint8>("groups");
    // A library error that spoils the helper for the next file.
    QTest::newRow("poisoning") << QByteArray("POISON") << 2 << quint8(FactsPhoto);
    QTest::newRow("crashing") << QByteArray("ABORT") << 2 << quint8(FactsPhoto | FactsTrace);
    // Processor time past the file's limit; the wall limit is far away.
    QTest::newRow("spinning") << QByteArray("SPIN") << 2 << quint8(FactsTrace);
    // Waiting is no processor time: the same helper goes on.
    QTest::newRow("waiting") << QByteArray("SLEEP") << 0 << quint8(FactsPhoto | FactsTrace);
    // A FIFO is no regular file: it is never opened for reading, so it
    // cannot block the helper.
    QTest::newRow("fifo") << QByteArray() << 0 << quint8(FactsPhoto | FactsTrace | FactsSequence);
}

void TestFactReader::misbehavingFilesCostOnlyThemselves()
{
    QFETCH(QByteArray, marker);
    QFETCH(int, restarts);
    QFETCH(quint8, groups);
    QVERIFY(m_dir.isValid());
    qputenv(kTestMarkersVariable, "1");
    QStringList odd;
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("%1_%2").arg(QString::fromLatin1(marker)).arg(i);
        if (marker.isEmpty()) {
            odd << m_dir.filePath(QStringLiteral("fifo_%1").arg(i));
            QFile::remove(odd.last());
            QVERIFY(::mkfifo(QFile::encodeName(odd.last()).constData(), 0600) == 0);
        } else {
            odd << write(name, QByteArray(kMetaTestMarker) + marker + "\n");
        }
    }
    const QStringList paths{odd[0], photo("dated.jpg"), trace("sample.ab1"), odd[1], photo("dated.tif")};
    FactReaderLimits limits;
    limits.helpers = 1;
    limits.fileCpuSeconds = 1;
    limits.fileSeconds = 40;
    std::atomic<int> started{0};
    FactReadControl control;
    control.helpersStarted = &started;
    const std::vector<FileFacts> f = readFileFacts(paths, groups, nullptr, limits, control);
    qunsetenv(kTestMarkersVariable);
    for (const FileFacts &one : f)
        QCOMPARE(one.groups, groups);
    if (groups & FactsPhoto) {
        checkIntact(paths, f, groups);
    } else {
        QCOMPARE(f[2].sample, std::optional<QString>(QStringLiteral("1120_样品甲")));
        QVERIFY(!f[0].sample && !f[3].sample);
    }
    QCOMPARE(started.load(), 1 + restarts);
}

// A TIFF-based raw of several gigabytes: the library maps the whole file,
// which the helper's memory limit must not count. The file is sparse: an
// intact small TIFF (ImageMagick, exiftool) with zeros after its last byte.
void TestFactReader::hugeRawReads()
{
    QVERIFY(m_dir.isValid());
    const QString big = write(QStringLiteral("big.tif"), bytesOf(photo("dated.tif")));
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (!f.resize(qint64(3) << 30))
            QSKIP("this file system keeps no 3 GB file");
    }
    const std::vector<FileFacts> f = readFileFacts({big, photo("dated.jpg")}, FactsPhoto);
    QFile::remove(big);
    QCOMPARE(f[0].taken, stamp(2019, 9, 9, 9, 9, 9));
    QCOMPARE(f[0].camera, std::optional<QString>(QStringLiteral("Scanner T")));
    QCOMPARE(f[0].width.value_or(0), 40);
    QCOMPARE(f[0].height.value_or(0), 30);
    QCOMPARE(f[1].taken, stamp(2024, 6, 15, 9, 41, 7));
}

// A reader on a thread of its own is stopped by its caller (a dialog that
// closes): it gives back nothing rather than wait for files that spin.
void TestFactReader::cancelStopsSoon()
{
    QVERIFY(m_dir.isValid());
    qputenv(kTestMarkersVariable, "1");
    const QStringList paths{write(QStringLiteral("spin_a"), QByteArray(kMetaTestMarker) + "SPIN\n"),
                            write(QStringLiteral("spin_b"), QByteArray(kMetaTestMarker) + "SPIN\n")};
    FactReaderLimits limits;
    limits.fileCpuSeconds = 20;
    limits.fileSeconds = 20;
    std::atomic<bool> cancel{false};
    std::atomic<int> started{0};
    FactReadControl control;
    control.cancel = &cancel;
    control.helpersStarted = &started;
    std::atomic<bool> finished{false};
    std::vector<FileFacts> f(1);
    std::thread reader([&] {
        f = readFileFacts(paths, FactsPhoto, nullptr, limits, control);
        finished = true;
    });
    QTRY_VERIFY(started.load() > 0);
    QVERIFY(!finished.load());
    cancel = true;
    reader.join();
    qunsetenv(kTestMarkersVariable);
    QVERIFY(f.empty());
}

QTEST_MAIN(TestFactReader)
#include "tst_factreader.moc"

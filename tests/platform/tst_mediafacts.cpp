#include "platform/metadata/factreader.h"
#include "platform/metadata/isobmff.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// Videos, CR3 raws and music made at test time by tests/data/make_media.sh
// (ffmpeg, sox, lame, flac, oggenc; exiftool writes the CR3's EXIF), read
// through the helper and compared with exiftool's reading of the same files.
// The computer's zone is set here, so that UTC times have a local time to show.
static const char kZone[] = "Asia/Shanghai";

static QString dateText(const std::optional<DateStamp> &d)
{
    if (!d)
        return QStringLiteral("none");
    return QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", d->year, d->month, d->day, d->hour, d->minute,
                             d->second);
}

// exiftool's first value among names, as text.
static QString tag(const QJsonObject &o, std::initializer_list<const char *> names)
{
    for (const char *n : names) {
        const QJsonValue v = o.value(QLatin1String(n));
        if (v.isString())
            return v.toString();
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 15);
    }
    return {};
}

// The date the program should show, from exiftool's dates (read with
// QuickTimeUTC, so a movie header's time is already local):
// - EXIF's date taken first (a CR3), then Apple's creation date as written
//   (its offset dropped), then the movie header's time, then an AVI's date.
// - On purpose unlike exiftool: a Matroska date, which exiftool shows in UTC,
//   is shown in local time like the movie header's; a movie header time of
//   zero, which exiftool shows as 1904-01-01, is no date.
static QString expectedDate(const QJsonObject &o)
{
    const QString original = tag(o, {"DateTimeOriginal"});
    if (original.size() >= 19 && original.endsWith(QLatin1Char('Z'))) {
        QDateTime utc = QDateTime::fromString(original.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        utc.setTimeZone(QTimeZone::utc());
        return utc.toTimeZone(QTimeZone(kZone)).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    }
    if (original.size() >= 19)
        return original.left(19);
    const QString apple = tag(o, {"CreationDate"});
    if (apple.size() >= 19 && !apple.startsWith(QLatin1String("0000")))
        return apple.left(19);
    const QString header = tag(o, {"CreateDate"});
    if (header.size() >= 19 && !header.startsWith(QLatin1String("1904:01:01 ")))
        return header.left(19);
    const QString created = tag(o, {"DateCreated"});
    if (created.size() == 10)
        return created + QStringLiteral(" 00:00:00");
    return QStringLiteral("none");
}

// Whole seconds, nearest; exiftool gives a number or, from a Matroska tag,
// "HH:MM:SS.fraction".
static qint64 expectedLength(const QJsonObject &o)
{
    const QJsonValue v = o.value(QLatin1String("Duration"));
    if (v.isDouble())
        return qint64(std::floor(v.toDouble() + 0.5));
    static const QRegularExpression hms(QStringLiteral(R"(^(\d+):(\d\d):(\d\d(?:\.\d+)?)$)"));
    const QRegularExpressionMatch m = hms.match(v.toString());
    if (m.hasMatch())
        return qint64(std::floor(m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60
                                 + m.captured(3).toDouble() + 0.5));
    return -1;
}

static int leadingInt(const QString &s)
{
    static const QRegularExpression digits(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch m = digits.match(s);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

class TestMediaFacts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void videos_data();
    void videos();
    void music_data();
    void music();
    void hostileBoxes_data();
    void hostileBoxes();
    void cutAndGarbledFiles();

private:
    QJsonObject exif(const QString &name) const { return m_truth.value(name).toObject(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    FileFacts read(const QString &name, quint8 groups) const
    {
        const std::vector<FileFacts> f = readFileFacts({path(name)}, groups);
        return f.at(0);
    }

    QTemporaryDir m_dir;
    QJsonObject m_truth;  // exiftool's reading per file name
};

void TestMediaFacts::initTestCase()
{
    qputenv("TZ", kZone);
    ::tzset();
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is not installed: it writes the video fixtures (scripts/install-deps.sh installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        QSKIP("exiftool is not installed: its reading is the expected result");
    QVERIFY(m_dir.isValid());
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start(QStringLiteral("bash"), {QStringLiteral(TEST_DATA_DIR "/make_media.sh"), m_dir.path()});
    QVERIFY(make.waitForFinished(50000));
    QCOMPARE(make.exitCode(), 0);

    QProcess et;
    et.setWorkingDirectory(m_dir.path());
    QStringList args{QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-api"),
                     QStringLiteral("QuickTimeUTC"), QStringLiteral("-q"), QStringLiteral("-q")};
    for (const char *t : {"DateTimeOriginal", "CreationDate", "CreateDate", "DateCreated", "Model", "ImageWidth",
                          "ImageHeight", "Duration", "Title", "Artist", "Author", "Album", "AlbumTitle", "Product",
                          "Track", "TrackNumber", "Year", "Date", "ContentCreateDate"})
        args << QLatin1Char('-') + QLatin1String(t);
    args << QStringLiteral(".");
    et.start(QStringLiteral("exiftool"), args);
    QVERIFY(et.waitForFinished(50000));
    const QJsonArray all = QJsonDocument::fromJson(et.readAllStandardOutput()).array();
    QVERIFY(!all.isEmpty());
    for (const QJsonValue &v : all) {
        const QJsonObject o = v.toObject();
        m_truth.insert(QFileInfo(o.value(QLatin1String("SourceFile")).toString()).fileName(), o);
    }
}

void TestMediaFacts::videos_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasDate");   // a guard against a truth that reads nothing
    QTest::newRow("mp4, movie header in UTC") << QStringLiteral("utc.mp4") << true;
    QTest::newRow("mov, Apple keys with offset") << QStringLiteral("apple.mov") << true;
    QTest::newRow("mov, Apple date without offset") << QStringLiteral("nozone.mov") << true;
    QTest::newRow("mov, camera in user data") << QStringLiteral("model.mov") << true;
    QTest::newRow("mp4 without any date") << QStringLiteral("nodate.mp4") << false;
    QTest::newRow("mp4, header first") << QStringLiteral("fast.mp4") << true;
    QTest::newRow("mp4, header first, cut") << QStringLiteral("cutfast.mp4") << true;
    QTest::newRow("mp4, header last, cut") << QStringLiteral("cutend.mp4") << false;
    QTest::newRow("mp4 turned a quarter") << QStringLiteral("turned.mp4") << true;
    QTest::newRow("m4v") << QStringLiteral("clip.m4v") << true;
    QTest::newRow("3gp") << QStringLiteral("phone.3gp") << true;
    QTest::newRow("mp4 over a minute") << QStringLiteral("long.mp4") << true;
    QTest::newRow("mkv") << QStringLiteral("utc.mkv") << true;
    QTest::newRow("avi with its date") << QStringLiteral("dated.avi") << true;
    QTest::newRow("mts") << QStringLiteral("camcorder.mts") << false;
    QTest::newRow("m2ts") << QStringLiteral("camcorder.m2ts") << false;
    QTest::newRow("cr3") << QStringLiteral("raw.cr3") << true;
    QTest::newRow("cr3 with only a movie header date") << QStringLiteral("rawheader.cr3") << true;
    QTest::newRow("cr3 without EXIF") << QStringLiteral("rawbare.cr3") << false;
}

void TestMediaFacts::videos()
{
    QFETCH(QString, name);
    QFETCH(bool, hasDate);
    QVERIFY2(QFile::exists(path(name)), qPrintable(name + QStringLiteral(" was not made")));
    const QJsonObject o = exif(name);
    const FileFacts f = read(name, FactsPhoto | FactsAudio);
    QCOMPARE(dateText(f.taken), expectedDate(o));
    QCOMPARE(f.taken.has_value(), hasDate);
    QCOMPARE(f.camera.value_or(QString()), tag(o, {"Model"}));
    QCOMPARE(f.width.value_or(0), leadingInt(tag(o, {"ImageWidth"})));
    QCOMPARE(f.height.value_or(0), leadingInt(tag(o, {"ImageHeight"})));
    QCOMPARE(f.duration.value_or(-1), expectedLength(o));
}

void TestMediaFacts::music_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("lengthFromExiftool");
    QTest::newRow("mp3 by lame") << QStringLiteral("song.mp3") << true;
    QTest::newRow("mp3 without tags") << QStringLiteral("untagged.mp3") << true;
    QTest::newRow("flac") << QStringLiteral("song.flac") << true;
    // exiftool guesses a Vorbis file's length from its bit rate and gives an
    // Opus file none: their length is checked against the 2 s that sox wrote.
    QTest::newRow("ogg by oggenc") << QStringLiteral("song.ogg") << false;
    QTest::newRow("opus") << QStringLiteral("song.opus") << false;
    QTest::newRow("m4a") << QStringLiteral("song.m4a") << true;
    QTest::newRow("wma") << QStringLiteral("song.wma") << false;
    QTest::newRow("wav with INFO tags") << QStringLiteral("tagged.wav") << true;
    QTest::newRow("wav without tags") << QStringLiteral("tone.wav") << true;
}

void TestMediaFacts::music()
{
    QFETCH(QString, name);
    QFETCH(bool, lengthFromExiftool);
    QVERIFY2(QFile::exists(path(name)), qPrintable(name + QStringLiteral(" was not made")));
    const QJsonObject o = exif(name);
    const FileFacts f = read(name, FactsAudio);
    QCOMPARE(f.title.value_or(QString()), tag(o, {"Title"}));
    QCOMPARE(f.artist.value_or(QString()), tag(o, {"Artist", "Author"}));
    QCOMPARE(f.album.value_or(QString()), tag(o, {"Album", "AlbumTitle", "Product"}));
    QCOMPARE(f.track.value_or(0), leadingInt(tag(o, {"Track", "TrackNumber"})));
    QCOMPARE(f.year.value_or(0), leadingInt(tag(o, {"Year", "Date", "ContentCreateDate", "DateCreated"})));
    QCOMPARE(f.duration.value_or(-1), lengthFromExiftool ? expectedLength(o) : qint64(2));
    QVERIFY(!f.taken);
}

// Boxes written here, each with sizes that lie: the helper answers for every
// file, in time, with what the sound part of the file holds.
static QByteArray box(const char *type, const QByteArray &body, qint64 claimed = -1)
{
    QByteArray b(4, '\0');
    qToBigEndian(quint32(claimed < 0 ? body.size() + 8 : claimed), b.data());
    return b + QByteArray(type, 4) + body;
}

// A version 0 movie header: created at t (seconds since 1904), length 5 s.
static QByteArray movieHeader(quint32 t)
{
    QByteArray body(100, '\0');
    qToBigEndian(t, body.data() + 4);
    qToBigEndian(quint32(600), body.data() + 12);
    qToBigEndian(quint32(3000), body.data() + 16);
    return box("mvhd", body);
}

void TestMediaFacts::hostileBoxes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readsHeader");
    const QByteArray ftyp = box("ftyp", QByteArray("isom\0\0\0\1isom", 12));
    const QByteArray mvhd = movieHeader(3800000000u);
    QTest::newRow("sound") << ftyp + box("moov", mvhd) << true;
    // a 64-bit size far past the file's end
    QByteArray huge = QByteArray::fromHex("00000001") + "moov" + QByteArray::fromHex("7fffffffffffffff") + mvhd;
    QTest::newRow("64-bit size past the end") << ftyp + huge << true;
    QTest::newRow("32-bit size past the end") << ftyp + box("moov", mvhd, 0x7fffffff) << true;
    QTest::newRow("size zero: to the end") << ftyp + box("moov", mvhd, 0) << true;
    QTest::newRow("size smaller than its header") << ftyp + box("moov", mvhd, 3) << false;
    QTest::newRow("64-bit size of zero") << ftyp + QByteArray::fromHex("00000001") + "moov"
                                                 + QByteArray(8, '\0') + mvhd << false;
    QTest::newRow("cut inside the header") << ftyp + box("moov", mvhd).left(30) << false;
    // keys that claim four billion entries, a list entry naming key 4 billion,
    // a sample description cut short
    QByteArray keys(8, '\0');
    qToBigEndian(quint32(0xffffffff), keys.data() + 4);
    keys += QByteArray::fromHex("ffffff00") + "mdta";
    const QByteArray ilst = box("ilst", box("\xff\xff\xff\xff", box("data", QByteArray(12, 'x'))));
    const QByteArray meta = box("meta", box("hdlr", QByteArray(24, '\0')) + box("keys", keys) + ilst);
    const QByteArray trak = box("trak", box("mdia", box("hdlr", QByteArray::fromHex("0000000000000000") + "vide")
                                                    + box("minf", box("stbl", box("stsd", QByteArray(10, '\1'))))));
    QTest::newRow("lying keys and entries") << ftyp + box("moov", mvhd + meta + trak) << true;
    // ten thousand empty boxes in the movie box before its header
    QByteArray many;
    for (int i = 0; i < 10000; ++i)
        many += box("free", {});
    QTest::newRow("many empty boxes") << ftyp + box("moov", many + mvhd) << true;
    QTest::newRow("nested without end") << ftyp + box("moov", box("trak", box("mdia", box("minf", {}, 0), 0), 0))
                                        << false;
    QTest::newRow("only a file type") << ftyp << false;
}

void TestMediaFacts::hostileBoxes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readsHeader);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hostile.mp4"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    // 3800000000 s after 1904-01-01 in UTC, in the zone set above.
    const QString local = QDateTime::fromSecsSinceEpoch(3800000000LL - 2082844800LL, QTimeZone(kZone))
                              .toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    const std::vector<FileFacts> f = readFileFacts({file, file}, FactsPhoto);
    for (const FileFacts &one : f) {
        QCOMPARE(dateText(one.taken), readsHeader ? local : QStringLiteral("none"));
        QCOMPARE(one.duration.value_or(-1), readsHeader ? 5 : -1);
        QVERIFY(!one.width);
    }
}

// The box reader itself, in this process, over every cut of the fixtures and
// over copies with bytes garbled at random (a fixed seed, so a failure comes
// back): it returns, and what it returns is within what the boxes can hold.
void TestMediaFacts::cutAndGarbledFiles()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("garbled.mp4"));
    QRandomGenerator random(20240615);
    int read = 0;
    QString name;
    const auto check = [&](const QByteArray &bytes) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        out.write(bytes);
        out.close();
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        MediaFacts m;
        read += readIsoMedia(fd, bytes.size(), m);
        ::close(fd);
        // A track's size is 16 bits; a CR3's EXIF may say any positive int.
        const int most = name.endsWith(QLatin1String(".cr3")) ? INT_MAX : 65536;
        return m.width >= 0 && m.width <= most && m.height >= 0 && m.height <= most
               && (m.width == 0) == (m.height == 0) && m.duration.value_or(0) >= 0
               && m.camera.size() <= 256 * 1024;
    };
    for (const char *fixture : {"utc.mp4", "apple.mov", "fast.mp4", "raw.cr3"}) {
        name = QLatin1String(fixture);
        QFile in(path(name));
        QVERIFY2(in.open(QIODevice::ReadOnly), fixture);
        const QByteArray whole = in.readAll();
        for (qsizetype cut = 0; cut < whole.size(); cut += 1 + cut / 64)
            QVERIFY2(check(whole.left(cut)), qPrintable(QStringLiteral("%1 cut at %2").arg(name).arg(cut)));
        for (int round = 0; round < 300; ++round) {
            QByteArray garbled = whole;
            const int changes = 1 + int(random.bounded(8));
            for (int c = 0; c < changes; ++c)
                garbled[qsizetype(random.bounded(quint32(garbled.size())))] = char(random.bounded(256));
            QVERIFY2(check(garbled), qPrintable(QStringLiteral("%1 round %2").arg(name).arg(round)));
        }
    }
    // Most cuts and garbles still hold a movie box: the reader got that far.
    QVERIFY(read > 0);
}

QTEST_GUILESS_MAIN(TestMediaFacts)
#include "tst_mediafacts.moc"

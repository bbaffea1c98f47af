// Facts of phone photos (HEIC, AVIF), of photos whose date is only in XMP or
// IPTC, of camera raws' sizes and of sequence files, each checked against an
// independent reader of the same file: exiftool for pictures, Biopython for
// sequences.
#include "heifwrite.h"
#include "platform/metadata/factreader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// QTest columns and QFETCH need these types registered as metatypes.
Q_DECLARE_METATYPE(std::optional<DateStamp>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Builds an expected date in the order year, month, day, hour, minute, second.
std::optional<DateStamp> stamp(int y, int mo, int d, int h, int mi, int s)
{
    return DateStamp{y, mo, d, h, mi, s};
}

// Waits up to 60 seconds. A timeout, a crash or a non-zero exit prints the program's standard
// error and returns false. Standard output is copied to out only on success.
bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr,
         const QString &dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// exiftool's reading of the files, by file name.
QHash<QString, QJsonObject> exiftoolReading(const QStringList &paths)
{
    // -j gives JSON, -n gives raw numeric values, -G1 prefixes each tag with its group (as in
    // "IFD0:Model"), and -a keeps duplicate tags. If exiftool fails, the hash stays empty.
    QByteArray json;
    QHash<QString, QJsonObject> out;
    if (!run(QStringLiteral("exiftool"),
             QStringList{QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a"),
                         QStringLiteral("-q"), QStringLiteral("-q")}
                 + paths,
             &json))
        return out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array()) {
        const QJsonObject o = v.toObject();
        // Entries are keyed by bare file name, because SourceFile holds the path as it was passed.
        out.insert(QFileInfo(o.value(QStringLiteral("SourceFile")).toString()).fileName(), o);
    }
    return out;
}

std::optional<DateStamp> exiftoolDate(const QJsonValue &v)
{
    const QString s = v.toString();
    // A value shorter than a full date is taken as absent. Under -n a numeric JSON value gives an
    // empty string from toString(), so it is skipped too.
    if (s.size() < 10)
        return std::nullopt;
    return parseExifDateTime(s);
}

// The date the program should take, by exiftool's reading of each source:
// EXIF's original date, XMP's, IPTC's date and time created, the digitised date.
std::optional<DateStamp> takenByExiftool(const QJsonObject &o)
{
    // Sources are tried in priority order and the first that parses wins. A value that
    // parseExifDateTime rejects falls through to the next key, as the zero-original row expects.
    for (const char *key : {"ExifIFD:DateTimeOriginal", "XMP-exif:DateTimeOriginal", "XMP-photoshop:DateCreated"}) {
        if (const auto d = exiftoolDate(o.value(QLatin1String(key))))
            return d;
    }
    const QString day = o.value(QStringLiteral("IPTC:DateCreated")).toString();
    if (!day.isEmpty()) {
        // IPTC keeps the day and the time in separate tags. Taking eight characters keeps HH:MM:SS
        // and drops a zone such as "+02:00".
        const QString time = o.value(QStringLiteral("IPTC:TimeCreated")).toString().left(8);
        if (const auto d = parseExifDateTime(time.isEmpty() ? day : day + QLatin1Char(' ') + time))
            return d;
    }
    // The creation and digitised dates come only after every original-date source, IPTC included.
    for (const char *key : {"ExifIFD:CreateDate", "XMP-xmp:CreateDate", "XMP-exif:DateTimeDigitized"}) {
        if (const auto d = exiftoolDate(o.value(QLatin1String(key))))
            return d;
    }
    return std::nullopt;
}

std::optional<QString> cameraByExiftool(const QJsonObject &o)
{
    for (const char *key : {"IFD0:Model", "XMP-tiff:Model"}) {
        // toVariant() turns a model that -n read as a number into text as well. Whitespace-only
        // models are skipped.
        const QString m = o.value(QLatin1String(key)).toVariant().toString().trimmed();
        if (!m.isEmpty())
            return m;
    }
    return std::nullopt;
}

// exiftool's "Image Size": the picture's own size by each format's rule.
QSize sizeByExiftool(const QJsonObject &o)
{
    // Under -n the composite size reads "W H"; any other shape gives an invalid QSize.
    const QStringList wh = o.value(QStringLiteral("Composite:ImageSize")).toString().split(QLatin1Char(' '));
    if (wh.size() != 2)
        return {};
    return QSize(wh[0].toInt(), wh[1].toInt());
}

QString pythonWithBiopython()
{
    // The fixed path is tried before the one found on PATH, and the first interpreter that can
    // import Bio is used.
    for (const QString &p : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        if (run(p, {QStringLiteral("-c"), QStringLiteral("import Bio")}))
            return p;
    }
    return {};
}

} // namespace

class TestPhotoFacts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void phonePhotos_data();
    void phonePhotos();
    void rawSizes_data();
    void rawSizes();
    void sequenceNames();

private:
    // Holds every generated file and is removed with the test object.
    QTemporaryDir m_dir;
    bool m_photos = false;
    bool m_raws = false;
    // exiftool's reading of each generated file, by file name, filled once in initTestCase.
    QHash<QString, QJsonObject> m_exiftool;
};

// Runs only when both heif-enc and exiftool are found; otherwise both flags stay false and the
// picture tests skip. exiftool reads every generated file in a single call after all of them are
// written, so the cached readings cover the whole folder.
void TestPhotoFacts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const bool tools = !QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty();
    if (tools) {
        QImage source(64, 48, QImage::Format_RGB32);
        source.fill(QColor(40, 120, 200));
        QVERIFY(source.save(m_dir.filePath(QStringLiteral("source.png"))));
        QVERIFY(run(QStringLiteral("bash"), {QStringLiteral(TEST_DATA_DIR "/make_phone_photos.sh"), m_dir.path()}));
        // Writes one HEIC for each of these rotation values; the file name carries the value, for
        // example turned6.heic.
        for (const int turn : {2, 3, 5, 6, 8})
            QVERIFY(writeTurnedHeic(source, turn, m_dir.filePath(QStringLiteral("turned%1.heic").arg(turn))));
        m_photos = true;
        QVERIFY(run(QStringLiteral("python3"),
                    {QStringLiteral(TEST_DATA_DIR "/make_raw_headers.py"), m_dir.path()}));
        m_raws = true;
        QStringList all;
        for (const QFileInfo &f : QDir(m_dir.path()).entryInfoList(QDir::Files))
            all << f.filePath();
        m_exiftool = exiftoolReading(all);
        QVERIFY(!m_exiftool.isEmpty());
    }
}

void TestPhotoFacts::phonePhotos_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<std::optional<DateStamp>>("taken");
    QTest::addColumn<std::optional<QString>>("camera");
    QTest::addColumn<QSize>("size");
    const std::optional<DateStamp> none;
    const std::optional<QString> noCamera;
    // phone matches the 64 x 48 source picture; the JPEGs are 8 x 8.
    const QSize phone(64, 48), jpeg(8, 8);
    QTest::newRow("heic exif") << "dated.heic" << stamp(2024, 6, 15, 9, 41, 7)
                               << std::optional<QString>(QStringLiteral("iPhone 13 mini")) << phone;
    QTest::newRow("heif, general brand") << "general.heif" << stamp(2024, 6, 15, 9, 41, 7)
                                        << std::optional<QString>(QStringLiteral("iPhone 13 mini")) << phone;
    QTest::newRow("heic xmp only, zone dropped") << "xmponly.heic" << stamp(2021, 3, 4, 5, 6, 7)
                                                 << std::optional<QString>(QStringLiteral("XMP Phone")) << phone;
    QTest::newRow("heic digitised only") << "digitised.heic" << stamp(2019, 11, 12, 13, 14, 15) << noCamera << phone;
    QTest::newRow("heic without metadata") << "plain.heic" << none << noCamera << phone;
    // Phones code a portrait photo lying down and turn it with the file's
    // rotation: its size is the one shown, as exiftool reports it.
    const QSize upright(48, 64);
    // Values 2 and 3 keep the coded size, while 5, 6 and 8 swap width and height to 48 x 64.
    QTest::newRow("heic mirrored") << "turned2.heic" << none << noCamera << phone;
    QTest::newRow("heic half turn") << "turned3.heic" << none << noCamera << phone;
    QTest::newRow("heic turned and mirrored") << "turned5.heic" << none << noCamera << upright;
    QTest::newRow("heic quarter turn clockwise") << "turned6.heic" << none << noCamera << upright;
    QTest::newRow("heic quarter turn anticlockwise") << "turned8.heic" << none << noCamera << upright;
    // An invalid expected size means no size is read; phonePhotos compares it as 0 x 0.
    QTest::newRow("heic truncated") << "truncated.heic" << none << noCamera << QSize();
    QTest::newRow("heic exif declared past its end") << "hostile_exif.heic" << none << noCamera << QSize();
    QTest::newRow("heic damaged boxes") << "damaged.heic" << none << noCamera << QSize();
    QTest::newRow("avif exif") << "dated.avif" << stamp(2023, 3, 3, 13, 13, 13)
                               << std::optional<QString>(QStringLiteral("Pixel 8")) << phone;
    QTest::newRow("avif without metadata") << "plain.avif" << none << noCamera << phone;
    QTest::newRow("jpeg iptc only") << "iptconly.jpg" << stamp(2015, 5, 5, 10, 20, 30) << noCamera << jpeg;
    QTest::newRow("xmp photoshop before iptc") << "photoshop.jpg" << stamp(2016, 6, 7, 8, 9, 10) << noCamera << jpeg;
    QTest::newRow("xmp exif before photoshop") << "xmpoveriptc.jpg" << stamp(2017, 1, 2, 3, 4, 5) << noCamera << jpeg;
    QTest::newRow("iptc before digitised") << "iptcoverdigitised.jpg" << stamp(2014, 4, 4, 4, 4, 4) << noCamera << jpeg;
    QTest::newRow("zero original falls through") << "zerooriginal.jpg" << stamp(2012, 2, 2, 12, 12, 12) << noCamera
                                                 << jpeg;
}

void TestPhotoFacts::phonePhotos()
{
    if (!m_photos)
        QSKIP("heif-enc (libheif-examples) or exiftool (libimage-exiftool-perl) is not installed");
    QFETCH(QString, file);
    QFETCH(std::optional<DateStamp>, taken);
    QFETCH(std::optional<QString>, camera);
    QFETCH(QSize, size);
    const std::vector<FileFacts> f = readFileFacts({m_dir.filePath(file)}, FactsPhoto);
    QCOMPARE(f.size(), size_t(1));
    // A missing width or height reads as 0, so "no size" compares as 0 x 0.
    const QSize got(f[0].width.value_or(0), f[0].height.value_or(0));
    QCOMPARE(f[0].taken, taken);
    QCOMPARE(f[0].camera, camera);
    QCOMPARE(got, size.isValid() ? size : QSize(0, 0));
    // exiftool reads the same from the same file, but for one difference on
    // purpose: it reads the EXIF of a file whose item table declares that
    // block 2 GiB long, where libheif refuses the whole file as damaged.
    if (file == QLatin1String("hostile_exif.heic"))
        return;
    // A file exiftool did not list yields an empty object, so each exiftool helper returns nothing
    // or an invalid size, and our reading must match that.
    const QJsonObject o = m_exiftool.value(file);
    QCOMPARE(f[0].taken, takenByExiftool(o));
    QCOMPARE(f[0].camera, cameraByExiftool(o));
    const QSize et = sizeByExiftool(o);
    QCOMPARE(got, et.isValid() ? et : QSize(0, 0));
}

void TestPhotoFacts::rawSizes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    // Written by tests/data/make_raw_headers.py from the formats' published layouts.
    QTest::newRow("fujifilm raf: cropped size, not the preview's") << "cropped.raf" << QSize(6240, 4160);
    QTest::newRow("raf without a cropped size: its preview") << "nocrop.raf" << QSize(8, 8);
    QTest::newRow("panasonic rw2: inside the sensor's borders") << "borders.rw2" << QSize(5184, 3888);
    QTest::newRow("phase one iiq: the exif size") << "placeholder.iiq" << QSize(11608, 8708);
    QTest::newRow("canon cr2: the exif size") << "preview.cr2" << QSize(6000, 4000);
    QTest::newRow("plain tiff keeps its own size") << "plain.tif" << QSize(40, 30);
}

void TestPhotoFacts::rawSizes()
{
    // m_raws is set only after the phone photos are made, so these rows skip under the same
    // missing tools.
    if (!m_raws)
        QSKIP("exiftool (libimage-exiftool-perl) or heif-enc is not installed");
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const std::vector<FileFacts> f = readFileFacts({m_dir.filePath(file)}, FactsPhoto);
    const QSize got(f[0].width.value_or(0), f[0].height.value_or(0));
    QCOMPARE(got, size);
    // The size must agree both with the fixed expectation and with exiftool's reading.
    QCOMPARE(got, sizeByExiftool(m_exiftool.value(file)));
    QCOMPARE(f[0].camera, cameraByExiftool(m_exiftool.value(file)));
}

void TestPhotoFacts::sequenceNames()
{
    // Needs neither heif-enc nor exiftool, so it runs apart from the files made in initTestCase.
    const QString python = pythonWithBiopython();
    if (python.isEmpty())
        QSKIP("Biopython (python3-biopython) is not installed");
    // Biopython writes GenBank and EMBL records; the FASTA files are written
    // by hand with notes before the first record, as some instruments do.
    const QString script = QStringLiteral(R"(
import sys, os
from Bio import SeqIO
from Bio.Seq import Seq
from Bio.SeqRecord import SeqRecord
d = sys.argv[1]
def rec(name):
    return SeqRecord(Seq('ACGTACGTAA'), id=name, name=name, description='trace of ' + name,
                     annotations={'molecule_type': 'DNA'})
SeqIO.write(rec('pUC19_A01'), os.path.join(d, 'a.gb'), 'genbank')
SeqIO.write(rec('HX12345'), os.path.join(d, 'b.embl'), 'embl')
with open(os.path.join(d, 'c.fasta'), 'w') as f:
    f.write('Run 2024-06-15 plate 7\n\nACGT\n>B07_8890 reverse read\nACGT\n>second\nAC\n')
with open(os.path.join(d, 'd.seq'), 'w') as f:
    f.write('>H12\nACGT\n')
for name, fmt in (('a.gb', 'genbank'), ('b.embl', 'embl'), ('c.fasta', 'fasta'), ('d.seq', 'fasta')):
    r = next(SeqIO.parse(os.path.join(d, name), fmt))
    print(name, r.name if fmt != 'fasta' else r.id)
)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray out;
    // "-W ignore" silences Python warnings on standard error. The folder after the script becomes
    // sys.argv[1].
    QVERIFY(run(python, {QStringLiteral("-W"), QStringLiteral("ignore"), QStringLiteral("-c"), script, dir.path()},
                &out));
    QStringList paths;
    QStringList names;
    // Each printed line is "file name". Any line without exactly two parts is skipped, including
    // the empty one after the last newline.
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2) {
            paths << dir.filePath(QString::fromUtf8(parts[0]));
            names << QString::fromUtf8(parts[1]);
        }
    }
    // First checks that Biopython read the expected names, so the comparison below is against its
    // reading.
    QCOMPARE(names, QStringList({QStringLiteral("pUC19_A01"), QStringLiteral("HX12345"), QStringLiteral("B07_8890"),
                                 QStringLiteral("H12")}));
    const std::vector<FileFacts> f = readFileFacts(paths, FactsSequence);
    // The results are in the same order as paths, so index i pairs each file with Biopython's name
    // for it.
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(f[size_t(i)].seqName, std::optional<QString>(names[i]));
}

QTEST_MAIN(TestPhotoFacts)
#include "tst_photofacts.moc"

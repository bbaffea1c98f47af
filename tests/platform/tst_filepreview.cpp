#include "core/abif.h"
#include "platform/filepreview.h"
#include "platform/tracedraw.h"
#include "tracehues.h"

#include <QFile>
#include <QImage>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QSize kMainFrame(129, 124);
const QSize kPickerFrame(121, 120);

QString fixture(const char *name)
{
    return QStringLiteral(TEST_DATA_DIR "/trace/") + QLatin1String(name);
}

bool dark(QRgb c)
{
    return qGray(c) < 128;
}

// Bands of rows holding dark pixels: (first row, last row, rightmost dark x).
struct Band {
    int top, bottom, right;
};

QList<Band> textBands(const QImage &img)
{
    QList<Band> bands;
    bool inBand = false;
    for (int y = 0; y < img.height(); ++y) {
        int right = -1;
        for (int x = 0; x < img.width(); ++x)
            if (dark(img.pixel(x, y)))
                right = x;
        if (right >= 0) {
            if (!inBand)
                bands.append({y, y, right});
            bands.last().bottom = y;
            bands.last().right = std::max(bands.last().right, right);
        }
        inBand = right >= 0;
    }
    return bands;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestFilePreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void kinds_data();
    void kinds();
    void traceChromatogram_data();
    void traceChromatogram();
    void traceWithoutSampleName();
    void damagedTrace_data();
    void damagedTrace();
    void traceDataThatDoNotHoldTogether();
    void textFirstLines();
    void legacyEncodedText();
    void emptyText();

private:
    QTemporaryDir m_dir;
};

void TestFilePreview::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestFilePreview::kinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::newRow("jpg") << "/p/a.JPG" << int(PreviewKind::Picture);
    QTest::newRow("heic") << "/p/IMG_4512.HEIC" << int(PreviewKind::Picture);
    QTest::newRow("heif") << "/p/a.heif" << int(PreviewKind::Picture);
    QTest::newRow("avif") << "/p/a.Avif" << int(PreviewKind::Picture);
    QTest::newRow("ab1") << "/p/A01_1120.ab1" << int(PreviewKind::Trace);
    QTest::newRow("AB1") << "/p/x.AB1" << int(PreviewKind::Trace);
    QTest::newRow("seq") << "/p/x.seq" << int(PreviewKind::Text);
    QTest::newRow("fasta") << "/p/x.fasta" << int(PreviewKind::Text);
    QTest::newRow("fa") << "/p/x.Fa" << int(PreviewKind::Text);
    QTest::newRow("txt") << "/p/readme.txt" << int(PreviewKind::Text);
    QTest::newRow("mp3") << "/p/song.mp3" << int(PreviewKind::None);
    QTest::newRow("no extension") << "/p/fasta" << int(PreviewKind::None);
    QTest::newRow("folder with a dot") << "/p.ab1/x" << int(PreviewKind::None);
}

void TestFilePreview::kinds()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QCOMPARE(int(previewKindOf(path)), kind);
}

void TestFilePreview::traceChromatogram_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::newRow("main window") << kMainFrame;
    QTest::newRow("picker") << kPickerFrame;
}

void TestFilePreview::traceChromatogram()
{
    QFETCH(QSize, frame);
    // sample.ab1: bases ACGTTGCAAGCT..., peaks at 6, 18, 30, ... (12 apart),
    // written by make_abif.py and checked there with Biopython.
    const FilePreview pv = drawFilePreview(fixture("sample.ab1"), frame);
    QCOMPARE(int(pv.kind), int(PreviewKind::Trace));
    QVERIFY(!pv.surface.isNull());
    QCOMPARE(pv.surface.size(), frame);
    const QImage &img = pv.surface;

    // The four traces in their colours, between the bases above and the name beneath.
    const int shown = (frame.width() - 2) / kTraceBaseWidth;
    QVERIFY(shown >= 10);  // a readable number of bases, not the whole read
    const QByteArray bases = QByteArray("ACGTTGCAAGCTAGCTTACGGATCCA").left(shown);
    const double first = 0, last = 6 + (shown - 1) * 12 + 6;
    const auto xOfPeak = [&](int i) { return (6 + 12 * i - first) * (frame.width() - 1) / (last - first); };
    QList<Band> rowsBands = textBands(img);
    QVERIFY2(rowsBands.size() >= 1, "nothing dark drawn");
    const int traceTop = 14, traceBottom = frame.height() - 16;
    // For each colour: present, and its highest point stands over a peak of its own base.
    for (const auto &[hue, base] : {std::pair{Green, 'A'}, {Blue, 'C'}, {Black, 'G'}, {Red, 'T'}}) {
        int count = 0, topY = frame.height(), topX = -1;
        for (int y = traceTop; y < traceBottom; ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (hueOf(img.pixel(x, y)) == hue) {
                    ++count;
                    if (y < topY) {
                        topY = y;
                        topX = x;
                    }
                }
        QVERIFY2(count >= 10, qPrintable(QStringLiteral("%1: %2 pixels").arg(base).arg(count)));
        bool overOwnPeak = false;
        for (int i = 0; i < bases.size(); ++i)
            overOwnPeak = overOwnPeak || (bases[i] == base && qAbs(xOfPeak(i) - topX) <= 2.5);
        QVERIFY2(overOwnPeak, qPrintable(QStringLiteral("%1 highest at x %2").arg(base).arg(topX)));
    }
    // The called bases above the traces: coloured letters in the top rows, one
    // over each shown peak, and none past the last.
    for (int i = 0; i < bases.size(); ++i) {
        const Hue want = bases[i] == 'A' ? Green : bases[i] == 'C' ? Blue : bases[i] == 'G' ? Black : Red;
        bool found = false;
        for (int y = 0; y < 13 && !found; ++y)
            for (int x = int(xOfPeak(i)) - 3; x <= int(xOfPeak(i)) + 3 && !found; ++x)
                found = x >= 0 && x < frame.width() && hueOf(img.pixel(x, y)) == want;
        QVERIFY2(found, qPrintable(QStringLiteral("base %1 (%2)").arg(i).arg(bases[i])));
    }
    // The sample name beneath: dark pixels in the bottom rows across the middle.
    int nameDark = 0;
    for (int y = frame.height() - 13; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            nameDark += dark(img.pixel(x, y)) ? 1 : 0;
    QVERIFY2(nameDark >= 20, qPrintable(QString::number(nameDark)));
}

void TestFilePreview::traceWithoutSampleName()
{
    // nosample.ab1: four bases CCGG and no SMPL: traces down to the bottom.
    const FilePreview pv = drawFilePreview(fixture("nosample.ab1"), kMainFrame);
    QVERIFY(!pv.surface.isNull());
    int blue = 0, black = 0;
    for (int y = 0; y < kMainFrame.height(); ++y)
        for (int x = 0; x < kMainFrame.width(); ++x) {
            blue += hueOf(pv.surface.pixel(x, y)) == Blue;
            black += hueOf(pv.surface.pixel(x, y)) == Black;
        }
    QVERIFY(blue > 10);
    QVERIFY(black > 10);
    // Its baseline sits on the last rows, where a name would otherwise be.
    bool lowest = false;
    for (int x = 0; x < kMainFrame.width(); ++x)
        lowest = lowest || hueOf(pv.surface.pixel(x, kMainFrame.height() - 3)) != None;
    QVERIFY(lowest);
}

void TestFilePreview::damagedTrace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QFile cut(fixture("truncated.ab1"));
    QVERIFY(cut.open(QIODevice::ReadOnly));
    QTest::newRow("cut in its channels") << "truncated.ab1" << cut.readAll();
    QTest::newRow("not a trace") << "text.ab1" << QByteArray("just some text, not ABIF\n");
    QTest::newRow("empty") << "empty.ab1" << QByteArray();
    QTest::newRow("header only") << "header.ab1" << QByteArray("ABIF\x00\x65", 6);
}

void TestFilePreview::damagedTrace()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString p = m_dir.filePath(name);
    writeFile(p, bytes);
    const FilePreview pv = drawFilePreview(p, kMainFrame);
    QCOMPARE(int(pv.kind), int(PreviewKind::Trace));
    QVERIFY(pv.surface.isNull());
}

void TestFilePreview::traceDataThatDoNotHoldTogether()
{
    const std::optional<AbifTrace> good = readAbifTrace([] {
        QFile f(fixture("sample.ab1"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    QVERIFY(good);
    QVERIFY(!drawTrace(*good, kMainFrame).isNull());

    AbifTrace noChannel = *good;
    noChannel.channels[2].clear();
    QVERIFY(drawTrace(noChannel, kMainFrame).isNull());

    AbifTrace noOrder = *good;
    noOrder.baseOrder = "GA";
    QVERIFY(drawTrace(noOrder, kMainFrame).isNull());

    AbifTrace tiny = *good;
    for (auto &c : tiny.channels)
        c = c.mid(0, 1);
    QVERIFY(drawTrace(tiny, kMainFrame).isNull());

    // Peaks past the channels' end or out of order end the called bases;
    // the traces are drawn all the same.
    AbifTrace wild = *good;
    wild.peaks = {6, 18, 4000, -5, 30};
    QVERIFY(!drawTrace(wild, kMainFrame).isNull());
    // Two bases a whole channel apart: every sample in view, drawn at once.
    AbifTrace wide = *good;
    for (auto &c : wide.channels) {
        c.resize(60000);
        c[59990] = 800;
    }
    wide.peaks = {0, qint16(quint16(59990))};  // peaks are unsigned words
    wide.bases = "AC";
    const QImage spread = drawTrace(wide, kMainFrame);
    QVERIFY(!spread.isNull());
    bool right = false;  // the lone tall sample at the far end is not lost
    for (int y = 14; y < 60; ++y)
        for (int x = kMainFrame.width() - 8; x < kMainFrame.width(); ++x)
            right = right || hueOf(spread.pixel(x, y)) != None;
    QVERIFY(right);
    wild.peaks = {30, 18, 6};
    QVERIFY(!drawTrace(wild, kMainFrame).isNull());
    wild.peaks.clear();
    wild.bases.clear();
    QVERIFY(!drawTrace(wild, kMainFrame).isNull());
    // Negative samples and a flat zero trace draw without a fault.
    AbifTrace flat = *good;
    for (auto &c : flat.channels)
        c.fill(qint16(-300));
    QVERIFY(!drawTrace(flat, kMainFrame).isNull());
}

void TestFilePreview::textFirstLines()
{
    // Line i holds i + 1 characters: in a fixed-width font each line reaches
    // one character further right than the one before.
    QByteArray text = ">seq1 sample 1120\n";
    for (int i = 1; i < 40; ++i)
        text += QByteArray(i + 1, 'M') + (i % 2 ? "\r\n" : "\n");
    const QString p = m_dir.filePath(QStringLiteral("reads.fasta"));
    writeFile(p, text);
    const FilePreview pv = drawFilePreview(p, kMainFrame);
    QCOMPARE(int(pv.kind), int(PreviewKind::Text));
    QVERIFY(!pv.surface.isNull());
    const QList<Band> bands = textBands(pv.surface);
    QVERIFY2(bands.size() >= 7, qPrintable(QString::number(bands.size())));
    // As many lines as fit: the space left under the last one is less than a line.
    const int pitch = bands.at(2).top - bands.at(1).top;
    QVERIFY(pitch > 6);
    QVERIFY2(kMainFrame.height() - bands.last().top < 2 * pitch,
             qPrintable(QStringLiteral("last line at %1").arg(bands.last().top)));
    for (int i = 2; i < bands.size(); ++i) {
        QCOMPARE(bands.at(i).top - bands.at(i - 1).top, pitch);
        const int step = bands.at(i).right - bands.at(i - 1).right;
        QVERIFY2(step >= 4 && step <= 9, qPrintable(QStringLiteral("line %1 step %2").arg(i).arg(step)));
    }
}

void TestFilePreview::legacyEncodedText()
{
    // The same lines in UTF-8 and in GB18030 look the same.
    const QString text = QStringLiteral(">样品甲 1120\nACGTACGT\n第三行\n");
    const QString utf8 = m_dir.filePath(QStringLiteral("u.seq"));
    const QString gb = m_dir.filePath(QStringLiteral("g.seq"));
    writeFile(utf8, text.toUtf8());
    QStringEncoder enc("GB18030");
    writeFile(gb, enc(text));
    const FilePreview a = drawFilePreview(utf8, kMainFrame);
    const FilePreview b = drawFilePreview(gb, kMainFrame);
    QVERIFY(!a.surface.isNull());
    QCOMPARE(a.surface, b.surface);
    QCOMPARE(textBands(a.surface).size(), 3);
}

void TestFilePreview::emptyText()
{
    const QString p = m_dir.filePath(QStringLiteral("empty.txt"));
    writeFile(p, QByteArray());
    QVERIFY(drawFilePreview(p, kMainFrame).surface.isNull());
    QVERIFY(drawFilePreview(m_dir.filePath(QStringLiteral("gone.txt")), kMainFrame).surface.isNull());
}

QTEST_MAIN(TestFilePreview)
#include "tst_filepreview.moc"

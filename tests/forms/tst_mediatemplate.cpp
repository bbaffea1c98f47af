// 命名模板 on the real window with a phone's videos and a tagged song: the
// sample line and the grid show names made of what is inside the files.
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/nameTemplate.h"
#include "forms/samplelabel.h"
#include "forms/renamegrid.h"
#include "modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

// Model row r is list row r + 1, so the result has one entry per file in list order.
QStringList shownNewNames(const TfrmMain &frm)
{
    QStringList out;
    const QAbstractItemModel *m = frm.advGrid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, ColNewName).data().toString();
    return out;
}

// Standard error is passed through to the test's output while standard output is discarded. The
// call succeeds only if the tool exits normally with code 0 within 30 seconds.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestMediaTemplate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void names_data();
    void names();

private:
    // Holds the fixtures for every data row, and goes away with the test object.
    QTemporaryDir m_dir;
};

// With TZ set and tzset() called, the C library uses the new zone, so 07:41:07Z becomes 15:41:07
// and gives 20240615_154107. The MOV's 08:00:00+0200 keeps its own wall time of 080000.
void TestMediaTemplate::initTestCase()
{
    // The movie header holds UTC; the names show this zone's time.
    qputenv("TZ", "Asia/Shanghai");
    ::tzset();
    // QSKIP here skips the whole test case, because the fixtures cannot be written without these
    // tools.
    for (const char *tool : {"ffmpeg", "sox", "lame"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed: it writes the fixtures").arg(QLatin1String(tool))));
    }
    const QString d = m_dir.path() + QLatin1Char('/');
    // The options every ffmpeg call shares: no stdin, errors only, overwrite the output, and a
    // generated input.
    const QStringList ff{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i")};
    // A 75-second clip, so {时长:mm分ss秒} gives 01分15秒, with the time only in the UTC creation_time
    // tag and no camera model.
    QVERIFY(run(QStringLiteral("ffmpeg"),
                ff + QStringList{QStringLiteral("color=c=red:size=32x24:rate=1:duration=75"), QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), QStringLiteral("-metadata"),
                                 QStringLiteral("creation_time=2024-06-15T07:41:07Z"), d + QStringLiteral("VID_1.mp4")}));
    // Written with QuickTime metadata keys: a local time with an offset and a model, which gives
    // 48x32 and iPhone 12 for the camera row.
    QVERIFY(run(QStringLiteral("ffmpeg"),
                ff + QStringList{QStringLiteral("testsrc=size=48x32:rate=10:duration=1"), QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), QStringLiteral("-movflags"),
                                 QStringLiteral("use_metadata_tags"), QStringLiteral("-metadata"),
                                 QStringLiteral("com.apple.quicktime.creationdate=2024-06-16T08:00:00+0200"),
                                 QStringLiteral("-metadata"), QStringLiteral("com.apple.quicktime.model=iPhone 12"),
                                 d + QStringLiteral("IMG_2.MOV")}));
    // A three-second tone that serves only as input to lame.
    QVERIFY(run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                        QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                        QStringLiteral("16"), d + QStringLiteral("tone.wav"),
                                        QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"),
                                        QStringLiteral("440")}));
    // The tags give a title, an artist and track 7; {音轨:00} pads the track to 07.
    QVERIFY(run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("--tt"), QStringLiteral("夜曲"),
                                         QStringLiteral("--ta"), QStringLiteral("周杰伦"), QStringLiteral("--tn"),
                                         QStringLiteral("7"), d + QStringLiteral("tone.wav"),
                                         d + QStringLiteral("track.mp3")}));
}

// Each row gives a template, one sample line per file in list order, and the new names that end up
// in the grid. A file that lacks a field the template needs is shown as unchanged in the sample
// and gets an empty new name.
void TestMediaTemplate::names_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QStringList>("sample");
    QTest::addColumn<QStringList>("grid");
    QTest::newRow("date, camera and length")
        << QStringLiteral("{拍摄时间:yyyyMMdd_HHmmss}_{时长:mm分ss秒}")
        << QStringList{QStringLiteral("VID_1.mp4 → 20240615_154107_01分15秒.mp4"),
                       QStringLiteral("IMG_2.MOV → 20240616_080000_00分01秒.MOV"),
                       QStringLiteral("track.mp3 → （缺少所需信息，不变）")}
        << QStringList{QStringLiteral("20240615_154107_01分15秒"), QStringLiteral("20240616_080000_00分01秒"),
                       QString()};
    QTest::newRow("camera") << QStringLiteral("{相机}_{宽}x{高}")
                            << QStringList{QStringLiteral("VID_1.mp4 → （缺少所需信息，不变）"),
                                           QStringLiteral("IMG_2.MOV → iPhone 12_48x32.MOV"),
                                           QStringLiteral("track.mp3 → （缺少所需信息，不变）")}
                            << QStringList{QString(), QStringLiteral("iPhone 12_48x32"), QString()};
    QTest::newRow("song") << QStringLiteral("{音轨:00} {艺术家} - {标题}")
                          << QStringList{QStringLiteral("VID_1.mp4 → （缺少所需信息，不变）"),
                                         QStringLiteral("IMG_2.MOV → （缺少所需信息，不变）"),
                                         QStringLiteral("track.mp3 → 07 周杰伦 - 夜曲.mp3")}
                          << QStringList{QString(), QString(), QStringLiteral("07 周杰伦 - 夜曲")};
}

void TestMediaTemplate::names()
{
    QFETCH(QString, tmpl);
    QFETCH(QStringList, sample);
    QFETCH(QStringList, grid);
    // A new window for each data row, so names from an earlier template cannot remain in the grid.
    TfrmMain frm;
    frm.show();
    frm.list()->fillGrid({m_dir.filePath(QStringLiteral("VID_1.mp4")), m_dir.filePath(QStringLiteral("IMG_2.MOV")),
                          m_dir.filePath(QStringLiteral("track.mp3"))});
    QStringList shown;
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        // Selecting everything and pressing Backspace clears any template already in the field
        // before the new one is typed.
        dlg->leTemplate->selectAll();
        QTest::keyClick(dlg->leTemplate, Qt::Key_Backspace);
        QTest::sendKeyEvent(QTest::Click, dlg->leTemplate, Qt::Key_unknown, tmpl, Qt::NoModifier);
        // The sample may be read off the window's thread: wait for it.
        QTest::qWaitFor([&] { return dlg->lblSample->text().split(QLatin1Char('\n')) == sample; }, 15000);
        shown = dlg->lblSample->text().split(QLatin1Char('\n'));
        // Return accepts the dialog, which writes the new names into the grid.
        QTest::keyClick(dlg->leTemplate, Qt::Key_Return);
    });
    frm.actTemplate->trigger();
    QCOMPARE(shown, sample);
    // Read from the grid's model, which shows what the user sees.
    QCOMPARE(shownNewNames(frm), grid);
}

QTEST_MAIN(TestMediaTemplate)
#include "tst_mediatemplate.moc"

// The preview frames of the main window and the picker with traces, text
// files, hostile pictures, and lists replaced under the cursor.
#include "core/renamelist.h"
#include "forms/filtercombobox.h"
#include "forms/loadPicture.h"
#include "forms/main.h"
#include "forms/openDir.h"
#include "forms/previewloader.h"
#include "forms/renamegrid.h"
#include "modal.h"
#include "stubdialogs.h"
#include "tracehues.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// How many pixels of each hue the label's picture holds.
QList<int> hues(const QLabel *l)
{
    QList<int> n(5, 0);
    const QImage img = l->pixmap().toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++n[hueOf(img.pixel(x, y))];
    return n;
}

bool allFourBases(const QLabel *l)
{
    const QList<int> n = hues(l);
    return n[Green] > 10 && n[Blue] > 10 && n[Black] > 10 && n[Red] > 10;
}

qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

class TestPreviewKinds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void traceAndTextInMainWindow();
    void traceInPicker();
    void damagedTraceShowsCaption();
    void listReplacedByDirectory();
    void listReplacedByPicker();
    void hostilePictures();
    void newerRequestSupersedes();

private:
    QString path(const QString &name) const { return m_tmp.filePath(name); }
    void settle() { QTRY_VERIFY(!m_main->previewPending()); }
    void down() { QTest::keyClick(m_main->advGrid, Qt::Key_Down); }
    QTemporaryDir m_tmp;
    TfrmMain *m_main = nullptr;
    StubDialogs m_dialogs;
};

void TestPreviewKinds::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/trace/sample.ab1"), path("A01_A01DNA1120.ab1")));
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/trace/truncated.ab1"), path("B02_cut.ab1")));
    QFile fasta(path("reads.fasta"));
    QVERIFY(fasta.open(QIODevice::WriteOnly));
    fasta.write(">1120 样品甲\nACGTACGTACGTTTGA\nGGATCCAAGCT\n");
    fasta.close();
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QVERIFY(red.save(path("old.png")));
    QVERIFY(QDir(m_tmp.path()).mkpath(QStringLiteral("blue")));
    QVERIFY(QDir(m_tmp.path()).mkpath(QStringLiteral("empty")));
    QImage blue(64, 48, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    for (const char *n : {"blue/1.png", "blue/2.png", "blue/3.png"})
        QVERIFY(blue.save(path(QLatin1String(n))));
}

void TestPreviewKinds::init()
{
    m_main = new TfrmMain;
    m_main->setDialogs(&m_dialogs);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    m_main->advGrid->setFocus();
}

void TestPreviewKinds::cleanup()
{
    delete m_main;
    m_main = nullptr;
}

void TestPreviewKinds::traceAndTextInMainWindow()
{
    m_main->list()->fillGrid({path("old.png"), path("A01_A01DNA1120.ab1"), path("reads.fasta")});
    QLabel *img = m_main->ImgView;
    down();
    settle();
    QVERIFY(img->isVisible());
    QVERIFY2(allFourBases(img), qPrintable(QStringLiteral("%1").arg(hues(img).size())));
    down();
    settle();
    QVERIFY(img->isVisible());
    const QList<int> text = hues(img);
    QVERIFY(text[Black] > 30);  // the lines, in black on white
    QCOMPARE(text[Green] + text[Blue] + text[Red], 0);
}

void TestPreviewKinds::traceInPicker()
{
    TfrmLoadPic dlg;
    dlg.setDirectory(m_tmp.path());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.fcbFilt->setCurrentIndex(10);  // 测序图谱文件(*.ab1)
    FileListBox *l = dlg.flbFileList;
    QCOMPARE(l->count(), 2);
    QCOMPARE(l->item(0)->text(), QStringLiteral("A01_A01DNA1120.ab1"));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(0)).center());
    QTRY_VERIFY(!dlg.previewPending());
    QVERIFY(dlg.ImgView->isVisible());
    QCOMPARE(dlg.ImgView->pixmap().size(), QSize(121, 120));
    QVERIFY(allFourBases(dlg.ImgView));
    QCOMPARE(dlg.lbInfo->text(), QString());  // no picture size for a trace
    // The damaged one: the frame is empty and shows its caption.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(1)).center());
    QTRY_VERIFY(!dlg.previewPending());
    QVERIFY(dlg.ImgView->pixmap().isNull());
    QCOMPARE(dlg.Panel3->text(), QStringLiteral("空空如也"));
}

void TestPreviewKinds::damagedTraceShowsCaption()
{
    m_main->list()->fillGrid({path("A01_A01DNA1120.ab1"), path("B02_cut.ab1"), path("A01_A01DNA1120.ab1")});
    down();
    settle();
    QVERIFY(m_main->ImgView->isVisible());
    QVERIFY(m_main->ImgView->pixmap().isNull());
    QCOMPARE(m_main->Panel4->text(), QStringLiteral("空空如也"));
    // The window goes on: the next trace is drawn.
    down();
    settle();
    QVERIFY(allFourBases(m_main->ImgView));
}

void TestPreviewKinds::listReplacedByDirectory()
{
    m_main->list()->fillGrid({path("reads.fasta"), path("old.png")});
    down();
    settle();
    QCOMPARE(hues(m_main->ImgView)[Red], 129 * 97);  // 64 x 48 fitted: 129 x 97
    // 目录 replaces the list: the frame shows the new current row at once.
    m_dialogs.folder = path("blue");
    whenModal<TfrmDir>([](TfrmDir *d) {
        d->SpeedButton1->click();
        d->bbtnOk->click();
    });
    m_main->actOpenDir->trigger();
    QCOMPARE(m_main->list()->RowCount(), 4);
    QVERIFY(m_main->ImgView->pixmap().isNull() || hues(m_main->ImgView)[Red] == 0);
    settle();
    QVERIFY(m_main->advGrid->currentRow() >= 1);
    QCOMPARE(hues(m_main->ImgView)[Blue], 129 * 97);
    QCOMPARE(hues(m_main->ImgView)[Red], 0);
    // A folder without files: an empty list, and the frame shows its caption.
    m_dialogs.folder = path("empty");
    whenModal<TfrmDir>([](TfrmDir *d) {
        d->SpeedButton1->click();
        d->bbtnOk->click();
    });
    m_main->actOpenDir->trigger();
    settle();
    QCOMPARE(m_main->list()->Cells(ColOldName, 1), QString());
    QVERIFY(!m_main->ImgView->isVisible() || m_main->ImgView->pixmap().isNull());
    QCOMPARE(m_main->Panel4->text(), QStringLiteral("空空如也"));
}

void TestPreviewKinds::listReplacedByPicker()
{
    m_main->list()->fillGrid({path("reads.fasta"), path("old.png")});
    down();
    settle();
    QVERIFY(hues(m_main->ImgView)[Red] > 0);
    whenModal<TfrmLoadPic>([this](TfrmLoadPic *d) {
        d->setDirectory(path("blue"));
        d->sbtAddAllClick();
        d->bbtnOk->click();
    });
    m_main->actOpenFile->trigger();
    QCOMPARE(m_main->list()->RowCount(), 4);
    settle();
    QCOMPARE(hues(m_main->ImgView)[Blue], 129 * 97);
    QCOMPARE(hues(m_main->ImgView)[Red], 0);
}

void TestPreviewKinds::hostilePictures()
{
    // Tiny files declaring enormous pictures (make_hostile_pictures.py): moving
    // through them, the frame stays empty and the memory bounded, and the
    // picture after them is drawn.
    const QString dir = QStringLiteral(TEST_DATA_DIR "/hostile_pictures/");
    const QStringList hostile{dir + "progressive_30000.jpg", dir + "rle_16384.bmp", dir + "png_30000.png",
                              dir + "baseline_30000.jpg"};
    QStringList paths = hostile;
    paths.prepend(path("reads.fasta"));
    paths << hostile << path("old.png");
    m_main->list()->fillGrid(paths);
    // The peak from here on is what the preview takes (clear_refs resets it).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = statusKiB(reset ? "VmRSS:" : "VmHWM:");
    QVERIFY(before > 0);

    for (int i = 0; i < 4; ++i) {
        down();  // onto a hostile picture, and at once away from it again
        QCoreApplication::processEvents();
        QVERIFY(m_main->ImgView->isVisible());
    }
    for (int i = 0; i < 4; ++i) {
        down();  // onto each of them again, this time waiting for its end
        settle();
        QVERIFY(m_main->ImgView->isVisible());
        // The first three are refused; the baseline one is decoded at an
        // eighth, whatever its few bytes give.
        if (i < 3)
            QVERIFY2(m_main->ImgView->pixmap().isNull(), qPrintable(hostile.at(i)));
    }
    down();
    settle();
    QCOMPARE(hues(m_main->ImgView)[Red], 129 * 97);
    const qint64 grown = statusKiB("VmHWM:") - before;
    QVERIFY2(grown < 256 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown)));
}

void TestPreviewKinds::newerRequestSupersedes()
{
    QImage big(3000, 3000, QImage::Format_RGB32);
    big.fill(qRgb(0, 160, 0));
    QVERIFY(big.save(path("big.png"), "PNG", 0));
    PreviewLoader loader;
    QList<FilePreview> ready;
    connect(&loader, &PreviewLoader::ready, this, [&ready](const FilePreview &p) { ready << p; });
    // Only the newest of several requests lands.
    loader.request(path("big.png"), QSize(129, 124));
    loader.request(path("A01_A01DNA1120.ab1"), QSize(129, 124));
    loader.request(path("old.png"), QSize(129, 124));
    QVERIFY(loader.pending());
    QTRY_VERIFY(!loader.pending());
    QTest::qWait(100);  // nothing older arrives after it
    QCOMPARE(ready.size(), 1);
    const FilePreview got = ready.at(0);
    QCOMPARE(int(got.kind), int(PreviewKind::Picture));
    QCOMPARE(got.pictureSize, QSize(64, 48));
    // A request called off never lands.
    loader.request(path("big.png"), QSize(129, 124));
    loader.cancel();
    QVERIFY(!loader.pending());
    QTest::qWait(300);
    QCOMPARE(ready.size(), 1);
}

QTEST_MAIN(TestPreviewKinds)
#include "tst_previewkinds.moc"

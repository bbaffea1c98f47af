/*
 * Tests the picture preview on the main window and the file picker behind its file command. Each
 * test gets a fresh window from init() and loses it in cleanup(), while the fixture files written
 * once by initTestCase() stay in the shared temporary folder. Preview drawing runs after the event
 * loop gets control, so tests call settle() before reading the pixmap. The picker tests arm a
 * zero-interval single shot before triggering the command; it fires inside the modal dialog's own
 * event loop and drives the dialog from there.
 */
#include "core/renamelist.h"
#include "forms/filtercombobox.h"
#include "forms/loadPicture.h"
#include "forms/main.h"
#include "forms/renamegrid.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The preview draws the picture scaled to fit and centred, and fills the rest of the label with
// this colour.
const QRgb kWhite = qRgb(255, 255, 255);

// A range test rather than an exact match, so the red still counts after JPEG compression and
// scaling.
bool reddish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

} // namespace

class TestMainPreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startsVisibleAndEmpty();
    void previewFollowsRowChanges();
    void refillRedrawsNothing();
    void openFilePicksInListOrder();
    void openFileCancelledLeavesList();

private:
    // Only builds a path inside the temporary folder, so it also names files that are never
    // written, such as gone.jpg and note.txt.
    QString path(const char *name) const { return m_tmp.filePath(QLatin1String(name)); }
    void clickRow(int row, int col = ColOldName);
    void settle();
    // Lives as long as the test object, so the files from initTestCase() are there for every test.
    QTemporaryDir m_tmp;
    TfrmMain *m_main = nullptr;
};

void TestMainPreview::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // A landscape JPEG and a portrait TIFF with an upper-case extension, so the two scaling
    // directions are checked against the label's fixed size.
    QImage red(640, 480, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QVERIFY(red.save(path("red.jpg"), "JPEG", 95));
    QImage tall(480, 640, QImage::Format_RGB32);
    tall.fill(qRgb(255, 0, 0));
    QVERIFY(tall.save(path("scan.TIFF"), "TIFF"));
    QImage c(16, 16, QImage::Format_RGB32);
    c.fill(Qt::blue);
    QVERIFY(c.save(path("c.png")));
    QVERIFY(c.save(path("a.png")));
    QVERIFY(c.save(path("B.png")));
    QFile t(path("song.mp3"));
    // Opening for writing creates an empty file, which stands as a row that is not an image; the
    // file closes when t goes out of scope.
    QVERIFY(t.open(QIODevice::WriteOnly));
}

void TestMainPreview::init()
{
    m_main = new TfrmMain;
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
}

void TestMainPreview::cleanup()
{
    delete m_main;
    m_main = nullptr;
}

void TestMainPreview::settle()
{
    // Polls while processing events and fails after the default timeout if a preview is still
    // queued.
    QTRY_VERIFY(!m_main->previewPending());
}

void TestMainPreview::clickRow(int row, int col)
{
    RenameGrid *g = m_main->advGrid;
    // List rows count from 1 and model rows from 0, hence row - 1.
    const QRect r = g->visualRect(m_main->list()->index(row - 1, col));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

void TestMainPreview::startsVisibleAndEmpty()
{
    QVERIFY(m_main->ImgView->isVisible());
    QVERIFY(m_main->ImgView->pixmap().isNull());
    QCOMPARE(m_main->ImgView->size(), QSize(129, 124));
    QCOMPARE(m_main->Panel4->text(), QStringLiteral("空空如也"));
}

void TestMainPreview::previewFollowsRowChanges()
{
    m_main->list()->fillGrid({path("red.jpg"), path("song.mp3"), path("gone.jpg"), path("scan.TIFF")});
    QLabel *img = m_main->ImgView;
    // The grid is filled with the cursor on row 1, yet no preview is drawn until the cursor moves.
    QVERIFY(img->pixmap().isNull());  // the fill alone draws nothing
    m_main->advGrid->setFocus();
    QTest::keyClick(m_main->advGrid, Qt::Key_Down);  // song.mp3
    QCOMPARE(m_main->advGrid->currentRow(), 2);
    QTRY_VERIFY(img->isHidden());
    QTest::keyClick(m_main->advGrid, Qt::Key_Down);  // gone.jpg: visible, empty frame
    QTRY_VERIFY(img->isVisible());
    settle();
    QVERIFY(img->pixmap().isNull());
    QTest::keyClick(m_main->advGrid, Qt::Key_Down);  // scan.TIFF, 480 x 640: X 18, width 93
    settle();
    QVERIFY(img->isVisible());
    QImage shown = img->pixmap().toImage();
    QCOMPARE(shown.size(), QSize(129, 124));
    // The 480 x 640 picture is scaled by 124 / 640 to 93 x 124, then centred with (129 - 93) / 2 =
    // 18 columns of white on the left, so columns 18 to 110 are red and 17 and 111 are white.
    QCOMPARE(shown.pixel(17, 60), kWhite);
    QVERIFY(reddish(shown.pixel(18, 60)));
    QVERIFY(reddish(shown.pixel(110, 60)));
    QCOMPARE(shown.pixel(111, 60), kWhite);
    // A click on a cell that cannot take the cursor leaves cursor and preview.
    const qint64 tiff = img->pixmap().cacheKey();
    clickRow(1);
    // Gives any preview work queued by the click a chance to start before settle(), so an unwanted
    // redraw would show up in the cache key.
    QTest::qWait(50);
    settle();
    QCOMPARE(m_main->advGrid->currentRow(), 4);
    QCOMPARE(img->pixmap().cacheKey(), tiff);
    clickRow(1, ColNewName);  // the cursor moves, and the preview with it
    QCOMPARE(m_main->advGrid->currentRow(), 1);
    settle();
    shown = img->pixmap().toImage();
    // Here 129 / 640 scales the height 480 to about 97, centred with (124 - 97) / 2 rounded to 14
    // rows of white above, so rows 14 to 110 are red.
    QCOMPARE(shown.pixel(64, 13), kWhite);  // 640 x 480: Y 14, height 97
    QVERIFY(reddish(shown.pixel(64, 14)));
    QVERIFY(reddish(shown.pixel(64, 110)));
    QCOMPARE(shown.pixel(64, 111), kWhite);
}

void TestMainPreview::refillRedrawsNothing()
{
    m_main->list()->fillGrid({path("note.txt"), path("red.jpg")});
    m_main->advGrid->setFocus();
    QTest::keyClick(m_main->advGrid, Qt::Key_Down);
    QTRY_VERIFY(!m_main->ImgView->pixmap().isNull());
    settle();
    const qint64 drawn = m_main->ImgView->pixmap().cacheKey();
    QVERIFY(!m_main->ImgView->pixmap().isNull());
    // After the refill row 2 holds a different file and the cursor is back on row 1, yet the
    // pixmap keeps its cache key, so the refill did not redraw the preview.
    m_main->list()->fillGrid({path("note.txt"), path("c.png")});  // row 2 now holds another file
    QCOMPARE(m_main->advGrid->currentRow(), 1);  // a fill puts the cursor on the first row
    QCOMPARE(m_main->ImgView->pixmap().cacheKey(), drawn);
}

void TestMainPreview::openFilePicksInListOrder()
{
    // Clears the remembered folder so the picker opens in the home folder, as the lambda checks.
    TfrmLoadPic::forgetLastDirectory();
    bool seen = false;
    // The QVERIFY and QCOMPARE calls inside only leave the lambda, so seen shows afterwards that
    // the dialog was actually reached.
    QTimer::singleShot(0, this, [&] {
        auto *dlg = qobject_cast<TfrmLoadPic *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        seen = true;
        QCOMPARE(dlg->directory(), QDir::cleanPath(QDir::homePath()));
        dlg->setDirectory(m_tmp.path());
        dlg->fcbFilt->setCurrentIndex(7);  // *.png: a.png, B.png, c.png
        FileListBox *l = dlg->flbFileList;
        QCOMPARE(l->count(), 3);
        // Picked c, then a: they arrive in the list's order.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, l->visualItemRect(l->item(2)).center());
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::ControlModifier, l->visualItemRect(l->item(0)).center());
        QTest::mouseClick(dlg->bbtnOk, Qt::LeftButton);
    });
    m_main->actOpenFile->trigger();
    QVERIFY(seen);
    RenameList *list = m_main->list();
    // RowCount includes row 0 as well as one row per file, so two picked files give 3.
    QCOMPARE(list->RowCount(), 3);
    QCOMPARE(list->OldPath(1), path("a.png"));
    QCOMPARE(list->OldPath(2), path("c.png"));
    // The folder column keeps a trailing slash.
    QCOMPARE(list->Cells(ColDir, 1), m_tmp.path() + QLatin1Char('/'));
    // The next picker opens where this one ended.
    TfrmLoadPic next;
    // A picker that is only constructed already starts in the folder that the last accepted picker
    // used.
    QCOMPARE(next.directory(), m_tmp.path());
}

void TestMainPreview::openFileCancelledLeavesList()
{
    m_main->list()->fillGrid({path("red.jpg")});
    QTimer::singleShot(0, this, [&] {
        auto *dlg = qobject_cast<TfrmLoadPic *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        dlg->setDirectory(m_tmp.path());
        // Fills the picker's selection so that OK is enabled; reject() must still leave the list
        // exactly as it was.
        dlg->sbtAddAllClick();
        QVERIFY(dlg->bbtnOk->isEnabled());
        dlg->reject();
    });
    m_main->actOpenFile->trigger();
    // One file plus row 0.
    QCOMPARE(m_main->list()->RowCount(), 2);
    QCOMPARE(m_main->list()->OldPath(1), path("red.jpg"));
}

QTEST_MAIN(TestMainPreview)
#include "tst_mainpreview.moc"

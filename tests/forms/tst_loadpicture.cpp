/*
 * Drives the picture-loading dialog TfrmLoadPic against a fixed tree of images, text files and
 * directories built once in a temporary directory. init() makes a new dialog for each test, opened
 * on that tree after clearing the remembered last directory, and cleanup() deletes it. click()
 * selects list rows with the mouse and waits until the preview drawn off the window thread has
 * landed. The tests cover captions, list contents, selection modes, the status and size texts, the
 * preview frame, the directory and drive boxes, and path joining, including a file name that is
 * not valid text.
 */
#include "core/global.h"
#include "forms/filtercombobox.h"
#include "forms/loadPicture.h"
#include "platform/fsnames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes a solid-colour image of the given size. On failure, QVERIFY records the failure and
// returns only from this helper, not from the calling test.
void writeImage(const QString &path, int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QVERIFY(img.save(path));
}

// Writes a one-byte file, used for content that no image decoder can read, even under an image
// extension such as broken.gif.
void writeText(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Returns the item texts in display order, for whole-list comparisons.
QStringList texts(const QListWidget *l)
{
    QStringList t;
    for (int i = 0; i < l->count(); ++i)
        t << l->item(i)->text();
    return t;
}

bool hasPicture(const QLabel *l)
{
    return !l->pixmap().isNull();
}

} // namespace

class TestLoadPicture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layout_data();
    void layout();
    void startState();
    void filterEntries();
    void listContent();
    void oneSelection();
    void shiftRange();
    void ctrlToggleAndDeselectAll();
    void keyboardMove();
    void selectAll();
    void textAfterPicture();
    void undecodablePicture();
    void previewSwitchOff();
    void modeChangeResets();
    void directoryTree();
    void reopeningShownDirectoryKeepsSelection();
    void filterChangeResets();
    void customMask();
    void listOrderNotClickOrder();
    void rootPaths();
    void opensWherePreviousEnded();
    void driveBox();
    void nonUtf8Name();

private:
    void click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // Owns the whole test tree, which is removed when the test object is destroyed.
    QTemporaryDir m_tmp;
    QString m_dir;
    // Created in init() and deleted in cleanup(), so no selection or custom filter carries over
    // between tests.
    TfrmLoadPic *m_dlg = nullptr;
};

// pics holds four images with distinct sizes for the size label, a hidden file and a hidden
// directory, a subdirectory holding one image, two plain files and a fake GIF. twelve holds twelve
// small PNGs for select-all.
void TestLoadPicture::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_dir = m_tmp.path() + QStringLiteral("/pics");
    QVERIFY(QDir().mkpath(m_dir + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(m_dir + QStringLiteral("/.secret")));
    QVERIFY(QDir().mkpath(m_dir + QStringLiteral("/Beta")));
    QVERIFY(QDir().mkpath(m_tmp.path() + QStringLiteral("/twelve")));
    writeImage(m_dir + QStringLiteral("/A.jpg"), 640, 480, qRgb(255, 0, 0));
    writeImage(m_dir + QStringLiteral("/b.jpg"), 480, 640, qRgb(0, 0, 255));
    writeImage(m_dir + QStringLiteral("/c.jpg"), 16, 16, qRgb(0, 255, 0));
    writeImage(m_dir + QStringLiteral("/d.PNG"), 30, 20, qRgb(0, 0, 0));
    writeImage(m_dir + QStringLiteral("/.hidden.jpg"), 8, 8, qRgb(0, 0, 0));
    writeImage(m_dir + QStringLiteral("/sub/x.jpg"), 8, 8, qRgb(0, 0, 0));
    writeText(m_dir + QStringLiteral("/note.txt"));
    writeText(m_dir + QStringLiteral("/report.doc"));
    writeText(m_dir + QStringLiteral("/broken.gif"));
    for (int i = 1; i <= 12; ++i)
        writeImage(m_tmp.path() + QStringLiteral("/twelve/p%1.png").arg(i), 4, 4, qRgb(9, 9, 9));
}

void TestLoadPicture::init()
{
    // Without this, the dialog would open where a previous test left it, because
    // opensWherePreviousEnded shows that the last directory is remembered across dialogs.
    TfrmLoadPic::forgetLastDirectory();
    m_dlg = new TfrmLoadPic;
    m_dlg->setDirectory(m_dir);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
}

void TestLoadPicture::cleanup()
{
    delete m_dlg;
    m_dlg = nullptr;
}

void TestLoadPicture::click(int row, Qt::KeyboardModifiers mods)
{
    FileListBox *l = m_dlg->flbFileList;
    QVERIFY(row < l->count());
    // List clicks go to the viewport, at the centre of the item's own rectangle, so the row hit
    // does not depend on item height.
    const QRect r = l->visualItemRect(l->item(row));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, mods, r.center());
    // The preview is drawn off the window's thread: wait until it lands.
    QTRY_VERIFY(!m_dlg->previewPending());
}

// Columns: object name, expected caption (the title for group boxes, the text for other widgets)
// and expected tooltip.
void TestLoadPicture::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::newRow("dlbFoldList") << "dlbFoldList" << "" << "双击打开目录";
    QTest::newRow("GroupBox1") << "GroupBox1" << "当前图片" << "";
    QTest::newRow("ckbSelType") << "ckbSelType" << "增强方式" << "使用Shift或Ctrl快速选择";
    QTest::newRow("GroupBox4") << "GroupBox4" << "格式选择" << "";
    QTest::newRow("lbUser") << "lbUser" << "自定义" << "";
    QTest::newRow("ledtUser") << "ledtUser" << "*.*" << "";
    QTest::newRow("sbtAddEx") << "sbtAddEx" << "增加" << "";
    QTest::newRow("GroupBox3") << "GroupBox3" << "预览" << "";
    QTest::newRow("Panel3") << "Panel3" << "空空如也" << "";
    QTest::newRow("lbInfo") << "lbInfo" << "" << "";
    QTest::newRow("ckbViewPic") << "ckbViewPic" << "预览" << "";
    QTest::newRow("sbtAddAll") << "sbtAddAll" << "全部选中" << "";
    QTest::newRow("bbtnOk") << "bbtnOk" << "确定" << "";
    QTest::newRow("bbtnCancel") << "bbtnCancel" << "取消" << "";
}

void TestLoadPicture::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("调入图像"));
    QCOMPARE(m_dlg->size(), QSize(497, 469));
    const QWidget *w = m_dlg->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    // A widget without a text property gives an invalid QVariant, whose string is empty, which is
    // what rows such as dlbFoldList and lbInfo expect.
    const QVariant t = qobject_cast<const QGroupBox *>(w) ? w->property("title") : w->property("text");
    QCOMPARE(t.toString(), text);
    QCOMPARE(w->toolTip(), hint);
}

void TestLoadPicture::startState()
{
    // Enhanced mode starts on, which maps to ExtendedSelection. OK is the default button but stays
    // disabled until something is selected.
    QVERIFY(m_dlg->ckbSelType->isChecked());
    QCOMPARE(m_dlg->flbFileList->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(m_dlg->ckbViewPic->isChecked());
    QVERIFY(!m_dlg->bbtnOk->isEnabled());
    QVERIFY(m_dlg->bbtnOk->isDefault());
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QString());
    QCOMPARE(m_dlg->lbInfo->text(), QString());
    QVERIFY(m_dlg->ImgView->isVisible());
    QVERIFY(!hasPicture(m_dlg->ImgView));
    QCOMPARE(m_dlg->ImgView->size(), QSize(121, 120));
    QCOMPARE(m_dlg->Panel3->size(), QSize(125, 124));
    QCOMPARE(m_dlg->fcbFilt->currentIndex(), 0);
    QCOMPARE(m_dlg->flbFileList->mask(),
             QStringLiteral("*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif"));
    // Esc closes with the Cancel result.
    QTest::keyClick(m_dlg, Qt::Key_Escape);
    QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
}

void TestLoadPicture::filterEntries()
{
    FilterComboBox *f = m_dlg->fcbFilt;
    // Fifteen entries. The last five, at indexes 10 to 14, are checked with their masks below.
    QCOMPARE(f->count(), 15);
    const QStringList tail{"测序图谱文件(*.ab1)", "序列文件(*.seq)", "文本文件(*.txt)", "MP3(*.mp3)",
                           "全部文件(*.*)"};
    const QStringList tailMasks{"*.ab1", "*.seq", "*.txt", "*.mp3", "*.*"};
    for (int i = 0; i < 5; ++i) {
        f->setCurrentIndex(10 + i);
        QCOMPARE(f->currentText(), tail.at(i));
        QCOMPARE(f->mask(), tailMasks.at(i));
        QCOMPARE(m_dlg->flbFileList->mask(), tailMasks.at(i));  // handed to the list
    }
    QCOMPARE(f->itemText(0), QStringLiteral("图片文件"));
    QCOMPARE(f->itemText(7), QStringLiteral("photoshop(*.png)"));
}

void TestLoadPicture::listContent()
{
    // Hidden files left out, case-insensitive order, masks as wildcards.
    QCOMPARE(texts(m_dlg->flbFileList),
             (QStringList{"A.jpg", "b.jpg", "broken.gif", "c.jpg", "d.PNG"}));
    // Masks match extensions case-insensitively (d.PNG under *.png) and by name only, so
    // broken.gif is listed as a picture. .hidden.jpg never appears.
    m_dlg->fcbFilt->setCurrentIndex(14);  // 全部文件(*.*)
    QCOMPARE(texts(m_dlg->flbFileList),
             (QStringList{"A.jpg", "b.jpg", "broken.gif", "c.jpg", "d.PNG", "note.txt", "report.doc"}));
}

void TestLoadPicture::oneSelection()
{
    click(0);  // A.jpg, 640 x 480
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:1个图片"));
    QVERIFY(m_dlg->bbtnOk->isEnabled());
    QVERIFY(hasPicture(m_dlg->ImgView));
    QCOMPARE(m_dlg->ImgView->pixmap().size(), QSize(121, 120));
    QCOMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:640 高:480"));
    // 640x480 in 121x120: 121 x 90.75 -> 91 at Y 14.5 -> 14.
    const QImage shown = m_dlg->ImgView->pixmap().toImage();
    // The image covers rows 14 to 104 (14 + 91 = 105), so row 13 above it and row 105 below it are
    // the white background.
    QCOMPARE(shown.pixel(60, 13), qRgb(255, 255, 255));
    // Scaling may blend edge colours, so the first image row is checked against thresholds rather
    // than exact red.
    QVERIFY(qRed(shown.pixel(60, 14)) > 200 && qBlue(shown.pixel(60, 14)) < 60);
    QCOMPARE(shown.pixel(60, 105), qRgb(255, 255, 255));
}

void TestLoadPicture::shiftRange()
{
    click(0);
    click(3, Qt::ShiftModifier);  // A .. c: four files, c.jpg clicked last
    QCOMPARE(m_dlg->flbFileList->selectedItems().size(), 4);
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:4个图片"));
    // The size label follows the clicked end of the range, c.jpg, not the anchor.
    QCOMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:16 高:16"));
}

void TestLoadPicture::ctrlToggleAndDeselectAll()
{
    click(0);
    click(1, Qt::ControlModifier);  // adds b.jpg, previews it
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:2个图片"));
    QCOMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:480 高:640"));
    const qint64 shown = m_dlg->ImgView->pixmap().cacheKey();
    click(0, Qt::ControlModifier);  // removes the focused item: no new preview
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:1个图片"));
    // An unchanged cache key means the pixmap was not replaced.
    QCOMPARE(m_dlg->ImgView->pixmap().cacheKey(), shown);
    QCOMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:480 高:640"));
    click(1, Qt::ControlModifier);  // nothing selected now; OK stays enabled
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:0个图片"));
    QVERIFY(m_dlg->bbtnOk->isEnabled());
    QTest::mouseClick(m_dlg->bbtnOk, Qt::LeftButton);
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    // Accepting with nothing selected returns an empty path list, not the last previewed file.
    QCOMPARE(m_dlg->selectedPaths(), QStringList());
}

void TestLoadPicture::keyboardMove()
{
    click(0);
    m_dlg->flbFileList->setFocus();
    QTest::keyClick(m_dlg->flbFileList, Qt::Key_Down);  // moves to b.jpg and selects it
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:1个图片"));
    // The keyboard path bypasses click(), so the wait for the off-thread preview happens here
    // instead.
    QTRY_COMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:480 高:640"));
}

void TestLoadPicture::selectAll()
{
    m_dlg->setDirectory(m_tmp.path() + QStringLiteral("/twelve"));
    QTest::mouseClick(m_dlg->sbtAddAll, Qt::LeftButton);
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:12个图片"));
    QVERIFY(m_dlg->bbtnOk->isEnabled());
    QVERIFY(!hasPicture(m_dlg->ImgView));  // selecting all previews nothing
    QCOMPARE(m_dlg->lbInfo->text(), QString());
    // In an empty list the count is 0 and OK keeps its state, enabled or not.
    m_dlg->fcbFilt->setCurrentIndex(13);  // MP3
    QCOMPARE(m_dlg->flbFileList->count(), 0);
    QTest::mouseClick(m_dlg->sbtAddAll, Qt::LeftButton);
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:0个图片"));
    // The filter change has already reset OK to disabled, and select-all on an empty list does not
    // re-enable it.
    QVERIFY(!m_dlg->bbtnOk->isEnabled());
}

void TestLoadPicture::textAfterPicture()
{
    // With every file shown, the rows are A, b, broken, c, d, note, report (indexes 0 to 6).
    m_dlg->fcbFilt->setCurrentIndex(14);
    click(0);  // A.jpg
    QVERIFY(hasPicture(m_dlg->ImgView));
    click(6);  // report.doc: nothing the frame can show
    QCOMPARE(m_dlg->flbFileList->currentItem()->text(), QStringLiteral("report.doc"));
    // The frame is hidden for a file it cannot show, and the size label still describes the last
    // picture.
    QVERIFY(m_dlg->ImgView->isHidden());
    QCOMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:640 高:480"));
    click(5);  // note.txt: its first line, the size label as it was
    QCOMPARE(m_dlg->flbFileList->currentItem()->text(), QStringLiteral("note.txt"));
    // The text file is drawn into the frame as a picture, unlike report.doc.
    QVERIFY(m_dlg->ImgView->isVisible());
    QVERIFY(hasPicture(m_dlg->ImgView));
    QCOMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:640 高:480"));
    click(3);  // c.jpg: the frame comes back
    QVERIFY(m_dlg->ImgView->isVisible());
    QCOMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:16 高:16"));
}

void TestLoadPicture::undecodablePicture()
{
    click(0);
    click(2);  // broken.gif holds text
    QCOMPARE(m_dlg->flbFileList->currentItem()->text(), QStringLiteral("broken.gif"));
    QVERIFY(m_dlg->ImgView->isVisible());
    QVERIFY(!hasPicture(m_dlg->ImgView));
    // A failed decode leaves the frame visible but empty and reports a size of 0 by 0, unlike
    // report.doc, which hides the frame.
    QCOMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:0 高:0"));
}

void TestLoadPicture::previewSwitchOff()
{
    m_dlg->ckbViewPic->click();
    QVERIFY(!m_dlg->ckbViewPic->isChecked());
    click(0);
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:1个图片"));
    // With preview off, selection is still counted but neither the frame nor the size label is
    // filled.
    QVERIFY(!hasPicture(m_dlg->ImgView));
    QCOMPARE(m_dlg->lbInfo->text(), QString());
}

void TestLoadPicture::modeChangeResets()
{
    click(0);
    QVERIFY(m_dlg->bbtnOk->isEnabled());
    // Leaving enhanced mode switches to MultiSelection and clears the selection, OK, status text,
    // size label and picture, as on first opening.
    m_dlg->ckbSelType->click();
    QCOMPARE(m_dlg->flbFileList->selectionMode(), QAbstractItemView::MultiSelection);
    QCOMPARE(m_dlg->flbFileList->selectedItems().size(), 0);
    QVERIFY(!m_dlg->bbtnOk->isEnabled());
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QString());
    QVERIFY(!hasPicture(m_dlg->ImgView));
    QCOMPARE(m_dlg->lbInfo->text(), QString());
    // Simple mode: each click toggles its item.
    click(0);
    click(2);
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:2个图片"));
    click(0);
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:1个图片"));
    // Clicking 0, then 2, then 0 again leaves only broken.gif selected.
    QCOMPARE(m_dlg->selectedPaths(), QStringList{m_dir + QStringLiteral("/broken.gif")});
}

void TestLoadPicture::directoryTree()
{
    DirectoryListBox *tree = m_dlg->dlbFoldList;
    QStringList shown = texts(tree);
    // Ancestors first, then the visible subdirectories in case-insensitive order.
    QCOMPARE(shown.first(), QStringLiteral("/"));
    // The last three entries are the open directory and its two visible subdirectories; .secret is
    // left out.
    QCOMPARE(shown.mid(shown.size() - 3), (QStringList{"pics", "Beta", "sub"}));
    // A.jpg is selected first so that the reset caused by opening a directory can be seen in OK
    // and the texts.
    click(0);
    QVERIFY(m_dlg->bbtnOk->isEnabled());
    // A single click only highlights.
    const QRect subRect = tree->visualItemRect(tree->item(tree->count() - 1));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, subRect.center());
    QCOMPARE(m_dlg->directory(), m_dir);
    QVERIFY(m_dlg->bbtnOk->isEnabled());
    // A double-click opens, and the change resets the selection look.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, subRect.center());
    QCOMPARE(m_dlg->directory(), m_dir + QStringLiteral("/sub"));
    QCOMPARE(texts(m_dlg->flbFileList), QStringList{"x.jpg"});
    QVERIFY(!m_dlg->bbtnOk->isEnabled());
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QString());
    QCOMPARE(m_dlg->lbInfo->text(), QString());
    QVERIFY(!hasPicture(m_dlg->ImgView));
    // Enter opens the highlighted directory (the parent here) without closing the dialog.
    tree->setCurrentRow(tree->count() - 2);
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(m_dlg->directory(), m_dir);
    QVERIFY(m_dlg->isVisible());
    // A directory that cannot be read lists nothing; its ancestors stay reachable.
    m_dlg->setDirectory(m_dir + QStringLiteral("/gone"));
    QCOMPARE(m_dlg->flbFileList->count(), 0);
    QCOMPARE(texts(tree).last(), QStringLiteral("gone"));
    // The tree lists "/", one entry per component of m_dir, then gone. For an m_dir of /t/x/pics,
    // that is 3 slashes + 2 = 5 entries: /, t, x, pics, gone.
    QCOMPARE(texts(tree).size(), m_dir.count(QLatin1Char('/')) + 2);
}

void TestLoadPicture::reopeningShownDirectoryKeepsSelection()
{
    click(0);
    click(1, Qt::ControlModifier);
    DirectoryListBox *tree = m_dlg->dlbFoldList;
    QListWidgetItem *shown = tree->currentItem();  // the open directory, highlighted
    QCOMPARE(shown->text(), QStringLiteral("pics"));
    // Opening it again is no change of directory: the selection and its look stay.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                       tree->visualItemRect(shown).center());
    tree->setCurrentItem(tree->findItems(QStringLiteral("pics"), Qt::MatchExactly).first());
    QTest::keyClick(tree, Qt::Key_Return);
    // A trailing separator names the same directory, so this is no change either.
    m_dlg->setDirectory(m_dir + QLatin1Char('/'));
    QCOMPARE(m_dlg->directory(), m_dir);
    QCOMPARE(m_dlg->flbFileList->selectedItems().size(), 2);
    QVERIFY(m_dlg->bbtnOk->isEnabled());
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QStringLiteral("共选中:2个图片"));
    QCOMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:480 高:640"));
    QVERIFY(hasPicture(m_dlg->ImgView));
    // Choosing the root that is already shown in the drive box changes nothing either.
    m_dlg->setDirectory(QStringLiteral("/"));
    // The item is added by hand, so the check does not depend on what the real root holds.
    m_dlg->flbFileList->addItem(QStringLiteral("x.jpg"));
    m_dlg->flbFileList->item(m_dlg->flbFileList->count() - 1)->setSelected(true);
    // Index 0 of the drive box is "/" (see driveBox), the directory already shown.
    m_dlg->dcbDirverChange(0);
    QVERIFY(m_dlg->flbFileList->findItems(QStringLiteral("x.jpg"), Qt::MatchExactly).first()->isSelected());
}

void TestLoadPicture::filterChangeResets()
{
    click(0);
    m_dlg->fcbFilt->setCurrentIndex(3);  // Bitmaps: none here
    QCOMPARE(m_dlg->flbFileList->count(), 0);
    QVERIFY(!m_dlg->bbtnOk->isEnabled());
    QCOMPARE(m_dlg->sbInfo->currentMessage(), QString());
    QCOMPARE(m_dlg->lbInfo->text(), QString());
    QVERIFY(!hasPicture(m_dlg->ImgView));
}

void TestLoadPicture::customMask()
{
    click(0);
    // Surrounding spaces and tabs are trimmed. The entry is appended at index 15 as 自定义(*.doc) and
    // becomes current, which resets the selection as any filter change does.
    m_dlg->ledtUser->setText(QStringLiteral(" \t*.doc "));
    QTest::mouseClick(m_dlg->sbtAddEx, Qt::LeftButton);
    QCOMPARE(m_dlg->fcbFilt->count(), 16);
    QCOMPARE(m_dlg->fcbFilt->currentIndex(), 15);
    QCOMPARE(m_dlg->fcbFilt->currentText(), QStringLiteral("自定义(*.doc)"));
    QCOMPARE(m_dlg->flbFileList->mask(), QStringLiteral("*.doc"));
    QCOMPARE(texts(m_dlg->flbFileList), QStringList{"report.doc"});
    QVERIFY(!m_dlg->bbtnOk->isEnabled());
    // Custom entries live only as long as this dialog.
    TfrmLoadPic next;
    QCOMPARE(next.fcbFilt->count(), 15);
}

void TestLoadPicture::listOrderNotClickOrder()
{
    click(3);                        // c
    click(0, Qt::ControlModifier);   // A
    click(1, Qt::ControlModifier);   // b
    // Paths come back in list order, not in the order the items were clicked.
    QCOMPARE(m_dlg->selectedPaths(),
             (QStringList{m_dir + "/A.jpg", m_dir + "/b.jpg", m_dir + "/c.jpg"}));
}

void TestLoadPicture::rootPaths()
{
    m_dlg->setDirectory(QStringLiteral("/"));
    QCOMPARE(m_dlg->directory(), QStringLiteral("/"));
    QCOMPARE(m_dlg->dlbFoldList->count() > 0, true);
    // Whatever the root holds, a name there joins with one separator.
    m_dlg->flbFileList->addItem(QStringLiteral("x.jpg"));
    m_dlg->flbFileList->item(m_dlg->flbFileList->count() - 1)->setSelected(true);
    // Joining "/" with x.jpg gives /x.jpg and no doubled separator.
    QVERIFY(m_dlg->selectedPaths().contains(QStringLiteral("/x.jpg")));
    for (const QString &p : m_dlg->selectedPaths())
        QVERIFY2(!p.startsWith(QLatin1String("//")), qPrintable(p));
    // A trailing separator is dropped from any other directory.
    m_dlg->setDirectory(m_dir + QStringLiteral("/sub/"));
    QCOMPARE(m_dlg->directory(), m_dir + QStringLiteral("/sub"));
}

void TestLoadPicture::opensWherePreviousEnded()
{
    TfrmLoadPic::forgetLastDirectory();
    {
        TfrmLoadPic first;
        // With no remembered directory, the dialog opens in the cleaned home path.
        QCOMPARE(first.directory(), QDir::cleanPath(QDir::homePath()));
        first.setDirectory(m_dir + QStringLiteral("/sub"));
        // Even a dialog closed with Cancel leaves its directory as the start for the next one.
        first.reject();
    }
    const QString cwd = QDir::currentPath();
    TfrmLoadPic second;
    QCOMPARE(second.directory(), m_dir + QStringLiteral("/sub"));
    QCOMPARE(QDir::currentPath(), cwd);  // the process's directory is left alone
}

void TestLoadPicture::driveBox()
{
    QComboBox *drives = m_dlg->dcbDirver;
    // Item 0 holds "/", and item 1 is expected to open the home directory.
    QVERIFY(drives->count() >= 2);
    QCOMPARE(drives->itemData(0).toString(), QStringLiteral("/"));
    QVERIFY(drives->currentIndex() >= 0);
    // The selected root holds the shown directory.
    const QString root = drives->currentData().toString();
    // The current root is either "/" or a leading part of m_dir that ends at a separator.
    QVERIFY(root == QLatin1String("/") || m_dir.startsWith(root + QLatin1Char('/')));
    m_dlg->dcbDirverChange(0);
    QCOMPARE(m_dlg->directory(), QStringLiteral("/"));
    QCOMPARE(drives->currentIndex(), 0);
    m_dlg->dcbDirverChange(1);
    QCOMPARE(m_dlg->directory(), QDir::cleanPath(QDir::homePath()));
}

void TestLoadPicture::nonUtf8Name()
{
    const QString dir = m_tmp.path() + QStringLiteral("/gbk");
    QVERIFY(QDir().mkpath(dir));
    const QByteArray raw = QFile::encodeName(dir) + "/\xb2\xe2\xca\xd4.jpg";  // GBK "测试"
    // The file is created through POSIX open with the raw bytes, so no QString conversion touches
    // the name. O_EXCL makes the call fail if the file already exists.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    m_dlg->setDirectory(dir);
    QCOMPARE(m_dlg->flbFileList->count(), 1);
    click(0);
    const QStringList paths = m_dlg->selectedPaths();
    QCOMPARE(paths.size(), 1);
    // Encoding the returned path gives back the exact bytes on disk, so the name survives the
    // round trip through QString.
    QCOMPARE(encodeFileName(paths.first()), raw);
    QCOMPARE(m_dlg->lbInfo->text(), QStringLiteral("宽:0 高:0"));  // empty file, not a picture
    // Removed by its raw name. The gbk directory itself stays inside m_tmp.
    QCOMPARE(::unlink(raw.constData()), 0);
}

QTEST_MAIN(TestLoadPicture)
#include "tst_loadpicture.moc"

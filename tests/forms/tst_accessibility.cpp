// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader and a sighted user can tell apart: the status summary
// read through the accessibility interface, names that are not UTF-8, and
// dialogs that stay on screen whatever the names are.
#include "core/filenamebytes.h"
#include "core/global.h"
#include "core/renamelist.h"
#include "forms/errorbox.h"
#include "forms/findReplace.h"
#include "forms/loadPicture.h"
#include "forms/nameTemplate.h"
#include "forms/main.h"
#include "forms/nameTemplate.h"
#include "forms/serialNub.h"
#include "forms/renamegrid.h"
#include "forms/repairNames.h"
#include "forms/samplelabel.h"
#include "forms/statustext.h"
#include "modal.h"

#include <QAccessible>
#include <QClipboard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QSpinBox>
#include <QTimer>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Accessibility events seen while one of these lives.
struct EventLog {
    struct Seen {
        QAccessible::Event type;
        QObject *object;
    };
    // Shared by every log and reached by the handler lambda, which captures nothing and so can
    // only touch static state; the constructor clears it, and tests clear it again just before the
    // step they measure.
    static inline QList<Seen> seen;
    // The handler in place before this log, put back by the destructor so that later tests get the
    // usual delivery again.
    QAccessible::UpdateHandler previous;
    // Activation comes first so Qt builds accessible interfaces and raises events at all; the new
    // handler only records each event and does not call the previous one, so while a log lives
    // nothing else hears the events.
    EventLog()
    {
        // As when a screen reader is listening.
        QAccessible::setActive(true);
        seen.clear();
        previous = QAccessible::installUpdateHandler([](QAccessibleEvent *e) {
            seen.append({e->type(), e->object()});
        });
    }
    // Restores the earlier handler, then turns accessibility off whatever its state was before the
    // log, so the next test starts inactive.
    ~EventLog()
    {
        QAccessible::installUpdateHandler(previous);
        QAccessible::setActive(false);
    }
    // Counts events matching both type and object; for example, two NameChanged on the label and
    // one on the status bar give 1 when asked about the status bar.
    static qsizetype count(QAccessible::Event type, QObject *object)
    {
        return std::count_if(seen.cbegin(), seen.cend(),
                             [&](const Seen &s) { return s.type == type && s.object == object; });
    }
};

// Every text the accessibility tree below iface exposes as a name or value.
QStringList spokenTexts(QAccessibleInterface *iface, int depth = 0)
{
    QStringList out;
    // Null children are skipped, and the walk stops below depth 12 so a cyclic or very deep tree
    // cannot recurse without end.
    if (!iface || depth > 12)
        return out;
    // Each node adds two entries, name then value, even when they are empty, so callers test with
    // contains rather than by position.
    out << iface->text(QAccessible::Name) << iface->text(QAccessible::Value);
    for (int i = 0; i < iface->childCount(); ++i)
        out << spokenTexts(iface->child(i), depth + 1);
    return out;
}

// Used by the fit-on-screen tests both as it is and as its GB18030 bytes decoded back into a name
// full of stray bytes.
const QString kLongChinese = QStringLiteral(
    "北京市人民政府办公厅关于进一步加强城市管理工作的通知和实施意见以及相关配套文件的说明材料第一部分总则与附件目录清单和说明");

// The dialog, as laid out on screen, fits the screen with its buttons. A
// message box sizes itself when shown, not by its hint, and Qt caps its width
// (without the window frame) at a small screen's width.
void verifyOnScreen(QDialog *dlg, const QList<QWidget *> &buttons, bool messageBox = false)
{
    // The available geometry leaves out the screen's panels, so a dialog that fits here is fully
    // reachable.
    const QRect screen = dlg->screen()->availableGeometry();
    // frameGeometry includes the window frame, so ordinary dialogs are held to the stricter width.
    const int width = messageBox ? dlg->width() : dlg->frameGeometry().width();
    QVERIFY2(width <= screen.width(),
             qPrintable(QStringLiteral("%1 wide, screen %2").arg(width).arg(screen.width())));
    // The size hint is checked as well so a dialog cannot pass only because the window manager
    // squeezed it.
    if (!messageBox)
        QVERIFY2(dlg->sizeHint().width() <= screen.width(),
                 qPrintable(QStringLiteral("size hint %1 wide").arg(dlg->sizeHint().width())));
    for (QWidget *b : buttons) {
        QVERIFY(b->isVisible());
        // Both rectangles are in global coordinates: the button's origin is mapped out, and a
        // top-level dialog's geometry is already relative to the screen.
        const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
        QVERIFY2(dlg->geometry().contains(r), qPrintable(b->objectName()));
        QVERIFY2(screen.contains(r), qPrintable(b->objectName() + QStringLiteral(" off screen")));
    }
}

} // namespace

// Each test gets a fresh main window from init and loses it in cleanup, so rows, status text and
// dialogs never carry over from one test to the next.
class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void statusSummaryIsWhatIsRead();
    void statusChangeIsAnnounced();
    void labelsAreReadByTheirText();
    void strayBytesSpelledOut_data();
    void strayBytesSpelledOut();
    void gridShowsStrayBytes();
    void filledNamesAreOneChange_data();
    void filledNamesAreOneChange();
    void repairSampleShowsStrayBytes();
    void pickerShowsStrayBytes();
    void replaceDialogFitsScreen_data();
    void replaceDialogFitsScreen();
    void repairDialogFitsScreen_data();
    void repairDialogFitsScreen();
    void messageFitsScreen();
    void placesHaveNames();
    void markReasonIsDescribed();
    void rangeFieldsNamedApart();
    void fieldMenuByKeyboard();

private:
    TfrmMain *m_frm = nullptr;
};

void TestAccessibility::init()
{
    m_frm = new TfrmMain;
    m_frm->show();
    // Waiting for exposure makes visibility checks and geometry in the tests reflect a window
    // actually on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_frm));
}

void TestAccessibility::cleanup()
{
    delete m_frm;
    m_frm = nullptr;
}

void TestAccessibility::statusSummaryIsWhatIsRead()
{
    // The status bar's summary label is found by its object name, so renaming it breaks these
    // tests.
    auto *label = m_frm->sbInfo->findChild<QLabel *>(QStringLiteral("statusText"));
    QVERIFY(label);
    setStatusText(m_frm->sbInfo, QStringLiteral("成功替换 3 个文件"));
    // Setting a summary must also show the label; a hidden label would not be reached by a screen
    // reader walking the window.
    QVERIFY(label->isVisible());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("成功替换 3 个文件"));
    // Reached from the status bar, as a screen reader walks the window.
    QVERIFY(spokenTexts(QAccessible::queryAccessibleInterface(m_frm->sbInfo))
                .contains(QStringLiteral("成功替换 3 个文件")));
    // A second, different text proves the interface reads the label live rather than keeping the
    // first name.
    setStatusText(m_frm->sbInfo, QStringLiteral("修复 2 个文件名"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("修复 2 个文件名"));
}

void TestAccessibility::statusChangeIsAnnounced()
{
    auto *label = m_frm->sbInfo->findChild<QLabel *>(QStringLiteral("statusText"));
    QVERIFY(label);
    // The log must exist before the check, because its constructor is what asks Qt to turn
    // accessibility on; where the platform refuses, isActive stays false.
    EventLog log;
    if (!QAccessible::isActive())
        QSKIP("this platform (offscreen) has no accessibility bridge: Qt drops every event");
    setStatusText(m_frm->sbInfo, QStringLiteral("成功替换 3 个文件"));
    QCOMPARE(EventLog::count(QAccessible::NameChanged, label), 1);
    // The same summary after a second command is announced again.
    EventLog::seen.clear();
    // The same text set again must still raise one NameChanged, so setStatusText cannot skip an
    // update just because the text is unchanged.
    setStatusText(m_frm->sbInfo, QStringLiteral("成功替换 3 个文件"));
    QCOMPARE(EventLog::count(QAccessible::NameChanged, label), 1);
}

void TestAccessibility::labelsAreReadByTheirText()
{
    setStatusText(m_frm->sbInfo, QStringLiteral("对应 4 个文件"));
    int checked = 0;
    for (QLabel *label : m_frm->findChildren<QLabel *>()) {
        // Hidden, empty and rich-text labels are left out: the first two are not read, and rich
        // text's markup never appears as such in what is spoken.
        if (!label->isVisible() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label);
        QVERIFY(iface);
        // Name and value are joined because a label's text may be exposed as either.
        const QString heard = iface->text(QAccessible::Name) + iface->text(QAccessible::Value);
        QVERIFY2(heard.contains(label->text()),
                 qPrintable(label->objectName() + QStringLiteral(": hears ") + heard));
        ++checked;
    }
    // At least two labels must have been checked, so the loop cannot pass by skipping everything.
    QVERIFY(checked >= 2);  // the preview's frame and the summary at least
}

void TestAccessibility::strayBytesSpelledOut_data()
{
    // Rows pair raw name bytes with the shown text: valid UTF-8 passes through unchanged, each
    // byte outside valid UTF-8 shows as a backslash, x and two lowercase hex digits, and a cut-off
    // sequence is spelled byte by byte before the valid character that follows it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("IMG_001.jpg") << QStringLiteral("IMG_001.jpg");
    QTest::newRow("UTF-8") << QByteArray("张三.jpg") << QStringLiteral("张三.jpg");
    QTest::newRow("GBK") << QByteArray("\xd5\xc5.jpg") << QStringLiteral("\\xd5\\xc5.jpg");
    QTest::newRow("ends") << QByteArray("\x80" "a\xff") << QStringLiteral("\\x80a\\xff");
    QTest::newRow("cut UTF-8") << QByteArray("\xe5\xbc张") << QStringLiteral("\\xe5\\xbc张");
}

void TestAccessibility::strayBytesSpelledOut()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // Bytes go through decodeFileName then displayFileName, the same two steps the window uses.
    QCOMPARE(displayFileName(decodeFileName(bytes)), shown);
}

void TestAccessibility::gridShowsStrayBytes()
{
    RenameList *list = m_frm->list();
    // The two names differ only in their last stray byte, so any display that merged stray bytes
    // would make the rows look alike.
    const QString a = decodeFileName(QByteArray("/p/a\xd5\xc5.jpg"));
    const QString b = decodeFileName(QByteArray("/p/a\xd5\xc6.jpg"));
    list->fillGrid({a, b});
    const QModelIndex first = list->index(0, ColOldName);
    const QModelIndex second = list->index(1, ColOldName);
    // The shown old name drops both the folder and the extension: "/p/a" plus two stray bytes plus
    // ".jpg" shows as a followed by the two escapes.
    QCOMPARE(first.data(Qt::DisplayRole).toString(), QStringLiteral("a\\xd5\\xc5"));
    QCOMPARE(second.data(Qt::DisplayRole).toString(), QStringLiteral("a\\xd5\\xc6"));
    // The list keeps the bytes: the rename uses them.
    QCOMPARE(encodeFileName(list->Cells(ColOldName, 1)), QByteArray("a\xd5\xc5"));
    // The edit role gives the stored decoded text, not the escaped display, so editing does not
    // turn escapes into literal characters.
    QCOMPARE(first.data(Qt::EditRole).toString(), list->Cells(ColOldName, 1));
    // A new name derived from such a name shows its bytes too.
    list->setCell(ColNewName, 1, list->Cells(ColOldName, 1) + QStringLiteral("-1"));
    QCOMPARE(list->index(0, ColNewName).data().toString(), QStringLiteral("a\\xd5\\xc5-1"));

    // On screen the two rows look different.
    RenameGrid *grid = m_frm->advGrid;
    // A fixed width and an event pass let the layout settle before pixels are grabbed.
    grid->setColumnWidth(ColOldName, 120);
    QApplication::processEvents();
    const QImage one = grid->viewport()->grab(grid->visualRect(first)).toImage();
    const QImage two = grid->viewport()->grab(grid->visualRect(second)).toImage();
    QVERIFY(!one.isNull());
    // Differing pixels show the one differing byte is visible on screen, not only in the model.
    QVERIFY(one != two);
}

void TestAccessibility::filledNamesAreOneChange_data()
{
    // lastName is what Cells row 2,000 must hold after the command: template field 1-5 of "f1999"
    // plus "_新", numbering from 1 reaching 2000, f replaced by F, and the 2,000th clipboard line.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("lastName");  // of row 2,000
    QTest::newRow("命名模板") << QStringLiteral("template") << QStringLiteral("f1999_新");
    QTest::newRow("编号") << QStringLiteral("numbering") << QStringLiteral("照片2000");
    QTest::newRow("查找替换") << QStringLiteral("replace") << QStringLiteral("F1999");
    QTest::newRow("粘贴") << QStringLiteral("paste") << QStringLiteral("贴1999");
}

void TestAccessibility::filledNamesAreOneChange()
{
    // With a screen reader listening, 2,000 new names are one change of the
    // list, announced once; the cells then read the new names.
    QFETCH(QString, command);
    QFETCH(QString, lastName);
    constexpr int kRows = 2000;
    QStringList paths;
    QString clip;
    for (int i = 0; i < kRows; ++i) {
        // Four-digit zero padding: i = 7 gives /p/f0007.jpg and clipboard line 贴0007.
        paths << QStringLiteral("/p/f%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        clip += QStringLiteral("贴%1\n").arg(i, 4, 10, QLatin1Char('0'));
    }
    RenameList *list = m_frm->list();
    list->fillGrid(paths);
    RenameGrid *grid = m_frm->advGrid;
    grid->setFocus();
    QApplication::processEvents();
    // The log starts after filling, so the fill's own events are not counted.
    EventLog log;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(table && table->tableInterface());
    // A screen reader has looked at the first cells.
    for (int r = 0; r < 20; ++r)
        QVERIFY(table->tableInterface()->cellAt(r, ColNewName));
    // Exactly one dataChanged or modelReset is allowed in total, proving the command does not
    // signal row by row.
    QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(list, &QAbstractItemModel::modelReset);
    EventLog::seen.clear();

    if (command == QLatin1String("template")) {
        // The callback is registered before the action is triggered; the action opens the dialog,
        // and the results are checked only after trigger returns.
        whenModal<TfrmTemplate>([](TfrmTemplate *d) {
            d->leTemplate->setText(QStringLiteral("{原名:1-5}_新"));
            QTest::keyClick(d->leTemplate, Qt::Key_Return);
        });
        m_frm->actTemplate->trigger();
    } else if (command == QLatin1String("numbering")) {
        whenModal<TfrmSerial>([](TfrmSerial *d) {
            d->leBC->setText(QStringLiteral("照片"));
            d->leBN->setText(QStringLiteral("1"));
            QTest::keyClick(d->leBN, Qt::Key_Return);
        });
        m_frm->actBH->trigger();
    } else if (command == QLatin1String("replace")) {
        whenModal<TfrmReplace>([](TfrmReplace *d) {
            d->leFind->setText(QStringLiteral("f"));
            d->leReplace->setText(QStringLiteral("F"));
            QTest::keyClick(d->leFind, Qt::Key_Return);
        });
        m_frm->actReplace->trigger();
    } else {
        QApplication::clipboard()->setText(clip);
        // Pasting starts at row 1, so clipboard line i lands in row i + 1 and the last line,
        // 贴1999, in row 2,000.
        grid->setCurrentRow(1);
        QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(list->Cells(ColNewName, kRows), lastName);
    QCOMPARE(changed.size() + reset.size(), 1);
    // Where a bridge listens, the grid announces the change once, not per row
    // (offscreen has none: Qt drops the events there).
    if (QAccessible::isActive()) {
        QCOMPARE(EventLog::count(QAccessible::TableModelChanged, grid), 1);
        qsizetype onGrid = 0;
        for (const EventLog::Seen &e : std::as_const(EventLog::seen))
            if (e.object == grid || e.object == grid->viewport())
                ++onGrid;
        // A small bound on all events at the grid or its viewport, rather than one per changed
        // row.
        QVERIFY2(onGrid <= 3, qPrintable(QString::number(onGrid)));
    }
    // What the reader is told matches the cells.
    QAccessibleTableInterface *cells = QAccessible::queryAccessibleInterface(grid)->tableInterface();
    // Rows 0, 1 and 19 were among the cells looked at before the change; the last row was not.
    for (int r : {0, 1, 19, kRows - 1}) {
        QAccessibleInterface *cell = cells->cellAt(r, ColNewName);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), list->index(r, ColNewName).data().toString());
    }
    QCOMPARE(cells->cellAt(kRows - 1, ColNewName)->text(QAccessible::Name), lastName);
}

void TestAccessibility::repairSampleShowsStrayBytes()
{
    // A single file whose name bytes are not valid UTF-8, so the repair dialog has one name to
    // offer.
    m_frm->list()->fillGrid({decodeFileName(QByteArray("/p/\xd5\xc5\xc8\xfd.jpg"))});
    QString sample;
    whenModal<TfrmRepair>([&](TfrmRepair *dlg) {
        sample = dlg->lblSample->text();
        dlg->BitBtn2->click();
    });
    m_frm->actRepair->trigger();
    // The sample shows the stray bytes spelled out, an arrow, then the GB18030 reading of those
    // bytes.
    QCOMPARE(sample, QStringLiteral("\\xd5\\xc5\\xc8\\xfd → 张三（按 GB18030）"));
}

void TestAccessibility::pickerShowsStrayBytes()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // encodeName gives the directory as local bytes, so raw name bytes can be appended without
    // passing through QString.
    const QByteArray dir = QFile::encodeName(tmp.path());
    QVERIFY(::mkdir((dir + "/\xd5\xc5").constData(), 0700) == 0);
    QList<QByteArray> files;
    for (const char *name : {"/\xb2\xe2.jpg", "/\xb2\xe3.jpg"}) {
        files << dir + name;
        // O_EXCL makes the open fail if a file of that name already exists, so each file is new.
        const int fd = ::open(files.last().constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // Clears what the picker remembered from earlier use before the test sets the directory.
    TfrmLoadPic::forgetLastDirectory();
    TfrmLoadPic picker;
    picker.setDirectory(tmp.path());
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QStringList shown;
    for (int i = 0; i < picker.flbFileList->count(); ++i)
        shown << picker.flbFileList->item(i)->text();
    // Files are listed in this order and by their escaped names.
    QCOMPARE(shown, (QStringList{QStringLiteral("\\xb2\\xe2.jpg"), QStringLiteral("\\xb2\\xe3.jpg")}));
    QStringList folders;
    for (int i = 0; i < picker.dlbFoldList->count(); ++i)
        folders << picker.dlbFoldList->item(i)->text();
    QVERIFY2(folders.contains(QStringLiteral("\\xd5\\xc5")), qPrintable(folders.join(QLatin1Char('|'))));
    // What is picked is the files themselves, byte for byte.
    picker.sbtAddAll->click();
    QStringList picked;
    for (const QString &p : picker.selectedPaths())
        picked << QString::fromLatin1(encodeFileName(p).toHex());
    QCOMPARE(picked, (QStringList{QString::fromLatin1(files.at(0).toHex()),
                                  QString::fromLatin1(files.at(1).toHex())}));
    // QTemporaryDir cannot remove names that are not UTF-8.
    for (const QByteArray &f : files)
        QCOMPARE(::unlink(f.constData()), 0);
    // rmdir succeeds only once both files are gone, and this must happen before tmp removes the
    // rest of the directory.
    QCOMPARE(::rmdir((dir + "/\xd5\xc5").constData()), 0);
}

void TestAccessibility::replaceDialogFitsScreen_data()
{
    // Three names long in different ways: narrow Latin letters, wide Chinese characters, and
    // escapes that take four characters per stray byte.
    QTest::addColumn<QString>("name");
    QTest::newRow("251 Latin letters") << QString(247, QLatin1Char('x'));
    QTest::newRow("60 Chinese") << kLongChinese;
    QTest::newRow("120 stray bytes") << decodeFileName(gb18030Bytes(kLongChinese));
}

void TestAccessibility::replaceDialogFitsScreen()
{
    QFETCH(QString, name);
    // A long row and a short row, so the sample must shorten one and leave the other whole.
    m_frm->list()->fillGrid({QStringLiteral("/p/") + name + QStringLiteral(".txt"),
                             QStringLiteral("/p/short.txt")});
    QString shown;
    QString whole;
    whenModal<TfrmReplace>([&](TfrmReplace *dlg) {
        // Keys are typed rather than set, so the dialog reacts as it would to a user; "t" occurs
        // in both names.
        QTest::keyClicks(dlg->leFind, "t");
        QTest::keyClicks(dlg->leReplace, "T");
        QApplication::processEvents();
        verifyOnScreen(dlg, QList<QWidget *>{dlg->BitBtn1, dlg->BitBtn2, dlg->leFind});
        shown = dlg->lblSample->text();
        whole = dlg->lblSample->fullText();
        dlg->BitBtn2->click();
    });
    m_frm->actReplace->trigger();
    // Shortened on screen, whole in the tooltip; the short row stays whole.
    QVERIFY2(shown.contains(QStringLiteral("…")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("short → shorT")));
    // The full text keeps the whole old name in its displayed form, escapes included.
    QVERIFY(whole.contains(displayFileName(name) + QStringLiteral(" → ")));
}

void TestAccessibility::repairDialogFitsScreen_data()
{
    QTest::addColumn<QString>("name");
    // The same bytes as they may arrive: decoded with stray bytes, or read one character per byte
    // as Latin-1; both must be repaired to the Chinese name.
    QTest::newRow("GB18030 bytes") << decodeFileName(gb18030Bytes(kLongChinese));
    QTest::newRow("read as Latin-1") << QString::fromLatin1(gb18030Bytes(kLongChinese));
}

void TestAccessibility::repairDialogFitsScreen()
{
    QFETCH(QString, name);
    m_frm->list()->fillGrid({QStringLiteral("/p/") + name + QStringLiteral(".jpg")});
    QString whole;
    whenModal<TfrmRepair>([&](TfrmRepair *dlg) {
        QApplication::processEvents();
        verifyOnScreen(dlg, QList<QWidget *>{dlg->BitBtn1, dlg->BitBtn2, dlg->cbEncoding});
        whole = dlg->lblSample->fullText();
        dlg->BitBtn2->click();
    });
    m_frm->actRepair->trigger();
    // The repair was offered, so the long names were in the sample.
    QVERIFY2(whole.endsWith(QStringLiteral(" → ") + kLongChinese + QStringLiteral("（按 GB18030）")), qPrintable(whole));
}

void TestAccessibility::messageFitsScreen()
{
    // One long unbroken run of letters plus a trailing stray byte, so the message can neither wrap
    // inside the run nor drop the byte.
    const QString path = QStringLiteral("/p/") + QString(251, QLatin1Char('x'))
                         + decodeFileName(QByteArray("\xd5"));
    QString text;
    whenModal<QMessageBox>([&](QMessageBox *box) {
        QApplication::processEvents();
        text = box->text();
        // true selects the message-box rules: the widget's own width, and no size-hint check.
        verifyOnScreen(box, QList<QWidget *>{box->button(QMessageBox::Ok)}, true);
        box->button(QMessageBox::Ok)->click();
    });
    showErrorBox(m_frm, QStringLiteral("无法打开 ") + path);
    // The shown message keeps the end of the path, spells the stray byte out and ends in a full
    // stop.
    QVERIFY2(text.endsWith(QStringLiteral("x\\xd5.")), qPrintable(text));
}

// The field menu of 命名模板 opens from the template field by its key, and a
// field chosen with the arrow keys goes in at the cursor.
void TestAccessibility::fieldMenuByKeyboard()
{
    // With one file the template field starts as {原名}, so End, an underscore and the chosen field
    // give the expected text.
    m_frm->list()->fillGrid({QStringLiteral("/p/IMG_0001.jpg")});
    QString typed, tabReached, menuCaption;
    bool menuShown = false;
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        auto *field = dlg->findChild<QLineEdit *>(QStringLiteral("leTemplate"));
        auto *insert = dlg->findChild<QToolButton *>(QStringLiteral("tbInsert"));
        QVERIFY(field && insert && insert->menu());
        QMenu *menu = insert->menu();
        dlg->activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral("_"));
        // In the open menu: the last field, by the arrow key, then Enter.
        QTimer::singleShot(0, menu, [&, menu] {
            menuShown = menu->isVisible();
            QTest::keyClick(menu, Qt::Key_Up);
            if (menu->activeAction())
                menuCaption = menu->activeAction()->data().toString();
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(field, Qt::Key_I, Qt::AltModifier);
        // Waits until choosing the field has closed the menu before the field's text is read.
        QTRY_VERIFY(!menu->isVisible());
        typed = field->text();
        // Tab from the field reaches the button too.
        dlg->activateWindow();
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QTest::keyClick(field, Qt::Key_Tab);
        // An empty name is recorded when nothing has focus, so the comparison fails cleanly
        // instead of crashing.
        tabReached = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        dlg->reject();
    });
    m_frm->actTemplate->trigger();
    QVERIFY(menuShown);
    QCOMPARE(menuCaption, QStringLiteral("{年份}"));
    QCOMPARE(typed, QStringLiteral("{原名}_{年份}"));
    QCOMPARE(tabReached, QStringLiteral("tbInsert"));
}

// The slots defined below still run: the test list comes from the class declaration, not from
// where the definitions stand.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"

// What a screen reader says on reaching each place of the window.
void TestAccessibility::placesHaveNames()
{
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(m_frm->ToolBar1);
    QVERIFY(bar);
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("工具栏"));

    // The two text panes, as the keyboard reaches them: the help panel by F1.
    struct Pane {
        QWidget *widget;
        QString name;
        QString says;  // a word of what it is, beyond its name
    };
    for (const Pane &pane : {Pane{m_frm->Memo1, QStringLiteral("使用方法"), QStringLiteral("快捷键")},
                             Pane{m_frm->memFile, QStringLiteral("文件处理失败列表"), QStringLiteral("原因")}}) {
        // The help pane is reached by F1 from the grid; the failure list takes focus directly with
        // a tab reason, as the keyboard would give it.
        if (pane.widget == m_frm->Memo1) {
            m_frm->advGrid->setFocus();
            QTest::keyClick(m_frm, Qt::Key_F1);
        } else {
            pane.widget->setFocus(Qt::TabFocusReason);
        }
        QTRY_COMPARE(QApplication::focusWidget(), pane.widget);
        QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), pane.name);
        QVERIFY2(focused->text(QAccessible::Description).contains(pane.says),
                 qPrintable(focused->text(QAccessible::Description)));
        // Client is what AT-SPI calls a filler.
        QVERIFY(focused->role() != QAccessible::Client && focused->role() != QAccessible::NoRole);
    }

    // The marker column's header.
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(m_frm->advGrid);
    QVERIFY(grid && grid->tableInterface());
    QStringList headers;
    // Column headers are collected in child order and then indexed by the column constants, so
    // that order must match the columns.
    for (int i = 0; i < grid->childCount(); ++i) {
        QAccessibleInterface *c = grid->child(i);
        if (c && c->role() == QAccessible::ColumnHeader)
            headers << c->text(QAccessible::Name);
    }
    QVERIFY2(headers.size() >= ColCount, qPrintable(headers.join(u'|')));
    QCOMPARE(headers.at(ColIndicator), QStringLiteral("当前行标记"));
    QCOMPARE(headers.at(ColNewName), QStringLiteral("新名称"));

    // The template dialog's field menu is reached by the keyboard.
    m_frm->list()->fillGrid({QStringLiteral("/p/a.jpg")});
    bool menuShown = false;
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        auto *insert = dlg->findChild<QToolButton *>(QStringLiteral("tbInsert"));
        QVERIFY(insert);
        // The button must accept tab focus, or a keyboard user could never reach the menu.
        QVERIFY(insert->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(insert);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("插入字段"));
        auto *menu = insert->menu();
        QVERIFY(menu);
        // The same timer technique: visibility is noted from inside the open menu, which is then
        // closed so the key press returns.
        QTimer::singleShot(0, menu, [&menuShown, menu] {
            menuShown = menu->isVisible();
            menu->close();
        });
        insert->setFocus(Qt::TabFocusReason);
        // Space on the focused tool button is what opens its menu.
        QTest::keyClick(insert, Qt::Key_Space);
        dlg->reject();
    });
    m_frm->actTemplate->trigger();
    QVERIFY(menuShown);
}

// A marked new name says why to a screen reader too, not only to the mouse.
void TestAccessibility::markReasonIsDescribed()
{
    RenameList *list = m_frm->list();
    list->fillGrid({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
    // Both rows get the same new name, so each is marked as a duplicate.
    list->setCell(ColNewName, 1, QStringLiteral("同名"));
    list->setCell(ColNewName, 2, QStringLiteral("同名"));
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(m_frm->advGrid);
    QVERIFY(grid && grid->tableInterface());
    QAccessibleInterface *cell = grid->tableInterface()->cellAt(0, ColNewName);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("同名"));
    // Retried because the duplicate mark may be applied after the cells change.
    QTRY_VERIFY2(cell->text(QAccessible::Description).contains(QStringLiteral("重复")),
                 qPrintable(cell->text(QAccessible::Description)));
}

void TestAccessibility::rangeFieldsNamedApart()
{
    m_frm->list()->fillGrid({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
    QStringList names;
    whenModal<TfrmReplace>([&](TfrmReplace *dlg) {
        // The range's start and end spin boxes, found by their object names.
        for (const char *field : {"sedtB", "sedtE"}) {
            auto *spin = dlg->findChild<QSpinBox *>(QLatin1String(field));
            QVERIFY(spin);
            names << QAccessible::queryAccessibleInterface(spin)->text(QAccessible::Name);
        }
        dlg->reject();
    });
    m_frm->actReplace->trigger();
    QCOMPARE(names.size(), 2);
    // The two names must differ, or a reader could not tell start from end.
    QVERIFY2(names.at(0) != names.at(1), qPrintable(names.join(u'|')));
    QVERIFY(names.at(0).contains(QStringLiteral("起始")));
    QVERIFY(names.at(1).contains(QStringLiteral("终止")));
}

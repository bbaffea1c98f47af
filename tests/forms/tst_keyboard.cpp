// The main window from the keyboard alone: names typed, pasted, copied,
// emptied and taken back in the grid; every command's shortcut; the focus
// visible wherever it goes.
#include "core/batchrun.h"
#include "core/namepaste.h"
#include "core/renamelist.h"
#include "forms/about.h"
#include "forms/findReplace.h"
#include "forms/linkExcel.h"
#include "forms/loadPicture.h"
#include "forms/main.h"
#include "forms/openDir.h"
#include "forms/renamegrid.h"
#include "forms/serialNub.h"
#include "forms/statustext.h"
#include "modal.h"
#include "stubdialogs.h"
#include "listcells.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

namespace {

void typeText(QWidget *w, const QString &text)
{
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

// The editor open on a cell (a closed one lingers hidden until deleted).
QLineEdit *openEditor(RenameGrid *g)
{
    // Only a visible editor counts, since a closed one still sits among the viewport's children
    // until it is deleted.
    for (QLineEdit *e : g->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return nullptr;
}

// The box of the pixels that differ from the cell's background.
QRect inkBox(const QImage &img, const QRect &cell)
{
    // Shrinks the cell by one pixel at the top and left and two at the bottom and right, which
    // keeps the cell's edges out of the box.
    const QRect inner = cell.adjusted(1, 1, -2, -2);
    // The background is sampled near the top-right corner of the inner rectangle, which text drawn
    // from the left of a 90-pixel cell is expected to leave empty.
    const QColor bg = img.pixelColor(inner.right() - 1, inner.top() + 1);
    QRect box;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            if (img.pixelColor(x, y) != bg)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The desktop activates the window a modal dialog returns to, and a dialog
// that opens; the offscreen platform leaves that to the test.
bool reactivated(QWidget *w)
{
    w->activateWindow();
    // Returns false when the window is still not active after the wait.
    return QTest::qWaitForWindowActive(w);
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // Each test gets a fresh main window from init(), deleted here after it.
    void cleanup() { delete m_frm; }
    void enterCommitsAndMovesDown();
    void typingReplacesAndF2Edits();
    void tabLeavesTheGrid();
    void pasteFillsRowsDown();
    void pasteIntoCellEditor_data();
    void pasteIntoCellEditor();
    void undoAfterNumbering();
    void undoAfterRules();
    void copyAndDelete();
    void shortcutsInMenus();
    void shortcutsOpenTheirDialogs_data();
    void shortcutsOpenTheirDialogs();
    void renameAndExitByKeys();
    void f1AndF10();
    void fillPutsKeyboardOnFirstName();
    void focusVisibleEverywhere();
    void aboutClosesOnEnter();
    void tableDialogListsEveryKind();
    void columnsDragAndFont();

private:
    void fill(const QStringList &paths);
    RenameGrid *grid() { return m_frm->advGrid; }
    TfrmMain *m_frm = nullptr;
    // Reset in init() so that counters such as saves, opens and prompts start at zero in every
    // test.
    StubDialogs m_dialogs;
};

void TestKeyboard::init()
{
    m_frm = new TfrmMain;
    m_dialogs = StubDialogs();
    m_frm->setDialogs(&m_dialogs);
    m_frm->show();
    // Key clicks are handled by the focus widget of the active window, so each test waits for
    // activation first.
    QVERIFY(QTest::qWaitForWindowActive(m_frm));
}

void TestKeyboard::fill(const QStringList &paths)
{
    m_frm->list()->fillGrid(paths);
    // Every test's key presses go to the grid, so the fill must leave the focus on it.
    QCOMPARE(QApplication::focusWidget(), grid());
}

void TestKeyboard::enterCommitsAndMovesDown()
{
    fill({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    RenameGrid *g = grid();
    // The cursor starts on row 1, the first name; Enter commits and moves it to row 2 with no
    // editor left open.
    QTest::keyClick(g, Qt::Key_X);  // typing starts the editor
    QVERIFY(openEditor(g));
    QTest::keyClick(openEditor(g), Qt::Key_Return);
    QCOMPARE(g->currentRow(), 2);
    QVERIFY(!openEditor(g));
    // typeText is used because 二 has no key code of its own.
    typeText(g, QStringLiteral("二"));
    QTest::keyClick(openEditor(g), Qt::Key_Enter);
    QCOMPARE(g->currentRow(), 3);
    typeText(g, QStringLiteral("三"));
    QTest::keyClick(openEditor(g), Qt::Key_Return);
    QCOMPARE(g->currentRow(), 3);  // the last row stays
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"x", "二", "三"}));
    // Shift+Enter goes up, from the editor and from the cell alike.
    typeText(g, QStringLiteral("叁"));
    QTest::keyClick(openEditor(g), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(g->currentRow(), 2);
    // Without an open editor, Shift+Enter moves up a row and Enter down a row.
    QTest::keyClick(g, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(g->currentRow(), 1);
    QTest::keyClick(g, Qt::Key_Return);
    QCOMPARE(g->currentRow(), 2);
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"x", "二", "叁"}));
    QCOMPARE(QApplication::focusWidget(), g);
}

void TestKeyboard::typingReplacesAndF2Edits()
{
    fill({"/p/a.jpg", "/p/b.jpg"});
    RenameGrid *g = grid();
    m_frm->list()->setCell(ColNewName, 1, QStringLiteral("old"));
    // A key on a cell that already holds "old" starts the editor with the typed letter alone, so
    // the name becomes "n".
    QTest::keyClick(g, Qt::Key_N);
    QTest::keyClick(openEditor(g), Qt::Key_Return);
    QCOMPARE(m_frm->list()->Cells(ColNewName, 1), QStringLiteral("n"));
    // F2 edits the name that is there.
    QTest::keyClick(g, Qt::Key_Up);
    QCOMPARE(g->currentRow(), 1);
    QTest::keyClick(g, Qt::Key_F2);
    QLineEdit *editor = openEditor(g);
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("n"));
    // End puts the caret after the existing text, so 名 is appended: "n" + "名" gives "n名".
    QTest::keyClick(editor, Qt::Key_End);
    typeText(editor, QStringLiteral("名"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(m_frm->list()->Cells(ColNewName, 1), QStringLiteral("n名"));
}

void TestKeyboard::tabLeavesTheGrid()
{
    fill({"/p/a.jpg", "/p/b.jpg"});
    RenameGrid *g = grid();
    // Tab on the grid moves the focus out of it instead of to another cell.
    QTest::keyClick(g, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != g);
    g->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(g, Qt::Key_T);
    // Tab from the open editor commits "t" and also leaves the grid.
    QTest::keyClick(openEditor(g), Qt::Key_Tab);
    QCOMPARE(m_frm->list()->Cells(ColNewName, 1), QStringLiteral("t"));  // kept
    QVERIFY(QApplication::focusWidget() != g);
    // The focus is not on any child of the grid either, so the editor no longer holds it.
    QVERIFY(!g->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(g->currentRow(), 1);
    g->setFocus(Qt::TabFocusReason);
    QTest::keyClick(g, Qt::Key_U);
    // Shift+Tab commits and leaves the grid the same way, going backwards.
    QTest::keyClick(openEditor(g), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(m_frm->list()->Cells(ColNewName, 1), QStringLiteral("u"));
    QVERIFY(!g->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != g);
}

void TestKeyboard::pasteFillsRowsDown()
{
    fill({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"});
    RenameGrid *g = grid();
    m_frm->list()->setCell(ColNewName, 1, QStringLiteral("first"));
    const QStringList before = newNames(*m_frm->list());
    QTest::keyClick(g, Qt::Key_Down);
    // Five lines, some with a tab-separated second column. Pasted from row 2, only the first
    // column is taken, ".jpg" is dropped from 乙.jpg, and the paste stops at row 4: three names
    // land, 丁 and 戊 are dropped.
    QApplication::clipboard()->setText(QStringLiteral("甲\t1\r\n乙.jpg\t2\r\n丙\r\n丁\r\n戊\r\n"));
    QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"first", "甲", "乙", "丙"}));
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("粘贴 3 个新名称"));
    QVERIFY(m_frm->sbInfo->isVisible());
    // One step back, and forth again with either key.
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(newNames(*m_frm->list()), before);
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"first", "甲", "乙", "丙"}));
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(g, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"first", "甲", "乙", "丙"}));
    // The typed name before it is a step of its own.
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"", "", "", ""}));
    QCOMPARE(g->currentRow(), 1);  // the cursor goes to what changed
}

void TestKeyboard::pasteIntoCellEditor_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("names");  // after Ctrl+V in row 2's editor, then Enter
    QTest::addColumn<int>("longest");         // of any new name
    // A one-line paste goes into row 2's open editor after the typed x, giving "x甲", 2 characters;
    // a trailing line break alone still makes one line.
    QTest::newRow("one line") << QStringLiteral("甲") << QStringList{"", "x甲", "", ""} << 2;
    QTest::newRow("one line and its break") << QStringLiteral("甲\r\n") << QStringList{"", "x甲", "", ""} << 2;
    // Several lines fill rows 2 to 4 as on the grid and replace the typed x; ".jpg" is dropped
    // from 乙.jpg, and the longest name is 1 character.
    QTest::newRow("a column") << QStringLiteral("甲\n乙.jpg\n丙\n") << QStringList{"", "甲", "乙", "丙"} << 1;
    // A lone \r also splits lines; five lines for three rows, so 4 and 5 are dropped.
    QTest::newRow("more lines than rows") << QStringLiteral("1\r2\r3\r4\r5") << QStringList{"", "1", "2", "3"} << 1;
    // Far longer than any name: what is taken is cut, and still too long.
    const QString endless(20'000'000, QLatin1Char('n'));
    // An empty names list means only the length of the longest name is checked.
    QTest::newRow("one endless line") << endless << QStringList{} << int(kNewNameMax) + 1;  // after the typed x
    // 200,000 lines of "第i行，" followed by 40 m's. Only the first three land, and row 2 gets "第0行，"
    // plus 40 m's, 4 + 40 = 44 characters.
    QString book;
    for (int i = 0; i < 200'000; ++i)
        book += QStringLiteral("第%1行，").arg(i) + QString(40, QLatin1Char('m')) + QLatin1Char('\n');
    QTest::newRow("a book") << book << QStringList{"", "第0行，" + QString(40, 'm'), "第1行，" + QString(40, 'm'),
                                                    "第2行，" + QString(40, 'm')}
                            << 44;
}

void TestKeyboard::pasteIntoCellEditor()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, names);
    QFETCH(int, longest);
    fill({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"});
    RenameGrid *g = grid();
    QTest::keyClick(g, Qt::Key_Down);
    QTest::keyClick(g, Qt::Key_X);
    QLineEdit *editor = openEditor(g);
    QVERIFY(editor);
    QApplication::clipboard()->setText(clip);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // A one-line paste leaves the editor open and Enter commits it; a multi-line paste closes the
    // editor itself.
    if (QLineEdit *still = openEditor(g)) {
        QVERIFY(!still->text().contains(QLatin1Char('\n')));
        QTest::keyClick(still, Qt::Key_Return);
    }
    QVERIFY(!openEditor(g));
    const QStringList got = newNames(*m_frm->list());
    if (!names.isEmpty())
        QCOMPARE(got, names);
    int most = 0;
    for (const QString &n : got) {
        QVERIFY(!n.contains(QLatin1Char('\n')) && !n.contains(QLatin1Char('\r')));
        most = std::max(most, int(n.size()));
    }
    QCOMPARE(most, longest);
    // A column pasted from the editor is one step, as on the grid.
    if (names.value(1) != QStringLiteral("x甲") && !names.isEmpty()) {
        QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("粘贴 %1 个新名称").arg(3));
        QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(newNames(*m_frm->list()), (QStringList{"", "", "", ""}));
    }
}

void TestKeyboard::undoAfterNumbering()
{
    QStringList paths;
    for (int i = 0; i < 30; ++i)
        paths << QStringLiteral("/p/f%1.jpg").arg(i);
    fill(paths);
    m_frm->list()->setCell(ColNewName, 5, QStringLiteral("five"));
    m_frm->list()->setCell(ColNewName, 29, QStringLiteral("末"));
    const QStringList before = newNames(*m_frm->list());
    // Prefix 照片, numbers from 001, rows 3 to 30; Return in the number field accepts. Row 3 gets
    // 照片001 and row 30 gets 001 + 27 = 照片028, which overwrites "five" on row 5 and 末 on row 29.
    whenModal<TfrmSerial>([](TfrmSerial *d) {
        d->leBC->setText(QStringLiteral("照片"));
        d->leBN->setText(QStringLiteral("001"));
        d->sedtB->setValue(3);
        d->sedtE->setValue(30);
        QTest::keyClick(d->leBN, Qt::Key_Return);
    });
    // The shortcut opens the numbering dialog, which the whenModal handler above fills in and
    // accepts.
    QTest::keyClick(grid(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    // The offscreen platform does not give the focus back after a modal dialog, so the window is
    // activated again before more keys.
    QVERIFY(reactivated(m_frm));
    const QStringList numbered = newNames(*m_frm->list());
    QCOMPARE(numbered.at(2), QStringLiteral("照片001"));
    QCOMPARE(numbered.at(29), QStringLiteral("照片028"));
    // One Ctrl+Z brings back every name, "five" and 末 included; Ctrl+Y redoes the whole numbering.
    QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(newNames(*m_frm->list()), before);
    QTest::keyClick(grid(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(newNames(*m_frm->list()), numbered);
}

void TestKeyboard::undoAfterRules()
{
    fill({"/p/abc.jpg", "/p/abd.jpg"});
    const QStringList before = newNames(*m_frm->list());
    // Replaces b with X in every name; Return in the find field accepts.
    whenModal<TfrmReplace>([](TfrmReplace *d) {
        d->leFind->setText(QStringLiteral("b"));
        d->leReplace->setText(QStringLiteral("X"));
        QTest::keyClick(d->leFind, Qt::Key_Return);
    });
    QTest::keyClick(grid(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(reactivated(m_frm));
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"aXc", "aXd"}));
    // The menu's actions undo and redo the same steps as the keys.
    m_frm->actUndoNames->trigger();  // from the 操作 menu
    QCOMPARE(newNames(*m_frm->list()), before);
    m_frm->actRedoNames->trigger();
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"aXc", "aXd"}));
}

void TestKeyboard::copyAndDelete()
{
    fill({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    RenameGrid *g = grid();
    RenameList *list = m_frm->list();
    list->setCell(ColNewName, 1, QStringLiteral("一"));
    list->setCell(ColNewName, 2, QStringLiteral("二"));
    list->setCell(ColNewName, 3, QStringLiteral("三"));
    // With one cell selected, Ctrl+C copies that name alone; after two Shift+Down, three names are
    // copied, joined by \n with no trailing break.
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("一"));
    QTest::keyClick(g, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(g, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("一\n二\n三"));
    // Delete empties the current cell alone when one is selected.
    QTest::keyClick(g, Qt::Key_Up);
    QCOMPARE(g->currentRow(), 2);
    QTest::keyClick(g, Qt::Key_Delete);
    QCOMPARE(newNames(*list), (QStringList{"一", "", "三"}));
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(newNames(*list), (QStringList{"一", "二", "三"}));
    // A selection is emptied as one step.
    QTest::keyClick(g, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(g, Qt::Key_Delete);
    QCOMPARE(newNames(*list), (QStringList{"一", "", ""}));
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(newNames(*list), (QStringList{"一", "二", "三"}));
}

void TestKeyboard::shortcutsInMenus()
{
    // Each command's main shortcut, in portable text; Ctrl+Y, the second redo shortcut, is checked
    // on its own below.
    const QList<QPair<QAction *, QString>> expected = {
        {m_frm->actOpenDir, "Ctrl+O"},         {m_frm->actOpenFile, "Ctrl+Shift+O"},
        {m_frm->actSaveToExcel, "Ctrl+S"},     {m_frm->actExit, "Ctrl+Q"},
        {m_frm->actExcel, "Ctrl+T"},           {m_frm->actBH, "Ctrl+Shift+N"},
        {m_frm->actReplace, "Ctrl+H"},         {m_frm->actRename, "Ctrl+R"},
        {m_frm->actSaveto, "Ctrl+Shift+S"},    {m_frm->actUndoNames, "Ctrl+Z"},
        {m_frm->actRedoNames, "Ctrl+Shift+Z"}, {m_frm->actHowTo, "F1"},
    };
    for (const auto &[action, keys] : expected)
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), keys);
    QVERIFY(m_frm->actRedoNames->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
    // Commands that touch files never lie on a single key.
    for (QAction *a : {m_frm->actRename, m_frm->actSaveto})
        for (const QKeySequence &k : a->shortcuts())
            QVERIFY(k[0].keyboardModifiers() & Qt::ControlModifier);
    // Captions carry no mnemonic letters; menus show each shortcut beside its item.
    for (QAction *m : m_frm->menuBar()->actions()) {
        QVERIFY(!m->text().contains(QLatin1Char('&')));
        for (QAction *a : m->menu()->actions())
            QVERIFY2(!a->text().contains(QLatin1Char('&')), qPrintable(a->text()));
    }
}

void TestKeyboard::shortcutsOpenTheirDialogs_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("目录") << QKeySequence(Qt::CTRL | Qt::Key_O) << "TfrmDir";
    QTest::newRow("文件") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O) << "TfrmLoadPic";
    QTest::newRow("对应表") << QKeySequence(Qt::CTRL | Qt::Key_T) << "TfrmLinkExcel";
    QTest::newRow("自动编号") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N) << "TfrmSerial";
    QTest::newRow("查找替换") << QKeySequence(Qt::CTRL | Qt::Key_H) << "TfrmReplace";
    QTest::newRow("保存列表") << QKeySequence(Qt::CTRL | Qt::Key_S) << "save";
    QTest::newRow("改名另存") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) << "folder";
}

void TestKeyboard::shortcutsOpenTheirDialogs()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, dialog);
    fill({"/p/a.jpg", "/p/b.jpg"});
    // 保存列表 and 改名另存 ask through the stub dialogs instead of a QDialog, so their counters are
    // checked and whenModal is set up only for the others.
    const bool ownDialog = dialog != QLatin1String("save") && dialog != QLatin1String("folder");
    QString seen;
    // Sets up a handler that records the class name of the next modal dialog and rejects it; it is
    // called again before the second key sequence.
    const auto answer = [&seen, ownDialog] {
        if (ownDialog) {
            whenModal<QDialog>([&seen](QDialog *d) {
                seen = QString::fromLatin1(d->metaObject()->className());
                d->reject();
            });
        }
    };
    answer();
    QTest::keySequence(m_frm, keys);
    if (dialog == QLatin1String("save")) {
        QCOMPARE(m_dialogs.saves, 1);
    } else if (dialog == QLatin1String("folder")) {
        QCOMPARE(m_dialogs.prompts, QStringList{QStringLiteral("选择照片存放位置")});
    } else {
        QCOMPARE(seen, dialog);
    }
    // The same from the editor of a new name.
    QVERIFY(reactivated(m_frm));
    seen.clear();
    m_dialogs = StubDialogs();
    // Q without Ctrl opens the editor on the current name.
    QTest::keyClick(grid(), Qt::Key_Q);
    QVERIFY(openEditor(grid()));
    answer();
    QTest::keySequence(openEditor(grid()), keys);
    if (dialog == QLatin1String("save"))
        QCOMPARE(m_dialogs.saves, 1);
    else if (dialog == QLatin1String("folder"))
        QCOMPARE(m_dialogs.prompts.size(), 1);
    else
        QCOMPARE(seen, dialog);
}

void TestKeyboard::renameAndExitByKeys()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("a.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // One row for the empty a.txt; typing 乙 sets its new name, and Ctrl+R renames the file to
    // 乙.txt, keeping the extension.
    fill({dir.filePath(QStringLiteral("a.txt"))});
    typeText(grid(), QStringLiteral("乙"));
    QTest::keyClick(openEditor(grid()), Qt::Key_Return);
    QTest::keyClick(grid(), Qt::Key_R, Qt::ControlModifier);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("乙.txt"))));
    QCOMPARE(statusText(m_frm->sbInfo), summaryText(1));
    // Applied: Ctrl+Q closes without a question.
    QTest::keyClick(grid(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!m_frm->isVisible());
}

void TestKeyboard::f1AndF10()
{
    fill({"/p/a.jpg"});
    // Memo1 is hidden first, so F1 must show it and move the focus into it.
    m_frm->Memo1->hide();
    QTest::keyClick(grid(), Qt::Key_F1);
    QVERIFY(m_frm->Memo1->isVisible());
    QCOMPARE(QApplication::focusWidget(), m_frm->Memo1);
    // F10 opens the first menu, 文件, as a popup.
    QTest::keyClick(m_frm->Memo1, Qt::Key_F10);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("文件"));
    QTest::keyClick(menu, Qt::Key_Escape);
    // QTRY_VERIFY waits for events to run, since the popup may close only after them.
    QTRY_VERIFY(!menu->isVisible());
}

void TestKeyboard::fillPutsKeyboardOnFirstName()
{
    QTemporaryDir dir;
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Before the scan the list has four rows with the cursor on row 4, and the focus is in
    // memFile.
    m_frm->list()->fillGrid({"/p/1", "/p/2", "/p/3", "/p/4"});
    grid()->setCurrentRow(4);
    m_frm->memFile->setFocus(Qt::TabFocusReason);
    m_frm->fillFromScan(dir.path(), QStringLiteral("*.*"), false);
    // RowCount counts row 0 as well: 1 + the 3 files of dir gives 4.
    QCOMPARE(m_frm->list()->RowCount(), 4);
    QCOMPARE(QApplication::focusWidget(), grid());
    // Model row 0 of the new-name column is the first name, the one Cells reads at row 1.
    QCOMPARE(grid()->currentIndex(), m_frm->list()->index(0, ColNewName));
    // Typing goes straight into the first new name.
    typeText(grid(), QStringLiteral("甲"));
    QTest::keyClick(openEditor(grid()), Qt::Key_Return);
    QCOMPARE(m_frm->list()->Cells(ColNewName, 1), QStringLiteral("甲"));
}

void TestKeyboard::focusVisibleEverywhere()
{
    fill({"/p/a.jpg", "/p/b.jpg"});
    // Tab goes round every place the keyboard can be; each shows it has the focus.
    QList<QWidget *> reached;
    QWidget *w = QApplication::focusWidget();
    // Tab is pressed at most 40 times, stopping as soon as the focus reaches a widget it has been
    // on before.
    for (int i = 0; i < 40 && !reached.contains(w); ++i) {
        reached << w;
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
    }
    QVERIFY(reached.contains(grid()));
    QVERIFY(reached.contains(m_frm->memFile));
    QVERIFY(reached.contains(m_frm->bbtnSaveFiles));
    QVERIFY(reached.contains(m_frm->bbtnClearList));
    for (QAction *a : {m_frm->actOpenDir, m_frm->actOpenFile, m_frm->actSaveToExcel, m_frm->actExcel,
                       m_frm->actBH, m_frm->actRename, m_frm->actSaveto, m_frm->actExit}) {
        QToolButton *button = nullptr;
        // Finds the toolbar button that carries the action, taking the last one if several do.
        for (QToolButton *b : m_frm->ToolBar1->findChildren<QToolButton *>())
            if (b->defaultAction() == a)
                button = b;
        QVERIFY(button);
        QVERIFY2(reached.contains(button), qPrintable(a->text()));
    }
    // Memo1 is added by hand so that its focus look is checked too.
    reached << m_frm->Memo1;
    for (QWidget *place : std::as_const(reached)) {
        place->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), place);
        const QImage focused = place->grab().toImage();
        // The focus is moved to the menu bar before clearFocus, so the second grab shows the
        // widget without the focus.
        m_frm->menuBar()->setFocus(Qt::OtherFocusReason);
        place->clearFocus();
        const QImage plain = place->grab().toImage();
        QVERIFY2(focused != plain, place->metaObject()->className());
    }
    // The grid shows its cursor cell also when the focus came by the mouse or a fill.
    grid()->setFocus(Qt::MouseFocusReason);
    const QImage focusedGrid = grid()->viewport()->grab().toImage();
    grid()->clearFocus();
    QVERIFY(focusedGrid != grid()->viewport()->grab().toImage());
    // The button the keyboard is on takes Space.
    m_frm->memFile->setPlainText(QStringLiteral("x"));
    m_frm->bbtnClearList->setFocus(Qt::TabFocusReason);
    // Space on the focused clear button empties memFile.
    QTest::keyClick(m_frm->bbtnClearList, Qt::Key_Space);
    QVERIFY(m_frm->memFile->toPlainText().isEmpty());
}

void TestKeyboard::aboutClosesOnEnter()
{
    QString focusedName;
    bool closed = false;
    int result = -1;
    // Presses Return on whatever holds the dialog's focus and records which widget that was,
    // whether the dialog closed and its result.
    whenModal<TAboutBox>([&](TAboutBox *box) {
        reactivated(box);
        QWidget *focused = box->focusWidget();  // where the dialog's keys go
        if (focused) {
            focusedName = focused->objectName();
            QTest::keyClick(focused, Qt::Key_Return);
        }
        closed = !box->isVisible();
        result = box->result();
        if (!closed)
            box->reject();  // so that a failure does not hang the test
    });
    m_frm->actAbout->trigger();
    QCOMPARE(focusedName, QStringLiteral("OKButton"));
    QVERIFY(closed);
    QCOMPARE(result, int(QDialog::Accepted));
    // The stub's opened list stays empty, so Return did not follow a link.
    QVERIFY(m_dialogs.opened.isEmpty());  // no link was opened
}

void TestKeyboard::tableDialogListsEveryKind()
{
    const QString filter = tableFileFilter();
    // The filter alternates names and masks separated by '|', so parts 1, 3, 5, ... hold the
    // masks.
    const QStringList parts = filter.split(QLatin1Char('|'));
    // At least two entries, each a name with its masks.
    QVERIFY(parts.size() >= 4 && parts.size() % 2 == 0);
    // The first entry, the one the dialog opens with, holds every single kind.
    const QStringList all = parts.at(1).split(QLatin1Char(';'));
    for (const char *mask : {"*.xls", "*.xlsx", "*.ods", "*.csv"})
        QVERIFY2(all.contains(QLatin1String(mask)), mask);
    QStringList singles;
    // The masks of the single entries, sorted, must equal those of the first entry exactly: none
    // missing from it and none extra.
    for (int i = 3; i < parts.size(); i += 2)
        singles += parts.at(i).split(QLatin1Char(';'));
    singles.sort();
    QStringList sortedAll = all;
    sortedAll.sort();
    QCOMPARE(singles, sortedAll);
    // The dialog asks with it.
    m_dialogs.answer.clear();
    // The file button asks through the stub, which has no answer; the dialog is then rejected.
    whenModal<TfrmLinkExcel>([](TfrmLinkExcel *d) {
        d->bbtnGetFile->click();
        d->reject();
    });
    m_frm->actExcel->trigger();
    QCOMPARE(m_dialogs.opens, 1);
    QCOMPARE(m_dialogs.seen.filter, filter);
}

void TestKeyboard::columnsDragAndFont()
{
    fill({"/p/a.jpg", "/p/b.jpg"});
    RenameGrid *g = grid();
    QHeaderView *h = g->horizontalHeader();
    // Every column can be resized by dragging its border.
    for (int c = 0; c < ColCount; ++c)
        QCOMPARE(h->sectionResizeMode(c), QHeaderView::Interactive);
    // Drag the border right of 原名称 by 40 pixels.
    const int before = g->columnWidth(ColOldName);
    // x lies one pixel inside the right edge of 原名称 in the header's viewport, where a press starts
    // a resize.
    const int x = h->sectionViewportPosition(ColOldName) + before - 1;
    const int y = h->height() / 2;
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(x, y));
    // The move is sent as an event with the left button in its buttons state, so the header sees a
    // drag in progress.
    QMouseEvent move(QEvent::MouseMove, QPointF(x + 40, y), h->viewport()->mapToGlobal(QPointF(x + 40, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h->viewport(), &move);
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(x + 40, y));
    QCOMPARE(g->columnWidth(ColOldName), before + 40);

    // The same text draws the same size in 新名称 as in 原名称.
    RenameList *list = m_frm->list();
    // Model row 1 is the second path's row, Cells row 2, whose old and new names are both set to
    // Ag中文 below.
    list->fillGrid({QStringLiteral("/p/Ag中文.jpg"), QStringLiteral("/p/x.jpg")});
    list->setCell(ColNewName, 2, QStringLiteral("Ag中文"));
    list->setCell(ColOldName, 2, QStringLiteral("Ag中文"));
    // Equal widths make both cells clip the text in the same way.
    g->setColumnWidth(ColOldName, 90);
    g->setColumnWidth(ColNewName, 90);
    g->setFocus();
    const QImage img = g->viewport()->grab().toImage();
    const QRect oldInk = inkBox(img, g->visualRect(list->index(1, ColOldName)));
    const QRect newInk = inkBox(img, g->visualRect(list->index(1, ColNewName)));
    QVERIFY(!oldInk.isEmpty());
    // Ink boxes of the same size show that both columns draw the text in the same font.
    QCOMPARE(newInk.size(), oldInk.size());
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"

/*
 * Tests the main window's layout, commands, grid editing, saving of the failure list, error
 * messages and about box. Each test builds a new window in init() and gives it the member
 * StubDialogs, so file dialogs take their result from answer and opened links are recorded in
 * opened. Message boxes are closed by closeNextMessageBox(), which has to be armed before the
 * click that opens the box. The save tests write into the shared temporary folder.
 */
#include "core/renamelist.h"
#include "forms/about.h"
#include "forms/errorbox.h"
#include "forms/main.h"
#include "stubdialogs.h"
#include "forms/renamegrid.h"
#include "forms/statustext.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QMenu>
#include <QMenuBar>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>

#include <cerrno>
#include <csignal>
#include <new>
#include <system_error>
#include <sys/resource.h>

namespace {


// A missing file reads as a marker rather than as empty bytes, so the "empty" data row cannot pass
// when nothing was written.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Closes the next message box that opens and returns its text through *text.
void closeNextMessageBox(QString *text)
{
    // Fires on the next pass of the event loop. If no message box is modal yet, it arms itself
    // again for the following pass and keeps doing so until a box appears.
    QTimer::singleShot(0, [text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            closeNextMessageBox(text);
            return;
        }
        *text = box->text();
        // Accepting ends the box's own event loop, so the click that opened it can return.
        box->accept();
    });
}

QPoint cellCenter(RenameGrid *g, int row, int col)
{
    // Grid rows are given from 1, model rows from 0.
    return g->visualRect(g->model()->index(row - 1, col)).center();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { delete m_frm; }
    void captionAndLayout();
    void toolbarAndMenus();
    void clicksAndEditing();
    void keyboardRaisesRowChangeFirst();
    void headerClickSorts();
    void saveFailureList_data();
    void saveFailureList();
    void saveFailureListError();
    void clearFailureList();
    void systemErrorsInChinese();
    void aboutLinks();

private:
    TfrmMain *m_frm = nullptr;
    // Reused by every test; init() assigns a fresh one so that answers and recorded links do not
    // carry over from one test to the next.
    StubDialogs m_dialogs;
    QTemporaryDir m_tmp;
};

void TestMainWindow::init()
{
    m_frm = new TfrmMain;
    // Runs before setDialogs(), so the window never sees the old stub contents.
    m_dialogs = StubDialogs();
    m_frm->setDialogs(&m_dialogs);
    m_frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frm));
}

void TestMainWindow::captionAndLayout()
{
    QCOMPARE(m_frm->windowTitle(), QStringLiteral("换名工坊 V2.5"));
    QCOMPARE(m_frm->Panel4->text(), QStringLiteral("空空如也"));
    QVERIFY(!m_frm->pb->isVisible());
    QCOMPARE(m_frm->pb->maximum(), 100);
    QVERIFY(statusText(m_frm->sbInfo).isEmpty());
    QVERIFY(m_frm->memFile->toPlainText().isEmpty());
    QVERIFY(!m_frm->Memo1->toPlainText().isEmpty());
    // One width per column index, so this array needs ColCount entries.
    const int widths[] = {10, 36, 71, 70, 30, 130, 70};
    for (int c = 0; c < ColCount; ++c)
        QCOMPARE(m_frm->advGrid->columnWidth(c), widths[c]);
    QCOMPARE(m_frm->advGrid->rowHeight(0), 21);
    // On an empty list the cursor still sits on row 1.
    QCOMPARE(m_frm->advGrid->currentRow(), 1);
    // The window grows with the grid, not with the right column.
    const int gridWidth = m_frm->advGrid->width();
    m_frm->resize(m_frm->width() + 100, m_frm->height() + 50);
    // Lets the resize and layout events run before the widths are read.
    QTest::qWait(0);
    QCOMPARE(m_frm->advGrid->width(), gridWidth + 100);
    // The names take most of the room, the folder the rest.
    QCOMPARE(m_frm->advGrid->columnWidth(ColOldName), widths[ColOldName] + 40);
    QCOMPARE(m_frm->advGrid->columnWidth(ColNewName), widths[ColNewName] + 40);
    QCOMPARE(m_frm->advGrid->columnWidth(ColDir), widths[ColDir] + 20);
    QCOMPARE(m_frm->advGrid->columnWidth(ColResult), widths[ColResult]);
    QCOMPARE(m_frm->Panel4->size(), QSize(133, 128));
}

void TestMainWindow::toolbarAndMenus()
{
    QStringList bar;
    QList<bool> visible;
    for (QAction *a : m_frm->ToolBar1->actions()) {
        if (a->isSeparator()) {
            bar << "-";
        } else {
            // Every non-separator toolbar entry must be a QToolButton that carries its action.
            auto *w = qobject_cast<QToolButton *>(m_frm->ToolBar1->widgetForAction(a));
            QVERIFY(w);
            bar << w->defaultAction()->text();
            // Only the clear-result button is hidden on the toolbar; the action itself stays
            // visible in the menu, as checked below.
            QCOMPARE(w->isVisible(), w->defaultAction() != m_frm->actClearResult);
        }
    }
    QCOMPARE(bar, (QStringList{"目录", "文件", "-", "保存列表", "对应表", "自动编号", "换名",
                               "改名另存", "清空结果", "-", "退出"}));

    QStringList menus;
    for (QAction *m : m_frm->menuBar()->actions()) {
        QStringList items{m->text()};
        // Every menu-bar entry is expected to carry a menu.
        for (QAction *a : m->menu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        menus << items.join('/');
    }
    QCOMPARE(menus, (QStringList{"文件/目录/文件/-/保存列表/-/退出",
                                 "操作/对应表/自动编号/查找替换/大小写/乱码修复/命名模板/换名/改名另存/撤销换名/-/清空结果/-/撤销修改/重做修改",
                                 "帮助/使用方法/关于"}));
    QVERIFY(m_frm->actClearResult->isVisible());
    QCOMPARE(m_frm->actExcel->toolTip(), QStringLiteral("使用对应表填充新名称"));
    QCOMPARE(m_frm->actClearResult->toolTip(), QStringLiteral("清除处理结果"));
    for (QAction *a : {m_frm->actOpenDir, m_frm->actRename, m_frm->actAbout}) {
        QVERIFY(a->isEnabled());
        QVERIFY(!a->icon().isNull());
    }
    QCOMPARE(TfrmMain::ImageList1().size(), 10);
}

void TestMainWindow::clicksAndEditing()
{
    RenameGrid *g = m_frm->advGrid;
    m_frm->list()->fillGrid({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    // Each signal records the row being left and the row being entered.
    QSignalSpy spy(g, &RenameGrid::rowChanging);
    QCOMPARE(g->currentRow(), 1);

    // A click on another row's old name: the row change is raised, the cursor stays.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellCenter(g, 2, ColOldName));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QList<QVariant>{1, 2}));
    // The click on an old-name cell only raises the signal; the cursor stays on row 1 in the
    // new-name column.
    QCOMPARE(g->currentRow(), 1);
    QCOMPARE(g->currentIndex().column(), int(ColNewName));

    // A double click on a fixed cell never opens an editor.
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cellCenter(g, 1, ColDir));
    QVERIFY(g->viewport()->findChildren<QLineEdit *>().isEmpty());

    // Its new-name cell moves the cursor there.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellCenter(g, 3, ColNewName));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(g->currentRow(), 3);

    // Typed text is stored exactly as typed.
    g->edit(g->currentIndex());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QVERIFY(editor->maxLength() > 100000);  // no limit on a typed name
    // Key_unknown with text types the whole string at once, including its leading and trailing
    // spaces.
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("  新 名 "), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    // Polls because the edited value may reach the list only after events are processed.
    QTRY_COMPARE(m_frm->list()->Cells(ColNewName, 3), QStringLiteral("  新 名 "));
    // The old-name column shows the file's base name: "/p/c.jpg" shows as "c".
    QCOMPARE(m_frm->list()->Cells(ColOldName, 3), QStringLiteral("c"));
}

void TestMainWindow::keyboardRaisesRowChangeFirst()
{
    RenameGrid *g = m_frm->advGrid;
    m_frm->list()->fillGrid({"/p/a", "/p/b"});
    g->setFocus();
    int rowAtSignal = -1;
    // Reads the cursor at the moment the signal fires, to prove the signal comes before the move.
    connect(g, &RenameGrid::rowChanging, this, [&] { rowAtSignal = g->currentRow(); });
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(rowAtSignal, 1);  // raised before the move
    QCOMPARE(g->currentRow(), 2);
    QTest::keyClick(g, Qt::Key_Left);
    // Left from the new-name column does not move the cursor into a column it cannot edit.
    QCOMPARE(g->currentIndex().column(), int(ColNewName));
}

void TestMainWindow::headerClickSorts()
{
    RenameGrid *g = m_frm->advGrid;
    m_frm->list()->fillGrid({"/p/a", "/p/c", "/p/b"});
    QSignalSpy spy(g, &RenameGrid::rowChanging);
    QHeaderView *h = g->horizontalHeader();
    const int x = h->sectionViewportPosition(ColOldName) + h->sectionSize(ColOldName) / 2;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    QCOMPARE(m_frm->list()->Cells(ColOldName, 1), QStringLiteral("a"));
    QCOMPARE(m_frm->list()->Cells(ColOldName, 3), QStringLiteral("c"));
    QCOMPARE(h->sortIndicatorSection(), int(ColOldName));
    QCOMPARE(g->currentRow(), 1);
    // After the sort the cursor is on row 1 and no row change was raised.
    QCOMPARE(spy.count(), 0);  // a sort raises no row change
}

void TestMainWindow::saveFailureList_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QByteArray>("bytes");
    // Each row gives the memo text and the exact bytes expected in the file: UTF-8, each "\n"
    // written as "\r\n", and no line end added after text that has none ("x\n\ny" gives
    // "x\r\n\r\ny").
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("two run lines") << QStringLiteral("/p/a.jpg-->/p/b.jpg 原因:失败,文件重复\n/p/c-->/p/d 原因:失败,文件重复\n")
                                   << QStringLiteral("/p/a.jpg-->/p/b.jpg 原因:失败,文件重复\r\n/p/c-->/p/d 原因:失败,文件重复\r\n").toUtf8();
    QTest::newRow("typed by hand") << QStringLiteral("x\n\ny") << QByteArray("x\r\n\r\ny");
}

void TestMainWindow::saveFailureList()
{
    QFETCH(QString, memo);
    const QString path = m_tmp.filePath("errors.txt");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Longer than any expected content, so leftover bytes would show if the file were not
    // truncated.
    old.write("an older, longer file that must be replaced entirely");
    old.close();
    m_frm->memFile->setPlainText(memo);
    // Returned by the stubbed save dialog as the chosen path.
    m_dialogs.answer = path;
    m_frm->bbtnSaveFiles->click();
    QTEST(readAll(path), "bytes");
    QCOMPARE(m_frm->memFile->toPlainText(), memo);
    QCOMPARE(m_frm->sdSaveFailFiles.fileName, path);  // offered again next time
    QCOMPARE(m_frm->sdSaveFailFiles.filter, QStringLiteral("TXT|*.txt"));
    QCOMPARE(m_frm->sdSaveFailFiles.defaultSuffix, QStringLiteral("txt"));
}

void TestMainWindow::saveFailureListError()
{
    // A path below a regular file cannot be created.
    const QString blocker = m_tmp.filePath("afile");
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    m_frm->memFile->setPlainText("line\n");
    m_dialogs.answer = blocker + "/list.txt";
    QString shown;
    closeNextMessageBox(&shown);
    m_frm->bbtnSaveFiles->click();
    // In Chinese, with the reason in our own words.
    QCOMPARE(shown, QString::fromUtf8("无法创建文件 %1：路径中有一段不是文件夹。").arg(m_dialogs.answer));
    // A place where files cannot be created, giving the second message.
    m_dialogs.answer = QStringLiteral("/proc/namesmith-x.txt");
    shown.clear();
    closeNextMessageBox(&shown);
    m_frm->bbtnSaveFiles->click();
    QCOMPARE(shown, QString::fromUtf8("无法创建文件 %1：该位置不能存放文件。").arg(m_dialogs.answer));

    // A write that fails half way (file size limit) leaves the old file whole.
    const QString existing = m_tmp.filePath("keep.txt");
    QFile k(existing);
    QVERIFY(k.open(QIODevice::WriteOnly));
    k.write("old");
    k.close();
    m_frm->memFile->setPlainText(QString(4096, QLatin1Char('x')));
    m_dialogs.answer = existing;
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowers the soft file-size limit to 16 bytes, so the 4096-character memo fails part way
    // through the write.
    small.rlim_cur = 16;
    // With the signal ignored the process is not killed, and the oversized write fails with an
    // error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    shown.clear();
    closeNextMessageBox(&shown);
    m_frm->bbtnSaveFiles->click();
    // Restored right after the click, so later tests can write files of any size.
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(shown, QString::fromUtf8("无法创建文件 %1：文件过大。").arg(existing));
    QCOMPARE(readAll(existing), QByteArray("old"));
    // No temporary file left behind.
    QVERIFY(QDir(m_tmp.path()).entryList({".namesmith-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// An error that ends a command with only an error number, or out of memory,
// is shown in Chinese, not as the library's English text.
void TestMainWindow::systemErrorsInChinese()
{
    QString shown;
    closeNextMessageBox(&shown);
    // The command throws with only an error number; runGuarded must catch it and show its own
    // message.
    runGuarded(m_frm, [] { throw std::system_error(ENOSPC, std::generic_category()); });
    QCOMPARE(shown, QString::fromUtf8("磁盘空间不足."));
    shown.clear();
    closeNextMessageBox(&shown);
    runGuarded(m_frm, [] { throw std::bad_alloc(); });
    QCOMPARE(shown, QString::fromUtf8("内存不足."));
}

void TestMainWindow::clearFailureList()
{
    m_frm->memFile->setPlainText("a\nb\n");
    setStatusText(m_frm->sbInfo, "成功替换 1 个文件");
    m_frm->list()->fillGrid({"/p/a"});
    m_frm->list()->setCell(ColResult, 1, "成功");
    // This button clears only the failure memo; the status text and the result column keep their
    // values.
    m_frm->bbtnClearList->click();
    QVERIFY(m_frm->memFile->toPlainText().isEmpty());
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("成功替换 1 个文件"));
    QCOMPARE(m_frm->list()->Cells(ColResult, 1), QStringLiteral("成功"));
    // The result column is cleared by this separate command.
    m_frm->actClearResult->trigger();
    QCOMPARE(m_frm->list()->Cells(ColResult, 1), QString());
}

void TestMainWindow::aboutLinks()
{
    // Keeps the current default locale so the test can restore it after switching locales.
    const QLocale saved;
    // With an English locale the link opens the English README.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TAboutBox box(&m_dialogs, m_frm);
    QCOMPARE(box.windowTitle(), QStringLiteral("关于"));
    box.show();
    QTest::mouseClick(box.Comments, Qt::LeftButton);
    // A Chinese reader is led to the guide in Chinese.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTest::mouseClick(box.Comments, Qt::LeftButton);
    QLocale::setDefault(saved);
    // Both clicks are recorded by the stub instead of being opened.
    QCOMPARE(m_dialogs.opened.size(), 2);
    QVERIFY(m_dialogs.opened.at(0).isLocalFile());
    QVERIFY(QFile::exists(m_dialogs.opened.at(0).toLocalFile()));
    QCOMPARE(QFileInfo(m_dialogs.opened.at(0).toLocalFile()).fileName(), QStringLiteral("README.md"));
    QVERIFY(QFile::exists(m_dialogs.opened.at(1).toLocalFile()));
    QCOMPARE(QFileInfo(m_dialogs.opened.at(1).toLocalFile()).fileName(), QStringLiteral("README.zh-CN.md"));
    // The mail link leads to the configured address, or is not there at all.
    if (TAboutBox::mailAddress().isEmpty()) {
        QVERIFY(!box.Label4->isVisible());
        // Called directly because a hidden label cannot take a click; it must open nothing.
        box.Label4Click();
        QCOMPARE(m_dialogs.opened.size(), 2);
    } else {
        QVERIFY(box.Label4->isVisible());
        QTest::mouseClick(box.Label4, Qt::LeftButton);
        QCOMPARE(m_dialogs.opened.size(), 3);
        QCOMPARE(m_dialogs.opened.at(2).scheme(), QStringLiteral("mailto"));
    }
    QVERIFY(box.isVisible());  // the dialog stays open
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

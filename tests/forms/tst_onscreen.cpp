// The main window as the user sees it: what is painted and shown after mouse and
// key input on the real window, not only the property behind it.
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/renamegrid.h"
#include "forms/statustext.h"
#include "stubdialogs.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QToolTip>

namespace {

// Rows are counted from 1, as the list counts them, so row 1 is model row 0. The centre is in
// viewport coordinates, which is what mouse events sent to the viewport expect.
QPoint cellCenter(RenameGrid *g, int row, int col)
{
    return g->visualRect(g->model()->index(row - 1, col)).center();
}

// The rows whose indicator cell shows the red marker in what the window shows
// (its backing store, as painted so far).
QList<int> markedRows(RenameGrid *g)
{
    QWidget *window = g->window();
    // Grabbing the window by its id reads what has already been painted, unlike QWidget::grab,
    // which renders the widget again. So a marker that a stale paint left behind, or one never
    // painted, is found or missed just as the user would see it.
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    QList<int> rows;
    // Row r maps to model row r - 1, so the loop stops before RowCount(), as the row count here
    // runs one past the last data row.
    for (int row = 1; row < g->list()->RowCount(); ++row) {
        const QRect cell = g->visualRect(g->model()->index(row - 1, ColIndicator));
        // The shot covers the whole window, toolbars and header included, so the cell is moved
        // from viewport to window coordinates before any pixel is read.
        const QRect inWindow(g->viewport()->mapTo(window, cell.topLeft()), cell.size());
        bool red = false;
        // Both loops stop at the first red pixel, so a single pixel of the marker is enough to
        // count the row.
        for (int y = inWindow.top(); y <= inWindow.bottom() && !red; ++y)
            for (int x = inWindow.left(); x <= inWindow.right() && !red; ++x) {
                const QColor c = shot.pixelColor(x, y);
                // This is a loose test on purpose: strong red with weak green and blue, so the
                // exact shade and any anti-aliased edges do not matter.
                red = c.red() > 200 && c.green() < 120 && c.blue() < 120;
            }
        if (red)
            rows << row;
    }
    return rows;
}

QLabel *summaryLabel(QStatusBar *bar)
{
    // Looked up by the object name "statusText". It is null when absent, and each case checks that
    // before using it.
    return bar->findChild<QLabel *>(QStringLiteral("statusText"));
}

} // namespace

class TestOnScreen : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // Each case gets a new window from init and drops it here, so the current row, sort state and
    // status text never carry over between cases.
    void cleanup() { delete m_frm; }
    void summaryShowsAfterHoveredCommand();
    void hoveredHintKeepsSummary();
    void markerFollowsCursor();
    void shortListHeaderClickChangesNothing_data();
    void shortListHeaderClickChangesNothing();
    void dragRaisesRowChangeFirst();
    void tabLeavesFailureList();
    void cutOffCellsShowTheirText();
    void accessibleNames();

private:
    RenameGrid *grid() const { return m_frm->advGrid; }
    QToolButton *button(QAction *a) const
    {
        // A toolbar button is named "btn_" plus its action's object name. The result is null for
        // an action that has no button.
        return m_frm->findChild<QToolButton *>(QLatin1String("btn_") + a->objectName());
    }
    TfrmMain *m_frm = nullptr;
    // The window keeps a pointer to these stub dialogs. As a member, they outlive every window
    // made in init.
    StubDialogs m_dialogs;
    // There is one temporary folder for the whole test object, so files made in one case are still
    // there in the next.
    QTemporaryDir m_tmp;
};

void TestOnScreen::init()
{
    m_frm = new TfrmMain;
    m_frm->setDialogs(&m_dialogs);
    m_frm->show();
    // Waiting for activation makes the key and mouse input in the cases reach the window rather
    // than get lost.
    QVERIFY(QTest::qWaitForWindowActive(m_frm));
}

void TestOnScreen::summaryShowsAfterHoveredCommand()
{
    const QString file = m_tmp.filePath(QStringLiteral("a.jpg"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    m_frm->list()->fillGrid({file});
    m_frm->list()->setCell(ColNewName, 1, QStringLiteral("b"));

    QToolButton *rename = button(m_frm->actRename);
    QVERIFY(rename);
    // The pointer rests on the button before the click, so the button's hint is up while the
    // rename runs. The check is that the summary is still visible afterwards.
    QTest::mouseMove(rename);  // its hint is up while the command runs
    QTest::mouseClick(rename, Qt::LeftButton);
    // Moving away and waiting lets the hint go and the pending events run before the label is
    // checked.
    QTest::mouseMove(grid()->viewport(), QPoint(5, 5));
    QTest::qWait(20);

    QVERIFY(QFile::exists(m_tmp.filePath(QStringLiteral("b.jpg"))));
    QLabel *summary = summaryLabel(m_frm->sbInfo);
    QVERIFY(summary);
    // One row with a new name and an existing file gives a count of 1.
    QCOMPARE(summary->text(), QStringLiteral("成功替换 1 个文件"));
    QVERIFY(summary->isVisible());

    // A later summary shows too.
    m_frm->list()->setCell(ColNewName, 1, QStringLiteral("c"));
    // The same hover, click and leave again: the summary must also survive a second run, not only
    // the first.
    QTest::mouseMove(rename);
    QTest::mouseClick(rename, Qt::LeftButton);
    QTest::mouseMove(grid()->viewport(), QPoint(5, 5));
    QTest::qWait(20);
    QVERIFY(summary->isVisible());
}

void TestOnScreen::hoveredHintKeepsSummary()
{
    setStatusText(m_frm->sbInfo, QStringLiteral("成功替换 3 个文件"));
    QLabel *summary = summaryLabel(m_frm->sbInfo);
    QVERIFY(summary && summary->isVisible());
    for (QAction *a : {m_frm->actBH, m_frm->actExcel, m_frm->actOpenFile}) {
        QToolButton *b = button(a);
        QTest::mouseMove(b);
        QTest::qWait(20);
        QCOMPARE(b->toolTip(), a->toolTip());  // the hint is the button's tooltip
        QVERIFY2(summary->isVisible(), qPrintable(a->text()));
        // Hovering must not put a temporary status message over the bar, since that would hide the
        // summary label.
        QVERIFY(m_frm->sbInfo->currentMessage().isEmpty());
        QTest::mouseMove(grid()->viewport(), QPoint(5, 5));
        QVERIFY(summary->isVisible());
    }
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("成功替换 3 个文件"));
}

void TestOnScreen::markerFollowsCursor()
{
    RenameGrid *g = grid();
    // These paths need not exist. Only the painted marker is looked at, not the disk.
    m_frm->list()->fillGrid({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"});
    g->setFocus();
    // QTRY is used because the grab only shows the marker once the paint events have run.
    QTRY_COMPARE(markedRows(g), QList<int>{1});

    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(g->currentRow(), 2);
    QTRY_COMPARE(markedRows(g), QList<int>{2});

    // A click on row 4 moves the current row straight there, skipping row 3.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellCenter(g, 4, ColNewName));
    QCOMPARE(g->currentRow(), 4);
    QTRY_COMPARE(markedRows(g), QList<int>{4});
}

void TestOnScreen::shortListHeaderClickChangesNothing_data()
{
    QTest::addColumn<QStringList>("paths");
    // These are lists too short for sorting to change any order. A header click on them must leave
    // the sort arrow and the sort state alone.
    QTest::newRow("no data row") << QStringList();
    QTest::newRow("one data row") << QStringList{"/p/a.jpg"};
}

void TestOnScreen::shortListHeaderClickChangesNothing()
{
    QFETCH(QStringList, paths);
    RenameGrid *g = grid();
    QHeaderView *h = g->horizontalHeader();
    // Put the arrow somewhere visible first.
    m_frm->list()->fillGrid({"/p/b", "/p/a"});
    const int x = h->sectionViewportPosition(ColDir) + h->sectionSize(ColDir) / 2;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    QCOMPARE(h->sortIndicatorSection(), int(ColDir));

    m_frm->list()->fillGrid(paths);
    // The pointer is moved off the header so that no hover highlight gets into the grabbed image.
    QTest::mouseMove(g->viewport(), QPoint(5, 30));
    const QImage before = h->grab().toImage();
    for (int col : {int(ColOldName), int(ColDir)}) {
        const int cx = h->sectionViewportPosition(col) + h->sectionSize(col) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(cx, h->height() / 2));
        QTest::mouseMove(g->viewport(), QPoint(5, 30));
        QCOMPARE(h->sortIndicatorSection(), int(ColDir));
        QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
        // The header's picture, arrow included, must be unchanged pixel for pixel after each
        // click.
        QCOMPARE(h->grab().toImage(), before);
    }
    QCOMPARE(m_frm->list()->sortColumn(), int(ColDir));
    QCOMPARE(m_frm->list()->sortDirection(), Qt::AscendingOrder);
}

void TestOnScreen::dragRaisesRowChangeFirst()
{
    RenameGrid *g = grid();
    m_frm->list()->fillGrid({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    QList<QPair<int, int>> raised;  // (current row at the signal, new row)
    connect(g, &RenameGrid::rowChanging, this,
            [&](int, int newRow) { raised.append({g->currentRow(), newRow}); });
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, cellCenter(g, 1, ColNewName));
    QTest::mouseMove(g->viewport(), cellCenter(g, 2, ColNewName));
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, cellCenter(g, 2, ColNewName));
    QCOMPARE(g->currentRow(), 2);
    QCOMPARE(raised, (QList<QPair<int, int>>{{1, 2}}));

    // Dragged over a fixed cell, the cursor stays in the new-name column.
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, cellCenter(g, 2, ColNewName));
    // The drag ends over the old-name column of row 3, but the current cell must stay in the
    // new-name column.
    QTest::mouseMove(g->viewport(), cellCenter(g, 3, ColOldName));
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, cellCenter(g, 3, ColOldName));
    QCOMPARE(g->currentIndex().column(), int(ColNewName));
    // The test does not fix whether the drag over row 3 changes the row. If it does, the last
    // signal must go from row 2 to the new row.
    if (g->currentRow() != 2)
        QCOMPARE(raised.last(), (QPair<int, int>{2, g->currentRow()}));
}

void TestOnScreen::tabLeavesFailureList()
{
    m_frm->memFile->setFocus();
    QVERIFY(m_frm->memFile->hasFocus());
    // Tab must move the focus out of the failure list instead of being typed into it, which the
    // empty text then confirms.
    QTest::keyClick(m_frm->memFile, Qt::Key_Tab);
    QVERIFY(!m_frm->memFile->hasFocus());
    QVERIFY(m_frm->memFile->toPlainText().isEmpty());
}

void TestOnScreen::cutOffCellsShowTheirText()
{
    RenameGrid *g = grid();
    // The long directory and the long extension ".jpeg_original" are meant to overflow their
    // cells, while the "/p/" rows fit.
    const QString longDir = QStringLiteral("/照片/二〇二四年夏天的旅行/海边的第一天/");
    m_frm->list()->fillGrid({longDir + "a.jpeg_original", "/p/b.jpg", "/p/c.jpg"});
    RenameList *list = m_frm->list();
    list->setCell(ColResult, 1, QStringLiteral("失败,文件重复"));
    // Sets the reason behind row 1's result, which its tooltip must show along with the result
    // text.
    list->setResultTipQuiet(1, QStringLiteral("目标已存在"));
    list->setCell(ColResult, 2, QStringLiteral("成功"));
    list->setCell(ColResult, 3, QStringLiteral("失败"));
    list->setResultTipQuiet(3, QStringLiteral("只读"));

    const auto tipAt = [g](int row, int col) -> QString {
        QToolTip::hideText();
        // A tooltip that will not hide returns a marker string, so the comparison fails with a
        // visible cause instead of reading stale text.
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("<tooltip stays>");
        const QPoint at = cellCenter(g, row, col);
        // Sends the ToolTip help event directly, as hovering would after its delay, so no waiting
        // is needed.
        QHelpEvent help(QEvent::ToolTip, at, g->viewport()->mapToGlobal(at));
        QApplication::sendEvent(g->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(1, ColDir), longDir);
    QCOMPARE(tipAt(1, ColExt), QStringLiteral(".jpeg_original"));
    const QString result = tipAt(1, ColResult);
    QVERIFY2(result.contains(QStringLiteral("失败,文件重复")), qPrintable(result));
    QVERIFY2(result.contains(QStringLiteral("目标已存在")), qPrintable(result));
    // Cells that show their whole text have no tooltip of their own.
    QCOMPARE(tipAt(2, ColDir), QString());
    QCOMPARE(tipAt(2, ColExt), QString());
    QCOMPARE(tipAt(2, ColResult), QString());
    // Row 3's result text fits in its cell, so its tooltip holds only the reason.
    QCOMPARE(tipAt(3, ColResult), QStringLiteral("只读"));  // the reason alone
}

void TestOnScreen::accessibleNames()
{
    for (QWidget *w : {static_cast<QWidget *>(grid()), static_cast<QWidget *>(m_frm->Memo1),
                       static_cast<QWidget *>(m_frm->sbInfo)}) {
        // Each of the three widgets must give assistive tools a non-empty name; the object name
        // tells which one failed.
        QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(w);
        QVERIFY(ai);
        QVERIFY2(!ai->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
    }
    QCOMPARE(m_frm->Memo1->accessibleName(), QStringLiteral("使用方法"));
}

QTEST_MAIN(TestOnScreen)
#include "tst_onscreen.moc"

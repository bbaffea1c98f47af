// The main window before and after a run: marks on typed names as the user
// sees them, 撤销换名, and the question before copies replace files.
#include <QtTest>

#include "core/batchrun.h"
#include "core/renamelist.h"
#include "core/renameundo.h"
#include "core/runjournal.h"
#include "forms/main.h"
#include "forms/renamegrid.h"
#include "forms/statustext.h"
#include "modal.h"
#include "stubdialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Pixels of a cell near a colour.
int pixelsLike(const QImage &img, const QRect &cell, QColor c)
{
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (qAbs(p.red() - c.red()) < 24 && qAbs(p.green() - c.green()) < 24
                && qAbs(p.blue() - c.blue()) < 24)
                ++n;
        }
    }
    return n;
}

// What a message box said, answered with Enter (its default button).
struct SeenBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool noIsDefault = false;
    bool shown = false;
};

void answerWithEnter(SeenBox *seen)
{
    whenModal<QMessageBox>([seen](QMessageBox *box) {
        seen->shown = true;
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Return);
    });
}

} // namespace

class TestNameMarks : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typedDuplicateIsMarked();
    void marksCatchUpWithTheDisk();
    void nameFreedByAnEarlierRow();
    void undoCommand();
    void undoTakesBackTheLatestRun();
    void copyAsAsksBeforeReplacing();
    void foldersTypedRenamedAndUndone();

private:
    void type(int row, const QString &text);
    QRect cell(int row) const;
    QString tooltipAt(int row);

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString d;
    StubDialogs m_stub;
    std::unique_ptr<TfrmMain> w;
};

void TestNameMarks::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    d = m_tmp->path() + "/";
    // Each case starts with no run to undo.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_tmp->path() + "/state"));
    for (const char *name : {"a", "b", "c", "e"}) {
        QFile f(d + name + ".jpg");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    m_stub = StubDialogs();
    w = std::make_unique<TfrmMain>();
    w->setDialogs(&m_stub);
    w->list()->fillGrid({d + "a.jpg", d + "b.jpg", d + "c.jpg", d + "e.jpg"});
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
}

void TestNameMarks::cleanup()
{
    w.reset();
}

void TestNameMarks::type(int row, const QString &text)
{
    RenameGrid *g = w->advGrid;
    g->setCurrentRow(row);
    g->edit(g->currentIndex());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

QRect TestNameMarks::cell(int row) const
{
    return w->advGrid->visualRect(w->list()->index(row - 1, ColNewName));
}

QString TestNameMarks::tooltipAt(int row)
{
    QWidget *vp = w->advGrid->viewport();
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("<tooltip stays>");
    const QPoint at = cell(row).center();
    QHelpEvent help(QEvent::ToolTip, at, vp->mapToGlobal(at));
    QApplication::sendEvent(vp, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

void TestNameMarks::typedDuplicateIsMarked()
{
    type(1, "x");
    type(2, "x");
    type(3, "y");
    type(4, "e.jpg");
    w->advGrid->setCurrentRow(3);  // the current cell is drawn selected: look at others
    const QColor red(0xD3, 0x2F, 0x2F), amber(0xF2, 0xA0, 0x00);
    QImage img = w->advGrid->viewport()->grab().toImage();
    // The round sign and the bar of a failing row, none on an unmarked one.
    QVERIFY2(pixelsLike(img, cell(2), red) > 40, "row 2 shows no sign");
    QVERIFY2(pixelsLike(img, cell(1), red) > 40, "row 1, the other half, shows no sign");
    QCOMPARE(pixelsLike(img, cell(4), red), 0);
    QVERIFY2(pixelsLike(img, cell(4), amber) > 20, "the doubled extension shows no warning");

    const QString dup = tooltipAt(2);
    QVERIFY2(dup.contains(QString::fromUtf8("新名称重复")), qPrintable(dup));
    QVERIFY(dup.contains("x.jpg"));
    QVERIFY(tooltipAt(4).contains("e.jpg.jpg"));
    const QString plain = tooltipAt(3);
    QVERIFY2(plain.contains("y.jpg") && !plain.contains(QString::fromUtf8("：")), qPrintable(plain));

    // The other row's name changes: both lose their marks.
    type(2, "z");
    w->advGrid->setCurrentRow(3);
    img = w->advGrid->viewport()->grab().toImage();
    QCOMPARE(pixelsLike(img, cell(1), red), 0);
    QCOMPARE(pixelsLike(img, cell(2), red), 0);
    QVERIFY(!tooltipAt(1).contains(QString::fromUtf8("重复")));

    // A name taken on disk: e.jpg exists, and its row comes only later.
    type(3, "e");
    w->advGrid->setCurrentRow(1);
    img = w->advGrid->viewport()->grab().toImage();
    QVERIFY(pixelsLike(img, cell(3), red) > 40);
    QVERIFY(tooltipAt(3).contains(QString::fromUtf8("已有同名文件")));
}

// A file made after the marks were shown gets its mark while the window is
// active, without any click; one removed loses it.
void TestNameMarks::marksCatchUpWithTheDisk()
{
    type(1, "later");
    w->advGrid->setCurrentRow(3);
    const QColor red(0xD3, 0x2F, 0x2F);
    const auto redInRow1 = [&] {
        return pixelsLike(w->advGrid->viewport()->grab().toImage(), cell(1), red);
    };
    QCOMPARE(redInRow1(), 0);
    QFile made(d + "later.jpg");
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    QTRY_VERIFY_WITH_TIMEOUT(redInRow1() > 40, 1000);
    QVERIFY(tooltipAt(1).contains(QString::fromUtf8("已有同名文件")));
    QVERIFY(QFile::remove(d + "later.jpg"));
    QTRY_COMPARE_WITH_TIMEOUT(redInRow1(), 0, 1000);
}

// a -> c, then b -> a: the run moves a away before row 2 comes.
void TestNameMarks::nameFreedByAnEarlierRow()
{
    type(1, "x");
    type(2, "a");
    w->advGrid->setCurrentRow(3);
    const QColor red(0xD3, 0x2F, 0x2F);
    const QImage img = w->advGrid->viewport()->grab().toImage();
    QCOMPARE(pixelsLike(img, cell(2), red), 0);
    QVERIFY(!tooltipAt(2).contains(QString::fromUtf8("已有同名文件")));
    w->actRename->trigger();
    QCOMPARE(w->list()->Cells(ColResult, 1), outcomeSuccess());
    QCOMPARE(w->list()->Cells(ColResult, 2), outcomeSuccess());
    QCOMPARE(readBytes(d + "a.jpg"), QByteArray("b"));
}

void TestNameMarks::undoCommand()
{
    // In the 操作 menu right after 改名另存, not on the toolbar.
    QMenu *doMenu = w->menuBar()->findChild<QMenu *>("menuDo");
    QVERIFY(doMenu);
    const QList<QAction *> items = doMenu->actions();
    QCOMPARE(items.indexOf(w->actUndo), items.indexOf(w->actSaveto) + 1);
    QCOMPARE(w->actUndo->text(), QString::fromUtf8("撤销换名"));
    QCOMPARE(w->actUndo->toolTip(), QString::fromUtf8("把上一次换名的文件改回原名"));
    QVERIFY(!w->ToolBar1->findChild<QToolButton *>("btn_actUndo"));

    SeenBox before;
    answerWithEnter(&before);
    w->actUndo->trigger();
    QVERIFY(before.shown);
    QCOMPARE(before.caption, QString::fromUtf8("提示"));
    QCOMPARE(before.text, noUndoText());

    RenameList &list = *w->list();
    list.setCell(ColNewName, 1, "x");
    list.setCell(ColNewName, 2, "y");
    list.setCell(ColNewName, 3, "a");  // free once the first row has moved a away
    w->actRename->trigger();
    QCOMPARE(readBytes(d + "x.jpg"), QByteArray("a"));
    // Someone takes b's name back meanwhile: that file stays where it is.
    QFile intruder(d + "b.jpg");
    QVERIFY(intruder.open(QIODevice::WriteOnly));
    intruder.write("new b");
    intruder.close();

    w->actUndo->trigger();
    // The last rename goes back first: c leaves a's name before a returns.
    QCOMPARE(readBytes(d + "c.jpg"), QByteArray("c"));
    QCOMPARE(readBytes(d + "a.jpg"), QByteArray("a"));
    QCOMPARE(readBytes(d + "b.jpg"), QByteArray("new b"));
    QCOMPARE(readBytes(d + "y.jpg"), QByteArray("b"));
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("撤销 2 个文件"));
    const QString taken = QString::fromUtf8("失败,原名已被占用");
    QCOMPARE(w->memFile->toPlainText(), failureLine(d + "y.jpg", d + "b.jpg", taken) + "\n");
    QCOMPARE(list.Cells(ColOldName, 1), QString("a"));
    QCOMPARE(list.Cells(ColResult, 1), outcomeUndone());
    QCOMPARE(list.Cells(ColOldName, 2), QString("y"));
    QCOMPARE(list.Cells(ColResult, 2), taken);
    QCOMPARE(list.Cells(ColOldName, 3), QString("c"));
    QCOMPARE(list.Cells(ColResult, 3), outcomeUndone());
    QVERIFY(w->pb->isHidden());

    SeenBox after;
    answerWithEnter(&after);
    w->actUndo->trigger();
    QVERIFY(after.shown);
    QCOMPARE(after.text, journalAlreadyUndoneText());
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("撤销 2 个文件"));
}

void TestNameMarks::undoTakesBackTheLatestRun()
{
    // The second run goes back first: only a's second move; then the first run.
    RenameList &list = *w->list();
    list.setCell(ColNewName, 1, "x");
    list.setCell(ColNewName, 2, "y");
    w->actRename->trigger();
    list.setCell(ColNewName, 1, "z");
    list.setCell(ColNewName, 2, QString());
    w->actRename->trigger();
    QCOMPARE(readBytes(d + "z.jpg"), QByteArray("a"));

    w->actUndo->trigger();
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("撤销 1 个文件"));
    QCOMPARE(readBytes(d + "x.jpg"), QByteArray("a"));
    QCOMPARE(readBytes(d + "y.jpg"), QByteArray("b"));
    QVERIFY(!QFile::exists(d + "z.jpg"));
    QCOMPARE(list.Cells(ColOldName, 1), QString("x"));
    QCOMPARE(list.Cells(ColResult, 1), outcomeUndone());

    w->actUndo->trigger();
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("撤销 2 个文件"));
    QCOMPARE(readBytes(d + "a.jpg"), QByteArray("a"));
    QCOMPARE(readBytes(d + "b.jpg"), QByteArray("b"));
    QCOMPARE(list.Cells(ColOldName, 1), QString("a"));
    QCOMPARE(list.Cells(ColOldName, 2), QString("b"));

    SeenBox after;
    answerWithEnter(&after);
    w->actUndo->trigger();
    QVERIFY(after.shown);
    QCOMPARE(after.text, journalAlreadyUndoneText());
}

void TestNameMarks::copyAsAsksBeforeReplacing()
{
    // Into the files' own folder: a -> b replaces b, which c -> b replaces again.
    RenameList &list = *w->list();
    list.setCell(ColNewName, 1, "b");
    list.setCell(ColNewName, 2, "k");
    list.setCell(ColNewName, 3, "b");
    m_stub.folder = d;
    w->memFile->setPlainText("earlier");
    setStatusText(w->sbInfo, "before");

    SeenBox no;
    answerWithEnter(&no);
    w->actSaveto->trigger();
    QVERIFY(no.shown);
    QCOMPARE(no.caption, QString::fromUtf8("提示"));
    QCOMPARE(no.icon, QMessageBox::Question);
    QVERIFY(no.noIsDefault);
    QCOMPARE(no.text, QString::fromUtf8("将覆盖 2 个已有文件（其中 1 个是列表中的原文件），继续吗？"));
    // 否: nothing touched, nothing written.
    QCOMPARE(readBytes(d + "b.jpg"), QByteArray("b"));
    QVERIFY(!QFile::exists(d + "k.jpg"));
    QCOMPARE(list.Cells(ColResult, 1), QString());
    QCOMPARE(w->memFile->toPlainText(), QString("earlier"));
    QCOMPARE(statusText(w->sbInfo), QString("before"));

    whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
    w->actSaveto->trigger();
    QCOMPARE(readBytes(d + "b.jpg"), QByteArray("c"));
    QCOMPARE(readBytes(d + "k.jpg"), QByteArray("a"));  // b was lost, as the question said
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("成功替换 3 个文件"));

    // Nothing to replace: no question.
    QDir(d).mkdir("t");
    m_stub.folder = d + "t";
    list.setCell(ColNewName, 3, "m");
    w->actSaveto->trigger();
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(readBytes(d + "t/m.jpg"), QByteArray("c"));
}

void TestNameMarks::foldersTypedRenamedAndUndone()
{
    QVERIFY(QDir(d).mkdir("2024"));  // there before: the undo leaves it
    type(1, "2024/06/a");
    type(2, "2024/07/b");
    type(3, "../c");  // would leave the folder
    w->list()->setCell(ColNewName, 4, "e\tx");  // a tab, as a table or a template gives it
    w->advGrid->setCurrentRow(1);
    const QColor red(0xD3, 0x2F, 0x2F);
    const QImage img = w->advGrid->viewport()->grab().toImage();
    QCOMPARE(pixelsLike(img, cell(2), red), 0);
    QVERIFY2(pixelsLike(img, cell(3), red) > 40, "a name leaving its folder shows no sign");
    QVERIFY2(pixelsLike(img, cell(4), red) > 40, "a name with a tab shows no sign");
    QCOMPARE(tooltipAt(2), Qt::convertFromPlainText("2024/07/b.jpg", Qt::WhiteSpaceNoWrap));
    QVERIFY2(tooltipAt(3).contains(QString::fromUtf8("文件夹不能是“.”或“..”")), qPrintable(tooltipAt(3)));
    QVERIFY2(tooltipAt(4).contains(QString::fromUtf8("控制字符")), qPrintable(tooltipAt(4)));

    w->actRename->trigger();
    RenameList &list = *w->list();
    const QString invalid = QString::fromUtf8("失败,名称无效");
    QCOMPARE(list.Cells(ColResult, 1), outcomeSuccess());
    QCOMPARE(list.Cells(ColResult, 2), outcomeSuccess());
    QCOMPARE(list.Cells(ColResult, 3), invalid);
    QCOMPARE(list.Cells(ColResult, 4), invalid);
    QCOMPARE(readBytes(d + "2024/06/a.jpg"), QByteArray("a"));
    QCOMPARE(readBytes(d + "2024/07/b.jpg"), QByteArray("b"));
    QCOMPARE(readBytes(d + "c.jpg"), QByteArray("c"));
    QCOMPARE(readBytes(d + "e.jpg"), QByteArray("e"));
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("成功替换 2 个文件"));

    w->actUndo->trigger();
    QCOMPARE(readBytes(d + "a.jpg"), QByteArray("a"));
    QCOMPARE(readBytes(d + "b.jpg"), QByteArray("b"));
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("撤销 2 个文件"));
    QCOMPARE(list.Cells(ColOldName, 1), QString("a"));
    // The folders the run made are gone; the one that was there stays, empty.
    QVERIFY(QFileInfo(d + "2024").isDir());
    QCOMPARE(QDir(d + "2024").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_MAIN(TestNameMarks)
#include "tst_namemarks.moc"

// 换名 and 改名另存 from the main window on a filled grid.
#include <QtTest>

#include "core/batchrun.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "stubdialogs.h"
#include "forms/renamegrid.h"
#include "forms/statustext.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {


QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList results(const RenameList &list)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.Cells(ColResult, r);
    return out;
}

} // namespace

class TestBatchCommand : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void renameOnFilledGrid();
    void copyAsCancelled();
    void copyAs();
    void emptyList();
    void nameBeingTyped();

private:
    // A new temporary directory for every test: init replaces the pointer, so the previous
    // directory and its files go away when the old object is destroyed.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // The directory path with a trailing slash, so file names can be appended directly.
    QString d;
    StubDialogs m_stub;
    std::unique_ptr<TfrmMain> w;
};

// Runs before every test slot. Each of a.jpg to d.jpg holds its own letter as its content, so
// reading a file later shows which original ended up under which name.
void TestBatchCommand::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    d = m_tmp->path() + "/";
    for (const char *name : {"a", "b", "c", "d"}) {
        QFile f(d + name + ".jpg");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    // Resetting the stub keeps prompts recorded, or a folder set, by one test from reaching the
    // next.
    m_stub = StubDialogs();
    w = std::make_unique<TfrmMain>();
    w->setDialogs(&m_stub);
    w->list()->fillGrid({d + "a.jpg", d + "b.jpg", d + "c.jpg", d + "d.jpg"});
    // Row by row: a becomes b, which already exists; b becomes x, which is free; c gets no new
    // name; d becomes c, which also exists. So renameOnFilledGrid expects failure, success,
    // unchanged and failure.
    const QStringList names{"b", "x", "", "c"};
    for (int r = 1; r <= 4; ++r)
        w->list()->setCell(ColNewName, r, names.at(r - 1));
    // Text left from an earlier run, so each test can tell whether a command replaces, clears or
    // keeps the list of failures.
    w->memFile->setPlainText("from an earlier run");
}

void TestBatchCommand::renameOnFilledGrid()
{
    w->show();
    w->actRename->trigger();
    const QString ok = outcomeSuccess(), bad = outcomeFailure();
    QCOMPARE(results(*w->list()), (QStringList{bad, ok, outcomeUnchanged(), bad}));
    // One line per failure in row order, each ending in a line break, so a
    // saved list has CR LF after every line.
    QCOMPARE(w->memFile->toPlainText(),
             failureLine(d + "a.jpg", d + "b.jpg") + "\n" + failureLine(d + "d.jpg", d + "c.jpg") + "\n");
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("成功替换 1 个文件"));
    // The renamed row now shows x as its old name, so a second run would start from the file's
    // current name.
    QCOMPARE(w->list()->Cells(ColOldName, 2), QString("x"));
    QCOMPARE(readBytes(d + "x.jpg"), QByteArray("b"));
    QCOMPARE(readBytes(d + "a.jpg"), QByteArray("a"));
    QCOMPARE(readBytes(d + "c.jpg"), QByteArray("c"));
    // After the four rows the bar stands at 4 of 5 and is hidden again, and the wait cursor is
    // gone.
    QCOMPARE(w->pb->maximum(), 5);
    QCOMPARE(w->pb->value(), 4);
    QVERIFY(w->pb->isHidden());
    QVERIFY(!QGuiApplication::overrideCursor());

    // A status tip passing over the bar does not take the summary away.
    w->sbInfo->showMessage("tip");
    w->sbInfo->clearMessage();
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("成功替换 1 个文件"));
}

// The stub's folder is left as init reset it, and the test expects the prompt to count as
// cancelled. Exactly one prompt is recorded, and the memo, status, result cell, bar and files all
// stay as they were.
void TestBatchCommand::copyAsCancelled()
{
    // These values are seeded first so that any change by the cancelled command would show.
    setStatusText(w->sbInfo, "before");
    w->list()->setCell(ColResult, 1, "kept");
    w->actSaveto->trigger();
    QCOMPARE(m_stub.prompts, QStringList{QString::fromUtf8("选择照片存放位置")});
    QCOMPARE(w->memFile->toPlainText(), QString("from an earlier run"));
    QCOMPARE(statusText(w->sbInfo), QString("before"));
    QCOMPARE(w->list()->Cells(ColResult, 1), QString("kept"));
    QVERIFY(w->pb->isHidden());
    QCOMPARE(QDir(d).entryList(QDir::Files).size(), 4);
}

void TestBatchCommand::copyAs()
{
    QVERIFY(QDir(d).mkdir("t"));
    m_stub.folder = d + "t";  // the browser gives no trailing separator
    w->actSaveto->trigger();
    const QString ok = outcomeSuccess();
    // The target folder is empty, so every copy succeeds: a goes to t/b, b to t/x and d to t/c,
    // while c has no new name and stays unchanged. The reads below check the contents.
    QCOMPARE(results(*w->list()), (QStringList{ok, ok, outcomeUnchanged(), ok}));
    QVERIFY(w->memFile->toPlainText().isEmpty());
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("成功替换 3 个文件"));
    QCOMPARE(readBytes(d + "t/b.jpg"), QByteArray("a"));
    QCOMPARE(readBytes(d + "t/x.jpg"), QByteArray("b"));
    QCOMPARE(readBytes(d + "t/c.jpg"), QByteArray("d"));
    QCOMPARE(w->list()->Cells(ColOldName, 1), QString("a"));  // copy-as keeps old names
    // The source folder still holds exactly four files; the subfolder t is not counted because
    // only files are listed.
    QCOMPARE(QDir(d).entryList(QDir::Files).size(), 4);
}

// With zero rows the summary is still written, reporting 0.
void TestBatchCommand::emptyList()
{
    w->list()->fillGrid({});
    w->actRename->trigger();
    QVERIFY(w->memFile->toPlainText().isEmpty());
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("成功替换 0 个文件"));
    QVERIFY(w->pb->isHidden());
}

void TestBatchCommand::nameBeingTyped()
{
    // Toolbar buttons take no focus: the name is still in the cell editor when
    // 换名 is clicked, and it is the name the file gets.
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    RenameGrid *g = w->advGrid;
    // Row 3 is c.jpg, the row with an empty new name, so z.jpg holding "c" proves that the typed
    // name was used.
    g->setCurrentRow(3);
    g->edit(g->currentIndex());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, "z");
    // The toolbar button is found by its object name; the mouse click goes through the real
    // button.
    auto *button = w->ToolBar1->findChild<QToolButton *>("btn_actRename");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(w->list()->Cells(ColNewName, 3), QString("z"));
    QCOMPARE(w->list()->Cells(ColOldName, 3), QString("z"));
    QCOMPARE(w->list()->Cells(ColResult, 3), outcomeSuccess());
    QCOMPARE(readBytes(d + "z.jpg"), QByteArray("c"));
    QVERIFY(!g->indexWidget(g->currentIndex()));  // the editor is closed
}

QTEST_MAIN(TestBatchCommand)
#include "tst_batchcommand.moc"

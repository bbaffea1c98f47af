// 撤销换名 in a window opened after the run, and Ctrl+Z after 换名, on the
// real window with real files.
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
#include <QMessageBox>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList column(const RenameList &list, int col)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.data(list.index(r - 1, col), Qt::DisplayRole).toString();
    return out;
}

// The text of the next message box, answered with Enter.
void readBox(QString *text)
{
    whenModal<QMessageBox>([text](QMessageBox *box) {
        *text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
}

} // namespace

class TestUndoRestart : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ctrlZAfterRunKeepsTheNamesUsed();
    void undoInAWindowOpenedLater();

private:
    std::unique_ptr<TfrmMain> openWindow(const QStringList &paths);
    void type(TfrmMain &w, int row, const QString &text);

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString d;
    StubDialogs m_stub;
};

void TestUndoRestart::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    d = m_tmp->path() + "/";
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_tmp->path() + "/state"));
    for (const char *name : {"a", "b", "c"}) {
        QFile f(d + name + ".jpg");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
}

void TestUndoRestart::cleanup()
{
    m_tmp.reset();
}

std::unique_ptr<TfrmMain> TestUndoRestart::openWindow(const QStringList &paths)
{
    auto w = std::make_unique<TfrmMain>();
    w->setDialogs(&m_stub);
    if (!paths.isEmpty())
        w->list()->fillGrid(paths);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active");
    return w;
}

void TestUndoRestart::type(TfrmMain &w, int row, const QString &text)
{
    RenameGrid *g = w.advGrid;
    g->setFocus();
    g->setCurrentRow(row);
    g->edit(g->currentIndex());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

void TestUndoRestart::ctrlZAfterRunKeepsTheNamesUsed()
{
    auto w = openWindow({d + "a.jpg", d + "b.jpg", d + "c.jpg"});
    RenameList &list = *w->list();
    RenameGrid *g = w->advGrid;
    type(*w, 1, "x");
    type(*w, 2, "y");
    // The history works before the run: Ctrl+Z takes the last name back.
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(column(list, ColNewName), (QStringList{"x", "", ""}));
    type(*w, 2, "y");

    QTest::keyClick(g, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("成功替换 2 个文件"));
    QCOMPARE(readBytes(d + "x.jpg"), QByteArray("a"));
    QCOMPARE(column(list, ColOldName), (QStringList{"x", "y", "c"}));

    // After the run, Ctrl+Z has nothing to take back: the names stay.
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(column(list, ColNewName), (QStringList{"x", "y", ""}));
    QCOMPARE(column(list, ColOldName), (QStringList{"x", "y", "c"}));
    QVERIFY(!list.canUndoNames());

    // A name typed after the run is a step again.
    type(*w, 3, "z");
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(column(list, ColNewName), (QStringList{"x", "y", ""}));
}

void TestUndoRestart::undoInAWindowOpenedLater()
{
    {
        auto w = openWindow({d + "a.jpg", d + "b.jpg", d + "c.jpg"});
        type(*w, 1, "x");
        type(*w, 2, "y");
        QTest::keyClick(w->advGrid, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(readBytes(d + "y.jpg"), QByteArray("b"));
    }
    {
        // Another run, later, in another window.
        auto w = openWindow({d + "c.jpg"});
        type(*w, 1, "z");
        QTest::keyClick(w->advGrid, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(readBytes(d + "z.jpg"), QByteArray("c"));
    }

    // A window opened afterwards, listing the files where they are now: the
    // latest run goes back, and its row shows it.
    auto w = openWindow({d + "x.jpg", d + "y.jpg", d + "z.jpg"});
    RenameList &list = *w->list();
    w->actUndo->trigger();
    QCOMPARE(readBytes(d + "c.jpg"), QByteArray("c"));
    QCOMPARE(readBytes(d + "x.jpg"), QByteArray("a"));
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("撤销 1 个文件"));
    QCOMPARE(column(list, ColOldName), (QStringList{"x", "y", "c"}));
    QCOMPARE(column(list, ColResult), (QStringList{"", "", outcomeUndone()}));

    // Then the run before it.
    w->actUndo->trigger();
    QCOMPARE(readBytes(d + "a.jpg"), QByteArray("a"));
    QCOMPARE(readBytes(d + "b.jpg"), QByteArray("b"));
    QCOMPARE(statusText(w->sbInfo), QString::fromUtf8("撤销 2 个文件"));
    QCOMPARE(column(list, ColOldName), (QStringList{"a", "b", "c"}));
    QCOMPARE(column(list, ColResult), (QStringList{outcomeUndone(), outcomeUndone(), outcomeUndone()}));

    // Nothing more: the box says the runs were taken back.
    QString text;
    readBox(&text);
    w->actUndo->trigger();
    QCOMPARE(text, journalAlreadyUndoneText());
    QCOMPARE(readBytes(d + "a.jpg"), QByteArray("a"));
}

QTEST_MAIN(TestUndoRestart)
#include "tst_undorestart.moc"

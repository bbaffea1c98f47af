// Taking back changes of the new names, pasting and copying them, and which
// new names still wait for a run.
#include "core/namepaste.h"
#include "core/namerules.h"
#include "core/numbering.h"
#include "core/renamelist.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Collects one column's text for rows 1 to RowCount() − 1; row 0 is skipped, so only data rows are
// compared.
QStringList column(const RenameList &list, int col = ColNewName)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.Cells(col, r);
    return out;
}

// Padding to width 3 makes old names such as "f002", which unapplied relies on.
QStringList paths(int n)
{
    QStringList p;
    for (int i = 1; i <= n; ++i)
        p << QStringLiteral("/d/f%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    return p;
}

} // namespace

class TestNameUndo : public QObject
{
    Q_OBJECT
private slots:
    void typedNamesStepByStep();
    void hundredStepsDeep();
    void commandIsOneStep();
    void bracketKeepsFirstText();
    void unchangedWriteIsNoStep();
    void newStepDropsRedo();
    void stepsFollowSortedRows();
    void fillForgetsSteps();
    void clipboardLines_data();
    void clipboardLines();
    void pasteFromRowDown();
    void pasteKeepsExtension_data();
    void pasteKeepsExtension();
    void copyLines();
    void unapplied();
};

void TestNameUndo::typedNamesStepByStep()
{
    RenameList list;
    list.fillGrid(paths(3));
    QVERIFY(!list.canUndoNames());
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    list.setCell(ColNewName, 1, QStringLiteral("一"));
    list.setCell(ColNewName, 3, QStringLiteral("三"));
    list.setCell(ColNewName, 1, QStringLiteral("壹"));
    QCOMPARE(column(list), (QStringList{"壹", "", "三"}));
    changed.clear();
    // Each setCell is one step, undone newest first; undoNames returns the row it changed (1, then
    // 3, then 1) and returns 0 once no step is left.
    QCOMPARE(list.undoNames(), 1);
    QCOMPARE(column(list), (QStringList{"一", "", "三"}));
    QCOMPARE(changed.size(), 1);  // the views hear of it
    QCOMPARE(changed.at(0).at(0).toModelIndex().column(), int(ColNewName));
    QCOMPARE(list.undoNames(), 3);
    QCOMPARE(list.undoNames(), 1);
    QCOMPARE(column(list), (QStringList{"", "", ""}));
    QCOMPARE(list.undoNames(), 0);
    QVERIFY(list.canRedoNames());
    // Redo replays the steps in their order and returns the same rows.
    QCOMPARE(list.redoNames(), 1);
    QCOMPARE(list.redoNames(), 3);
    QCOMPARE(column(list), (QStringList{"一", "", "三"}));
    QCOMPARE(list.redoNames(), 1);
    QCOMPARE(list.redoNames(), 0);
    QCOMPARE(column(list), (QStringList{"壹", "", "三"}));
}

void TestNameUndo::hundredStepsDeep()
{
    RenameList list;
    list.fillGrid(paths(1));
    // Of 150 writes only the newest kNameUndoDepth stay: with 100 of them, the row goes back to
    // 150 − 100 = 50.
    for (int i = 1; i <= 150; ++i)
        list.setCell(ColNewName, 1, QString::number(i));
    int undone = 0;
    while (list.undoNames())
        ++undone;
    QCOMPARE(undone, RenameList::kNameUndoDepth);
    QVERIFY(undone >= 100);
    QCOMPARE(list.Cells(ColNewName, 1), QStringLiteral("50"));
}

void TestNameUndo::commandIsOneStep()
{
    RenameList list;
    list.fillGrid(paths(6));
    list.setCell(ColNewName, 2, QStringLiteral("typed"));
    const QStringList before = column(list);
    NumberingRule rule;
    rule.prefix = QStringLiteral("P");
    rule.startText = QStringLiteral("01");
    rule.firstRow = 1;
    rule.lastRow = 6;
    // A numbering command over rows 1 to 6 is one step, and applyCase is one more.
    QCOMPARE(applyNumbering(list, rule), NumberingResult::Done);
    const QStringList numbered = column(list);
    QCOMPARE(numbered.first(), QStringLiteral("P01"));
    QCOMPARE(applyCase(list, CaseMode::Lower), 6);
    QCOMPARE(list.Cells(ColNewName, 1), QStringLiteral("p01"));
    QVERIFY(list.undoNames() > 0);
    QCOMPARE(column(list), numbered);
    // Undoing the numbering brings back "typed" in row 2 in a single step.
    QCOMPARE(list.undoNames(), 1);
    QCOMPARE(column(list), before);
    QCOMPARE(list.redoNames(), 1);
    QCOMPARE(column(list), numbered);
}

void TestNameUndo::bracketKeepsFirstText()
{
    RenameList list;
    list.fillGrid(paths(3));
    list.setCell(ColNewName, 2, QStringLiteral("b"));
    {
        // NameChange opens one step for its scope; quiet writes inside it join that step.
        NameChange step(list);
        list.setCellQuiet(ColNewName, 3, QStringLiteral("x"));
        list.setCellQuiet(ColNewName, 2, QStringLiteral("y"));
        list.cellsChanged(1, 3, ColNewName, ColNewName);  // a notification inside does not split it
        list.setCellQuiet(ColNewName, 2, QStringLiteral("z"));
        list.setCellQuiet(ColNewName, 3, QStringLiteral("w"));
    }
    QCOMPARE(column(list), (QStringList{"", "z", "w"}));
    // Undo restores each row's text from before the bracket, not the texts written in between; it
    // returns the lowest changed row, 2, though row 3 was written first.
    QCOMPARE(list.undoNames(), 2);
    QCOMPARE(column(list), (QStringList{"", "b", ""}));
    QCOMPARE(list.redoNames(), 2);
    QCOMPARE(column(list), (QStringList{"", "z", "w"}));
}

void TestNameUndo::unchangedWriteIsNoStep()
{
    RenameList list;
    list.fillGrid(paths(2));
    list.setCell(ColNewName, 1, QStringLiteral("a"));
    // Writing the text a cell already holds adds no step.
    list.setCell(ColNewName, 1, QStringLiteral("a"));
    {
        NameChange step(list);
        list.setCellQuiet(ColNewName, 2, QStringLiteral("tmp"));
        // A bracket whose rows end where they began adds no step either, so one undo empties the
        // history.
        list.setCellQuiet(ColNewName, 2, QString());  // back where it began
    }
    QCOMPARE(list.undoNames(), 1);
    QVERIFY(!list.canUndoNames());
}

void TestNameUndo::newStepDropsRedo()
{
    RenameList list;
    list.fillGrid(paths(2));
    list.setCell(ColNewName, 1, QStringLiteral("a"));
    list.undoNames();
    QVERIFY(list.canRedoNames());
    // A new step after an undo drops the redo steps.
    list.setCell(ColNewName, 2, QStringLiteral("b"));
    QVERIFY(!list.canRedoNames());
    QCOMPARE(list.redoNames(), 0);
    QCOMPARE(column(list), (QStringList{"", "b"}));
}

void TestNameUndo::stepsFollowSortedRows()
{
    RenameList list;
    list.fillGrid({"/d/a.jpg", "/d/b.jpg", "/d/c.jpg"});
    list.setCell(ColNewName, 1, QStringLiteral("A"));  // file a
    list.setCell(ColNewName, 3, QStringLiteral("C"));  // file c
    list.clickSort(ColOldName);
    list.clickSort(ColOldName);  // descending: c, b, a
    QCOMPARE(column(list, ColOldName), (QStringList{"c", "b", "a"}));
    // Steps follow the files, not row numbers: c now sits in row 1, so undoing its name reports
    // row 1.
    QCOMPARE(list.undoNames(), 1);  // c's name, now in row 1
    QCOMPARE(column(list), (QStringList{"", "", "A"}));
    QCOMPARE(list.redoNames(), 1);
    QCOMPARE(column(list), (QStringList{"C", "", "A"}));
}

void TestNameUndo::fillForgetsSteps()
{
    RenameList list;
    list.fillGrid(paths(2));
    list.setCell(ColNewName, 1, QStringLiteral("a"));
    // Refilling the grid clears the names and every step.
    list.fillGrid(paths(3));
    QVERIFY(!list.canUndoNames());
    QCOMPARE(list.undoNames(), 0);
    QCOMPARE(column(list), (QStringList{"", "", ""}));
}

void TestNameUndo::clipboardLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("lf") << "a\nb\nc" << QStringList{"a", "b", "c"};
    // A break after the last line adds no empty name, while an empty line inside is kept.
    QTest::newRow("crlf, break after last") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("cr") << "a\rb" << QStringList{"a", "b"};
    QTest::newRow("empty line kept") << "a\n\nc\n" << QStringList{"a", "", "c"};
    // Only the text before the first tab counts, so a line that starts with a tab gives an empty
    // name.
    QTest::newRow("tabs: first field") << "名一\tx\ty\n\tonly second\n" << QStringList{"名一", ""};
    QTest::newRow("spaces kept") << " a b \n" << QStringList{" a b "};
    QTest::newRow("one name") << "solo" << QStringList{"solo"};
    QTest::newRow("nothing") << "" << QStringList{};
}

void TestNameUndo::clipboardLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QCOMPARE(namesFromClipboard(text), names);
}

void TestNameUndo::pasteFromRowDown()
{
    RenameList list;
    list.fillGrid(paths(4));
    list.setCell(ColNewName, 1, QStringLiteral("keep"));
    const QStringList before = column(list);
    // Pasting from row 2 fills rows 2 to 4 and drops the name past the last row; the count written
    // is returned.
    QCOMPARE(pasteNewNames(list, 2, {"x", "y", "z", "past the end"}), 3);
    QCOMPARE(column(list), (QStringList{"keep", "x", "y", "z"}));
    QCOMPARE(pasteNewNames(list, 4, {"only"}), 1);
    QCOMPARE(column(list), (QStringList{"keep", "x", "y", "only"}));
    // A start past the last row writes nothing and adds no step, so the undos that follow are the
    // paste at row 4, then the whole first paste at row 2.
    QCOMPARE(pasteNewNames(list, 5, {"none"}), 0);
    QCOMPARE(list.undoNames(), 4);
    QCOMPARE(list.undoNames(), 2);  // the whole first paste at once
    QCOMPARE(column(list), before);
}

void TestNameUndo::pasteKeepsExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("newName");
    // A pasted name ending in the file's own extension loses it, whatever the case; another
    // extension stays, as does a name that is only the extension.
    QTest::newRow("own extension") << "/d/a.jpg" << "新.jpg" << "新";
    QTest::newRow("other case") << "/d/a.JPG" << "x.jpg" << "x";
    QTest::newRow("other extension") << "/d/a.jpg" << "x.png" << "x.png";
    QTest::newRow("no extension") << "/d/README" << "x.txt" << "x.txt";
    QTest::newRow("only the extension") << "/d/a.jpg" << ".jpg" << ".jpg";
    // For the dot file, the text after its dot counts as the extension, so "x.profile" becomes
    // "x".
    QTest::newRow("dot file") << "/d/.profile" << "x.profile" << "x";
}

void TestNameUndo::pasteKeepsExtension()
{
    QFETCH(QString, path);
    QFETCH(QString, pasted);
    QFETCH(QString, newName);
    RenameList list;
    list.fillGrid({path});
    QCOMPARE(pasteNewNames(list, 1, {pasted}), 1);
    QCOMPARE(list.Cells(ColNewName, 1), newName);
}

void TestNameUndo::copyLines()
{
    RenameList list;
    list.fillGrid(paths(3));
    list.setCell(ColNewName, 1, QStringLiteral("一"));
    list.setCell(ColNewName, 3, QStringLiteral("三"));
    // Names are joined with "\n", empty ones included and with no break after the last, so
    // namesFromClipboard reads the same list back.
    QCOMPARE(newNamesText(list, {1, 2, 3}), QStringLiteral("一\n\n三"));
    QCOMPARE(newNamesText(list, {3}), QStringLiteral("三"));
    QCOMPARE(namesFromClipboard(newNamesText(list, {1, 2, 3})), (QStringList{"一", "", "三"}));
}

void TestNameUndo::unapplied()
{
    RenameList list;
    list.fillGrid(paths(4));
    QCOMPARE(list.unappliedNames(), 0);
    list.setCell(ColNewName, 1, QStringLiteral("new"));
    // A new name equal to the old one does not count as waiting, nor does one emptied again; only
    // row 1 counts.
    list.setCell(ColNewName, 2, QStringLiteral("f002"));  // its old name: nothing to apply
    list.setCell(ColNewName, 3, QStringLiteral("x"));
    list.setCell(ColNewName, 3, QString());               // emptied again
    QCOMPARE(list.unappliedNames(), 1);
    list.markNameApplied(1);
    QCOMPARE(list.unappliedNames(), 0);
    while (list.undoNames()) {
    }
    // Redoing the first step writes "new" again, and it counts as waiting once more.
    QCOMPARE(list.redoNames(), 1);  // the applied name given again is not applied yet
    QCOMPARE(list.unappliedNames(), 1);
    // Refilling with one file clears the count.
    list.fillGrid(paths(1));
    QCOMPARE(list.unappliedNames(), 0);
}

QTEST_GUILESS_MAIN(TestNameUndo)
#include "tst_nameundo.moc"

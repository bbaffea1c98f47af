// The naming steps the window's commands and the command line share: each
// step reads the names the one before left, the files are read where they
// are, and the collision numbering touches only rows the steps wrote.
#include "core/errors.h"
#include "core/lookup.h"
#include "core/namingsteps.h"
#include "core/renamelist.h"

#include <QtTest>

namespace {

// In-memory RecordTable handed to table steps through the services; each test sets the field names
// and rows directly. cellText uses value(), so a field past the end of a row reads as empty text,
// while the record index itself is not checked.
class MemoryTable : public RecordTable
{
public:
    QStringList fields;
    std::vector<QStringList> rows;
    QStringList fieldNames() const override { return fields; }
    qsizetype recordCount() const override { return qsizetype(rows.size()); }
    QString cellText(qsizetype record, int field) const override { return rows[size_t(record)].value(field); }
};

// Collects the new-name column of every data row; row 0 is the header row, so the loop starts at
// 1.
QStringList newNames(const RenameList &list)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.Cells(ColNewName, r);
    return out;
}

// Same walk over the old-name column; the tests compare it before and after a run to show that the
// steps leave the files' old names alone.
QStringList oldNames(const RenameList &list)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.Cells(ColOldName, r);
    return out;
}

// These helpers build one NamingStep of each kind, filling only the fields that kind reads.
NamingStep templateStep(const QString &text)
{
    NamingStep s;
    s.kind = NamingStep::Template;
    s.templateText = text;
    return s;
}

// Replace steps built here are always case-sensitive. The regex flag decides whether find is a
// pattern or literal text, which is what makes "(" a problem or not.
NamingStep replaceStep(const QString &find, const QString &with, bool regex = false)
{
    NamingStep s;
    s.kind = NamingStep::Replace;
    s.replace.find = find;
    s.replace.replacement = with;
    s.replace.caseSensitive = true;
    s.replace.regex = regex;
    return s;
}

NamingStep caseStep(CaseMode mode)
{
    NamingStep s;
    s.kind = NamingStep::Case;
    s.caseMode = mode;
    return s;
}

// The file name only travels to the services' table callback, and every test that uses it supplies
// a callback that ignores its argument.
NamingStep tableStep(const QString &oldColumn, const QString &newColumn)
{
    NamingStep s;
    s.kind = NamingStep::Table;
    s.table.file = QStringLiteral("t.csv");
    s.table.oldColumn = oldColumn;
    s.table.newColumn = newColumn;
    return s;
}

} // namespace

class TestNamingSteps : public QObject
{
    Q_OBJECT
private slots:
    void chained_data();
    void chained();
    void filesReadWhereTheyAre();
    void collisionsOnlyOfWrittenRows();
    void failingStepKeepsOldNames();
};

// Each row gives the paths, an index into the step sets built in chained(), the final new names
// and one status text per step, in step order.
void TestNamingSteps::chained_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("steps");  // which set of steps below
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("statuses");

    const QStringList shots{"/p/IMG_1.jpg", "/p/IMG_2.jpg", "/p/notes.txt"};
    // Replace touches only the two IMG rows, so its status counts 2. Title case then changes all
    // three names, including notes, which the replace never wrote, so it counts 3.
    QTest::newRow("replace then title case")
        << shots << 0 << QStringList{"Photo_1", "Photo_2", "Notes"}
        << QStringList{"替换 2 个文件名", "改变 3 个文件名的大小写"};
    // The regex anchored at the end only matches if the template produced "IMG_1-jpg", so the
    // extension placeholder yields the extension without its dot; the dot in the result comes from
    // ".x".
    QTest::newRow("template then replace on its result")
        << shots << 1 << QStringList{"IMG_1.x", "IMG_2.x", "notes.x"}
        << QStringList{"按模板生成 3 个文件名", "替换 3 个文件名"};
    // Replacing a_I with itself still reports 2 rows, so the count is of rows where the text was
    // found, not of rows whose text changed. notes matches neither step, so its new name stays
    // empty.
    QTest::newRow("a row a step leaves keeps the result before")
        << shots << 2 << QStringList{"a_IMG_1", "a_IMG_2", ""}
        << QStringList{"替换 2 个文件名", "替换 2 个文件名"};
    // After "_x" is dropped, column A (孔位) is matched against the names and column C (样品) supplies
    // the new one. C03 has no record, so it keeps the replace step's result and is not counted.
    QTest::newRow("table by column letters on replaced names")
        << QStringList{"/p/A01_x.ab1", "/p/B02_x.ab1", "/p/C03_x.ab1"} << 3 << QStringList{"甲样", "乙样", "C03"}
        << QStringList{"替换 3 个文件名", "使用对应表对应 2 个文件"};
    // Upper case writes a new name on all three rows, yet the status counts only NOTES, the one
    // name that differs from before.
    QTest::newRow("one step writes as the window's command")
        << shots << 4 << QStringList{"IMG_1", "IMG_2", "NOTES"} << QStringList{"改变 1 个文件名的大小写"};
}

// Runs the chosen step set with collision numbering off. It then checks the statuses, that the old
// names are unchanged, and the final new names.
void TestNamingSteps::chained()
{
    QFETCH(QStringList, paths);
    QFETCH(int, steps);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, statuses);
    // Indexed by the steps column of chained_data, so the order of these sets must match the
    // indices used there.
    const std::vector<std::vector<NamingStep>> sets = {
        {replaceStep("IMG", "photo"), caseStep(CaseMode::Title)},
        {templateStep("{原名}-{后缀}"), replaceStep("-(jpg|txt)$", ".x", true)},
        {replaceStep("IMG", "a_IMG"), replaceStep("a_I", "a_I")},
        {replaceStep("_x", ""), tableStep("A", "C")},
        {caseStep(CaseMode::Upper)},
    };
    MemoryTable table;
    table.fields = QStringList{"孔位", "代码", "样品"};
    table.rows = {{"A01", "1120", "甲样"}, {"B02", "3342", "乙样"}};
    NamingServices sv;
    // Every table step receives the same in-memory table, whatever file it names.
    sv.table = [&table](const TableStep &) -> const RecordTable & { return table; };
    RenameList list;
    list.fillGrid(paths);
    const QStringList before = oldNames(list);
    const std::vector<StepReport> reports = applyNamingSteps(list, sets[size_t(steps)], false, sv);
    QStringList got;
    for (const StepReport &r : reports)
        got << r.status;
    QCOMPARE(got, statuses);
    QCOMPARE(oldNames(list), before);
    QCOMPARE(newNames(list), expected);
}

// A template after another step reads the files under their real names.
void TestNamingSteps::filesReadWhereTheyAre()
{
    RenameList list;
    list.fillGrid({QStringLiteral("/p/a.jpg"), QStringLiteral("/q/b.jpg")});
    QStringList asked;
    // Kept static so the pointers the facts callback returns stay valid after the callback has
    // returned.
    static FileFacts facts;
    facts.groups = FactsModified;
    facts.modified = DateStamp{2024, 6, 15, 10, 0, 0};
    NamingServices sv;
    // Records every path the template asks facts for. Each path shares the same facts, so both
    // rows get the same date.
    sv.facts = [&asked](const QStringList &paths, quint8) {
        asked += paths;
        return std::vector<const FileFacts *>(size_t(paths.size()), &facts);
    };
    applyNamingSteps(list, {replaceStep("a", "z"), templateStep("{修改时间}_{原名}")}, false, sv);
    // Row 1's name is already z after the replace, yet facts are asked for /p/a.jpg, so they come
    // from the file's real path and not from the renamed text.
    QCOMPARE(asked, (QStringList{"/p/a.jpg", "/q/b.jpg"}));
    // The date prints as eight digits, year, month and day. {原名} picks up z, the name the replace
    // step left.
    QCOMPARE(newNames(list), (QStringList{"20240615_z", "20240615_b"}));
}

// 重名时依次加序号 gives suffixes to the rows the steps wrote; a name typed
// before stays as it is, and the others yield to it.
void TestNamingSteps::collisionsOnlyOfWrittenRows()
{
    RenameList list;
    list.fillGrid({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg"), QStringLiteral("/p/c.jpg")});
    // Row 3's new name is typed before any step runs, and lastRow 2 keeps the template off that
    // row.
    list.setCell(ColNewName, 3, QStringLiteral("x"));
    NamingServices sv;
    // None of the folder's names equals x, so every suffix has to come from clashes among the rows
    // themselves.
    sv.folderNames = [](const QString &) { return std::vector<QString>{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"),
                                                                       QStringLiteral("c.jpg")}; };
    NamingStep step = templateStep("x");
    step.lastRow = 2;
    int collided = -1;
    // The true argument turns collision numbering on, and collided receives the number of rows
    // that got a suffix.
    const std::vector<StepReport> reports = applyNamingSteps(list, {step}, true, sv, &collided);
    // Rows 1 and 2 both become x and clash with each other and with row 3. Only the two written
    // rows get _1 and _2; the typed x on row 3 stays, so the count is 2.
    QCOMPARE(collided, 2);
    QCOMPARE(newNames(list), (QStringList{"x_1", "x_2", "x"}));
    // The report lists the 1-based rows the step wrote, here 1 and 2.
    QCOMPARE(reports.front().rows, (std::vector<int>{1, 2}));
}

// A bad step throws the 提示 box's words; the old names are the files' again.
void TestNamingSteps::failingStepKeepsOldNames()
{
    RenameList list;
    list.fillGrid({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
    NamingServices sv;
    // The table callback throws instead of returning a table, so the second step fails.
    sv.table = [](const TableStep &) -> const RecordTable & { throw CommandError(QStringLiteral("不能读取 t.csv")); };
    bool thrown = false;
    try {
        // The replace runs first and then the table step throws; applyNamingSteps does not catch
        // the error itself.
        applyNamingSteps(list, {replaceStep("a", "z"), tableStep({}, {})}, false, sv);
    } catch (const CommandError &e) {
        thrown = e.message() == QStringLiteral("不能读取 t.csv");
    }
    QVERIFY(thrown);
    // After the throw, the replace's z on row 1 remains and the old names are unchanged.
    QCOMPARE(oldNames(list), (QStringList{"a", "b"}));
    QCOMPARE(newNames(list), (QStringList{"z", ""}));

    // namingStepProblem checks a step without running it and returns empty text when there is
    // nothing wrong. An unclosed placeholder, a bad pattern only when regex is set, and a start
    // number containing a non-digit are each reported.
    QVERIFY(namingStepProblem(templateStep("{原名")).startsWith(QStringLiteral("模板有误：")));
    QVERIFY(namingStepProblem(replaceStep("(", "", true)).startsWith(QStringLiteral("正则表达式有误：")));
    QVERIFY(namingStepProblem(replaceStep("(", "")).isEmpty());
    NamingStep n;
    n.kind = NamingStep::Number;
    n.startText = QStringLiteral("1a");
    QCOMPARE(namingStepProblem(n), QStringLiteral("起始编号只允许数字"));
}

QTEST_GUILESS_MAIN(TestNamingSteps)
#include "tst_namingsteps.moc"

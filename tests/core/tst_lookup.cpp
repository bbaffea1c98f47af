/*
 * Tests fillFromTable, which looks up each list row's old name in a key field of a RecordTable and
 * writes the matching record's value from a second field into the row's new-name cell, returning
 * how many rows it set. MemoryTable stands in for a sheet: it counts cell reads and throws
 * CommandError for chosen cells. sheet() supplies records that each case probes, and filledList()
 * presets every new name to 保留, so any row left untouched stays visible. The cases cover the
 * matching rules, failure part way through a run, a missing field, read counts, exact field lookup
 * and progress callbacks.
 */
#include "core/errors.h"
#include "core/lookup.h"
#include "core/renamelist.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// A sheet in memory. Cells listed in `unreadable` throw as a damaged file would.
class MemoryTable final : public RecordTable
{
public:
    QStringList fields;
    QList<QStringList> records;
    // Holds (record, field) pairs, both zero-based, with record 0 being the first data record.
    QSet<QPair<int, int>> unreadable;
    // Mutable so the const cellText can count; every call counts, including calls that throw.
    mutable int reads = 0;

    QStringList fieldNames() const override { return fields; }
    qsizetype recordCount() const override { return records.size(); }
    QString cellText(qsizetype record, int field) const override
    {
        ++reads;
        if (unreadable.contains({int(record), field}))
            throw CommandError(QStringLiteral("单元格无法读取。"));
        // value() yields an empty string past the end of a record, so the "F3" field reads as
        // empty in every record.
        return records.at(record).value(field);
    }
};

MemoryTable sheet()
{
    MemoryTable t;
    t.fields = {"原名", "新名", "F3"};
    t.records = {
        {"IMG_0001", "春节_01"},
        {"照片二", "夏天"},
        {"12345", "数字名"},
        {"空新名", ""},
        {"重复", "第一"},
        {"重复", "第二"},
        {"IMG_0002.jpg", "带后缀.jpg"},
        {"Case", "大写"},
        {"长名称ABC", "前缀不算"},
        {"坏", "坏的键"},
        {"坏新", "读不出"},
        {"", "空的键"},
        {"scan_001.pdf", "扫描_001.PDF"},
        {"报告.docx", "总结.pdf"},
        {"IMG_0001.jpg", "不该用到"},
    };
    // Record 9 ("坏") has an unreadable key cell and record 10 ("坏新") an unreadable new-name cell;
    // these indices must move if records above them are added or removed.
    t.unreadable = {{9, 0}, {10, 1}};
    return t;
}

QStringList column(const RenameList &list, int col)
{
    QStringList out;
    // Starts at 1 to skip the header row, giving one entry per data row.
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.Cells(col, r);
    return out;
}

RenameList *filledList(const QStringList &paths)
{
    // The caller owns the returned list; the tests hold it in a unique_ptr.
    auto *list = new RenameList;
    list->fillGrid(paths);
    for (int r = 1; r < list->RowCount(); ++r)
        list->setCell(ColNewName, r, QStringLiteral("保留"));
    return list;
}

} // namespace

class TestLookup : public QObject
{
    Q_OBJECT
private slots:
    void fill_data();
    void fill();
    void startStateRowLooksUpTheEmptyKey();
    void unreadableNewNameEndsTheRun();
    void missingField();
    void keyColumnReadOncePerRun();
    void fieldIndexIsExact();
    void longRunTicks();
};

void TestLookup::fill_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("count");

    QTest::newRow("match") << QStringList{"/p/IMG_0001.jpg"} << QStringList{"春节_01"} << 1;
    QTest::newRow("no match keeps the name") << QStringList{"/p/不存在.jpg"} << QStringList{"保留"} << 0;
    // A match whose value is empty still overwrites the cell and counts.
    QTest::newRow("empty new name empties and counts") << QStringList{"/p/空新名.jpg"}
                                                       << QStringList{""} << 1;
    QTest::newRow("same old name in the list, each counted")
        << QStringList{"/a/照片二.jpg", "/b/照片二.jpg", "/b/照片二.png"}
        << QStringList{"夏天", "夏天", "夏天"} << 3;
    // Of the two "重复" records, the earlier one in table order supplies the name.
    QTest::newRow("first record of a duplicate wins") << QStringList{"/p/重复.jpg"}
                                                      << QStringList{"第一"} << 1;
    QTest::newRow("prefix of a value does not match") << QStringList{"/p/长名称.jpg"}
                                                      << QStringList{"保留"} << 0;
    // A table that writes whole file names: the file matches as if the
    // extension were not written, and its new name does not get it twice.
    QTest::newRow("value with the file's extension matches") << QStringList{"/p/IMG_0002.jpg"}
                                                             << QStringList{"带后缀"} << 1;
    // Key "scan_001.pdf" matches the whole file name, and the value "扫描_001.PDF" loses ".PDF"
    // because it equals the file's extension when case is ignored.
    QTest::newRow("its extension in other letter case comes off")
        << QStringList{"/p/scan_001.pdf"} << QStringList{"扫描_001"} << 1;
    // The value keeps ".pdf" because that is not the file's extension ".docx".
    QTest::newRow("another extension in the new name stays") << QStringList{"/p/报告.docx"}
                                                             << QStringList{"总结.pdf"} << 1;
    // The whole-name comparison keeps letter case, so "scan_001.PDF" does not match the key
    // "scan_001.pdf".
    QTest::newRow("the whole name compares with case as a name does")
        << QStringList{"/p/scan_001.PDF", "/p/IMG_0002.JPG"} << QStringList{"保留", "保留"} << 0;
    // Record 0 ("IMG_0001") is expected over record 14 ("IMG_0001.jpg"), whose value 不该用到 must
    // never appear.
    QTest::newRow("the name without extension comes first")
        << QStringList{"/p/IMG_0001.jpg"} << QStringList{"春节_01"} << 1;
    QTest::newRow("a file without extension matches no whole name") << QStringList{"/p/scan_001"}
                                                                   << QStringList{"保留"} << 0;
    // Here the old name is "IMG_0002.jpg" with the extension ".png", so record 6 matches directly,
    // and ".jpg" stays in the new name because it is not the file's extension.
    QTest::newRow("new name keeps its extension") << QStringList{"/p/IMG_0002.jpg.png"}
                                                  << QStringList{"带后缀.jpg"} << 1;
    QTest::newRow("letter case counts") << QStringList{"/p/case.jpg", "/p/Case.jpg", "/p/CASE.jpg"}
                                        << QStringList{"保留", "大写", "保留"} << 1;
    // The field names are not records, so "原名" and "新名" never match.
    QTest::newRow("header never looked up") << QStringList{"/p/原名.jpg", "/p/新名.jpg"}
                                            << QStringList{"保留", "保留"} << 0;
    // Keys compare as text: "12345.0" does not match "12345".
    QTest::newRow("numeric name") << QStringList{"/p/12345.tif", "/p/12345.0.tif"}
                                  << QStringList{"数字名", "保留"} << 1;
    // An unreadable key cell matches nothing and does not end the run, unlike an unreadable
    // new-name cell.
    QTest::newRow("unreadable key cell matches nothing") << QStringList{"/p/坏.jpg"}
                                                         << QStringList{"保留"} << 0;
    QTest::newRow("empty list reports 0") << QStringList{} << QStringList{} << 0;
}

void TestLookup::fill()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, names);
    QFETCH(int, count);

    const MemoryTable table = sheet();
    std::unique_ptr<RenameList> list(filledList(paths));
    const QStringList oldNames = column(*list, ColOldName);
    // Only new names may change; the old names and results are checked against these copies.
    const QStringList results = column(*list, ColResult);

    QCOMPARE(fillFromTable(*list, table, QStringLiteral("原名"), QStringLiteral("新名")), count);
    QCOMPARE(column(*list, ColNewName), names);
    QCOMPARE(column(*list, ColOldName), oldNames);
    QCOMPARE(column(*list, ColResult), results);
}

void TestLookup::startStateRowLooksUpTheEmptyKey()
{
    // The fresh list's empty row and a dot file have empty old names: a blank
    // old-name cell in the table is no match for them.
    const MemoryTable table = sheet();
    RenameList list;
    QCOMPARE(list.RowCount(), 2);
    // Record 11's blank key must not match the blank row's empty old name.
    QCOMPARE(fillFromTable(list, table, QStringLiteral("原名"), QStringLiteral("新名")), 0);
    QCOMPARE(list.Cells(ColNewName, 1), QString());
    list.fillGrid({"/p/.profile"});
    QCOMPARE(fillFromTable(list, table, QStringLiteral("原名"), QStringLiteral("新名")), 0);
    QCOMPARE(list.Cells(ColNewName, 1), QString());
}

void TestLookup::unreadableNewNameEndsTheRun()
{
    const MemoryTable table = sheet();
    std::unique_ptr<RenameList> list(filledList({"/p/IMG_0001.jpg", "/p/坏新.jpg", "/p/照片二.jpg"}));
    QSignalSpy changed(list.get(), &QAbstractItemModel::dataChanged);
    // Record 10's new-name cell throws on the second row, so the third row is never reached.
    QVERIFY_THROWS_EXCEPTION(CommandError,
                             fillFromTable(*list, table, QStringLiteral("原名"), QStringLiteral("新名")));
    // Rows written before the failure keep their names, and the view hears of them.
    QCOMPARE(column(*list, ColNewName), (QStringList{"春节_01", "保留", "保留"}));
    // The rows written before the throw are announced in a single dataChanged whose first index is
    // at row 0.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
}

void TestLookup::missingField()
{
    const MemoryTable table = sheet();
    std::unique_ptr<RenameList> list(filledList({"/p/IMG_0001.jpg"}));
    // An unknown field name throws before any row is written.
    QVERIFY_THROWS_EXCEPTION(CommandError,
                             fillFromTable(*list, table, QStringLiteral("原名"), QStringLiteral("无此字段")));
    QCOMPARE(list->Cells(ColNewName, 1), QStringLiteral("保留"));
}

void TestLookup::keyColumnReadOncePerRun()
{
    MemoryTable table;
    table.fields = {"old", "new"};
    for (int i = 0; i < 500; ++i)
        table.records << QStringList{QStringLiteral("n%1").arg(i), QStringLiteral("m%1").arg(i)};
    QStringList paths;
    for (int i = 0; i < 2000; ++i)
        paths << QStringLiteral("/d/n%1.jpg").arg(i);
    std::unique_ptr<RenameList> list(filledList(paths));
    QCOMPARE(fillFromTable(*list, table, QStringLiteral("old"), QStringLiteral("new")), 500);
    // Each key cell once, each found new-name cell once: no scan per row.
    QCOMPARE(table.reads, 500 + 500);
    // List row 500 is the 500th data row (n499); row 501 (n500) has no record.
    QCOMPARE(list->Cells(ColNewName, 500), QStringLiteral("m499"));
    QCOMPARE(list->Cells(ColNewName, 501), QStringLiteral("保留"));
}

void TestLookup::fieldIndexIsExact()
{
    const QStringList names{"Name", "name", "名称", "Name"};
    // The match is exact and keeps case; of duplicate names the first index wins, and a missing
    // name gives -1.
    QCOMPARE(fieldIndex(names, QStringLiteral("name")), 1);
    QCOMPARE(fieldIndex(names, QStringLiteral("Name")), 0);
    QCOMPARE(fieldIndex(names, QStringLiteral("NAME")), -1);
}

void TestLookup::longRunTicks()
{
    // Reading the table and filling the rows both call back now and then.
    MemoryTable table;
    table.fields = {QStringLiteral("old"), QStringLiteral("new")};
    QStringList paths;
    for (int i = 0; i < 10000; ++i) {
        paths << QStringLiteral("/d/%1.jpg").arg(i);
        table.records << QStringList{QString::number(i), QStringLiteral("n%1").arg(i)};
    }
    RenameList list;
    list.fillGrid(paths);
    int ticks = 0;
    QCOMPARE(fillFromTable(list, table, QStringLiteral("old"), QStringLiteral("new"), [&] { ++ticks; }), 10000);
    // At least 2 × (10000 / 4096) = 4 ticks: two per full 4096, covering both the table read and
    // the row fill.
    QVERIFY2(ticks >= 2 * (10000 / 4096), qPrintable(QString::number(ticks)));
    QCOMPARE(list.Cells(ColNewName, 10000), QStringLiteral("n9999"));
}

QTEST_GUILESS_MAIN(TestLookup)
#include "tst_lookup.moc"

/*
 * Tests the hint given when a lookup matches no file: noMatchReason compares the table's chosen
 * old-name column and its other columns with the listed files, then returns a sentence naming the
 * likely cause with one example value, or an empty string when it finds nothing to tell. An
 * in-memory table with fields 原名, 新名 and 备注 supplies the records and can be made to fail on every
 * read.
 */
#include "core/errors.h"
#include "core/lookup.h"
#include "core/lookuphint.h"
#include "core/renamelist.h"

#include <QTest>

namespace {

class MemoryTable final : public RecordTable
{
public:
    QStringList fields{QStringLiteral("原名"), QStringLiteral("新名"), QStringLiteral("备注")};
    QList<QStringList> records;
    // When set, every cell read throws CommandError, as an unreadable table would.
    bool broken = false;

    QStringList fieldNames() const override { return fields; }
    qsizetype recordCount() const override { return records.size(); }
    QString cellText(qsizetype record, int field) const override
    {
        if (broken)
            throw CommandError(QStringLiteral("单元格无法读取。"));
        // value() gives an empty string for a field a short record lacks, so records may have
        // fewer cells than fields.
        return records.at(record).value(field);
    }
};

} // namespace

class TestLookupHint : public QObject
{
    Q_OBJECT
private slots:
    void reason_data();
    void reason();
    void unreadableTableGivesNoReason();
};

// Each non-empty reason starts with a full-width comma and quotes one value. For other files'
// extensions it quotes the first old name that has a suffix, and for letter case the name that
// matches a file apart from case (SCAN_002, not 报告).
void TestLookupHint::reason_data()
{
    QTest::addColumn<QList<QStringList>>("records");
    QTest::addColumn<QString>("oldField");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("reason");

    const QStringList files{"/p/scan_001.pdf", "/p/scan_002.pdf"};
    QTest::newRow("extensions other than the files'")
        << QList<QStringList>{{"scan_001.jpg", "一"}, {"scan_002.jpg", "二"}} << "原名" << files
        << "，表中的旧名称带有与文件不同的后缀名（如“scan_001.jpg”）";
    QTest::newRow("extensions of other files")
        << QList<QStringList>{{"合同.docx", "一"}, {"报价.xlsx", "二"}, {"说明", "三"}} << "原名" << files
        << "，表中的旧名称带有后缀名（如“合同.docx”）";
    QTest::newRow("letter case")
        << QList<QStringList>{{"报告", "一"}, {"SCAN_002", "二"}} << "原名" << files
        << "，表中的旧名称与文件名只有大小写不同（如“SCAN_002”）";
    QTest::newRow("spaces around")
        << QList<QStringList>{{"scan_001 ", "一"}} << "原名" << files << "，表中的旧名称前后带有空格（如“scan_001 ”）";
    // The 新名 column holds the files' old names, with or without their suffix, so the reason says
    // the two columns may be chosen the wrong way round.
    QTest::newRow("columns the other way round")
        << QList<QStringList>{{"一", "scan_001"}, {"二", "scan_002.pdf"}} << "原名" << files
        << "，文件的旧名称在“新名”一列中，两列可能选反了";
    QTest::newRow("old names in a third column")
        << QList<QStringList>{{"1", "一", "scan_002"}} << "原名" << files << "，文件的旧名称在“备注”一列中";
    QTest::newRow("empty old-name column")
        << QList<QStringList>{{"", "一", "x"}, {"", "二"}} << "原名" << files << "，所选的旧名称一列是空的";
    QTest::newRow("nothing to tell")
        << QList<QStringList>{{"发票", "一"}, {"收据", "二"}} << "原名" << files << "";
    // With no files listed, nothing is said, even though the old name carries a different suffix.
    QTest::newRow("no files") << QList<QStringList>{{"scan_001.jpg", "一"}} << "原名" << QStringList{} << "";
}

void TestLookupHint::reason()
{
    QFETCH(QList<QStringList>, records);
    QFETCH(QString, oldField);
    QFETCH(QStringList, paths);
    QFETCH(QString, reason);
    MemoryTable table;
    table.records = records;
    RenameList list;
    list.fillGrid(paths);
    QCOMPARE(noMatchReason(list, table, oldField, QStringLiteral("新名")), reason);
}

// A table that fails to read gives an empty reason instead of throwing.
void TestLookupHint::unreadableTableGivesNoReason()
{
    MemoryTable table;
    table.records = {{"scan_001.jpg", "一"}};
    table.broken = true;
    RenameList list;
    list.fillGrid({"/p/scan_001.pdf"});
    QCOMPARE(noMatchReason(list, table, QStringLiteral("原名"), QStringLiteral("新名")), QString());
}

QTEST_GUILESS_MAIN(TestLookupHint)
#include "tst_lookuphint.moc"

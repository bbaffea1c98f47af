// The block the list export hands to the workbook writer.
#include "core/listexport.h"
#include "core/renamelist.h"

#include <QtTest>

namespace {

// Reads one row across all b.cols columns, so a change in the column count shows up as a longer or
// shorter list in the comparison.
QStringList rowOf(const TextBlock &b, int row)
{
    QStringList out;
    for (int c = 0; c < b.cols; ++c)
        out << b.at(row, c);
    return out;
}

// The first header cell is empty because it belongs to the indicator column, which the export
// leaves blank in every row.
const QStringList kHeader = {QString(), QStringLiteral("序号"), QStringLiteral("原名称"),
                             QStringLiteral("新名称"), QStringLiteral("后缀"), QStringLiteral("目录"),
                             QStringLiteral("处理结果")};

} // namespace

class TestListExport : public QObject
{
    Q_OBJECT
private slots:
    void startState();
    void everyRowAsShown();
    void carriageReturnsRemoved_data();
    void carriageReturnsRemoved();
    void sortedOrder();
    void longListTicks();
};

void TestListExport::startState()
{
    // No files: the header and the list's one blank row.
    RenameList list;
    const TextBlock b = exportBlock(list);
    QCOMPARE(b.rows, 2);
    QCOMPARE(b.cols, 7);
    QCOMPARE(rowOf(b, 0), kHeader);
    // A new RenameList holds one blank data row, and it is exported as seven empty strings.
    QCOMPARE(rowOf(b, 1), QStringList(7, QString()));
}

void TestListExport::everyRowAsShown()
{
    RenameList list;
    // The expected rows show how paths split: the directory keeps its trailing slash, and only the
    // last suffix becomes the extension, so "b.tar.gz" gives "b.tar" and ".gz", while "乙" has
    // none.
    list.fillGrid({QStringLiteral("/照片/甲.jpg"), QStringLiteral("/照片/乙"), QStringLiteral("/a/b.tar.gz")});
    list.setCell(ColNewName, 1, QStringLiteral("新甲"));
    list.setCell(ColResult, 1, QStringLiteral("成功"));
    list.setCell(ColResult, 3, QStringLiteral("失败,文件重复"));
    const TextBlock b = exportBlock(list);
    // The block has exactly as many rows as the list, with the header counted as row 0.
    QCOMPARE(b.rows, list.RowCount());
    QCOMPARE(rowOf(b, 0), kHeader);
    QCOMPARE(rowOf(b, 1), (QStringList{QString(), "1", "甲", "新甲", ".jpg", "/照片/", "成功"}));
    QCOMPARE(rowOf(b, 2), (QStringList{QString(), "2", "乙", QString(), QString(), "/照片/", QString()}));
    QCOMPARE(rowOf(b, 3), (QStringList{QString(), "3", "b.tar", QString(), ".gz", "/a/", "失败,文件重复"}));
    for (int r = 0; r < b.rows; ++r)
        QVERIFY(b.at(r, ColIndicator).isEmpty());
}

void TestListExport::carriageReturnsRemoved_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("exported");
    QTest::newRow("none") << "abc" << "abc";
    QTest::newRow("CR LF") << "a\r\nb" << "a\nb";
    QTest::newRow("only CRs") << "\r\r" << "";
    // Only CR is removed, wherever it occurs; LF and tab stay, so a CR LF pair becomes a single
    // LF.
    QTest::newRow("inside and at the ends") << "\rx\ry\r" << "xy";
    QTest::newRow("other controls stay") << "a\tb\nc" << "a\tb\nc";
}

void TestListExport::carriageReturnsRemoved()
{
    QFETCH(QString, typed);
    QFETCH(QString, exported);
    RenameList list;
    list.fillGrid({QStringLiteral("/d/f.txt")});
    list.setCell(ColNewName, 1, typed);
    const TextBlock b = exportBlock(list);
    QCOMPARE(b.at(1, ColNewName), exported);
    // The stripping happens only in the block, and the typed cell keeps its CRs.
    QCOMPARE(list.Cells(ColNewName, 1), typed);  // the list itself is left as it was
}

void TestListExport::sortedOrder()
{
    RenameList list;
    list.fillGrid({QStringLiteral("/d/b.jpg"), QStringLiteral("/d/c.jpg"), QStringLiteral("/d/a.jpg")});
    list.clickSort(ColOldName);
    // The second click reverses the order. The number column follows the order shown rather than
    // the order of filling: "c.jpg" was filled second but is numbered "1".
    list.clickSort(ColOldName);  // descending
    const TextBlock b = exportBlock(list);
    QStringList names, numbers;
    for (int r = 1; r < b.rows; ++r) {
        names << b.at(r, ColOldName);
        numbers << b.at(r, ColNumber);
    }
    QCOMPARE(names, (QStringList{"c", "b", "a"}));
    QCOMPARE(numbers, (QStringList{"1", "2", "3"}));
}

void TestListExport::longListTicks()
{
    QStringList paths;
    for (int i = 0; i < 10000; ++i)
        paths << QStringLiteral("/d/%1.jpg").arg(i);
    RenameList list;
    list.fillGrid(paths);
    int ticks = 0;
    const TextBlock b = exportBlock(list, [&] { ++ticks; });
    QCOMPARE(b.rows, 10001);
    // The 10001 rows include the header, and one tick comes per full 4096 rows: 10001 / 4096 = 2.
    QCOMPARE(ticks, 10001 / 4096);
}

QTEST_GUILESS_MAIN(TestListExport)
#include "tst_listexport.moc"

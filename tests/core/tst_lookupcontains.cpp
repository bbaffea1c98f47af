/*
 * Tests how table keys are found inside file names: how a character is classed at a key's edge,
 * which key a name holds, and how a rename list is filled from a table through such matches. An
 * in-memory record table supplies the keys and new names and counts every cell read, so the tests
 * can check both the results and how much of the table gets read. Cases go through edgeKind,
 * ContainedKeyIndex::find and fillFromTableContains, and the last two are driven by data rows.
 */
#include "core/errors.h"
#include "core/lookupcontains.h"
#include "core/renamelist.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// In-memory RecordTable whose field 代码 holds keys and 样品 new names; cells come straight from
// records.
class MemoryTable final : public RecordTable
{
public:
    QStringList fields{QStringLiteral("代码"), QStringLiteral("样品")};
    QList<QStringList> records;
    // Counts every cellText call, so it is mutable because cellText is const; manyKeysReadOnce
    // compares it with the reads expected.
    mutable int reads = 0;

    QStringList fieldNames() const override { return fields; }
    qsizetype recordCount() const override { return records.size(); }
    QString cellText(qsizetype record, int field) const override
    {
        ++reads;
        // A cell holding "#坏" stands for one that cannot be read, and reading it throws
        // CommandError instead of returning text; value() gives an empty string for a field past
        // the end of a record.
        if (records.at(record).value(field) == u"#坏")
            throw CommandError(QStringLiteral("单元格无法读取。"));
        return records.at(record).value(field);
    }
};

MemoryTable table(const QList<QStringList> &records)
{
    MemoryTable t;
    t.records = records;
    return t;
}

} // namespace

class TestLookupContains : public QObject
{
    Q_OBJECT
private slots:
    void edgeKinds();
    void find_data();
    void find();
    void fill_data();
    void fill();
    void unreadableNewNameEndsTheRun();
    void manyKeysReadOnce();
};

// Full-width digits count as digits and accented or Cyrillic letters as letters, while underscore,
// space, Han and katakana fall to Other.
void TestLookupContains::edgeKinds()
{
    QCOMPARE(edgeKind(u'7'), EdgeKind::Digit);
    QCOMPARE(edgeKind(QChar(0xFF17)), EdgeKind::Digit);  // full-width 7
    QCOMPARE(edgeKind(u'q'), EdgeKind::Letter);
    QCOMPARE(edgeKind(QChar(0x00E9)), EdgeKind::Letter);  // é
    QCOMPARE(edgeKind(QChar(0x0416)), EdgeKind::Letter);  // Ж
    QCOMPARE(edgeKind(u'_'), EdgeKind::Other);
    QCOMPARE(edgeKind(u' '), EdgeKind::Other);
    QCOMPARE(edgeKind(QChar(0x6837)), EdgeKind::Other);   // 样
    QCOMPARE(edgeKind(QChar(0x30AB)), EdgeKind::Other);   // カ
}

// The rule the rows show: where a key's end character is a digit or a letter, the name's character
// beside that end must not be of the same kind; an end of kind Other matches beside anything, and
// case must agree exactly.
void TestLookupContains::find_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");  // the key found; "" none, "?" a tie
    QTest::addColumn<QList<qsizetype>>("at");

    using P = QList<qsizetype>;
    const QStringList codes{"1120", "112", "B1490"};
    // In "A01_A01DNA1120_B1490_411940", 1120 at 10 has A before and _ after and so matches, but
    // B1490 at 15 is longer and wins; 112 does not match, because its end borders the 0 of 1120.
    QTest::newRow("code between letters and underscore")
        << codes << "A01_A01DNA1120_B1490_411940" << "B1490" << P{15};
    QTest::newRow("shorter digits do not match inside longer digits")
        << QStringList{"112"} << "A01_A01DNA1120_B1490" << "" << P{};
    QTest::newRow("digits bordered by letters")
        << QStringList{"1120"} << "DNA1120x" << "1120" << P{3};
    QTest::newRow("digit key does not match inside a number")
        << QStringList{"1120"} << "411205" << "" << P{};
    QTest::newRow("digit key ends where a longer number goes on")
        << QStringList{"1120"} << "x11201" << "" << P{};
    QTest::newRow("letter key does not match inside a word")
        << QStringList{"DNA"} << "A01DNAX" << "" << P{};
    QTest::newRow("letter key between digits")
        << QStringList{"DNA"} << "A01DNA1120" << "DNA" << P{3};
    QTest::newRow("mixed key: each edge its own kind")
        << QStringList{"A01"} << "xA01_" << "" << P{};
    QTest::newRow("mixed key at the start, digit edge before a letter")
        << QStringList{"A01"} << "A01DNA" << "A01" << P{0};
    QTest::newRow("key edge of no kind matches next to anything")
        << QStringList{"_11"} << "A_11b" << "_11" << P{1};
    QTest::newRow("whole name is an occurrence")
        << QStringList{"1120"} << "1120" << "1120" << P{0};
    QTest::newRow("Han key inside Han text")
        << QStringList{"样品"} << "新样品甲" << "样品" << P{1};
    QTest::newRow("longest key wins")
        << QStringList{"A01", "DNA1120", "1120"} << "A01_A01DNA1120_B1490" << "DNA1120" << P{7};
    QTest::newRow("longest key wins wherever it sits")
        << QStringList{"1120", "411940"} << "DNA1120_411940" << "411940" << P{8};
    // 1120 and 1490 both match with four characters; 12 sits inside 1120 between digits and is not
    // counted, so the greatest length is shared and the result is a tie.
    QTest::newRow("two keys of the greatest length tie")
        << QStringList{"1120", "1490", "12"} << "DNA1120_B1490" << "?" << P{};
    QTest::newRow("a longer key breaks what would be a tie")
        << QStringList{"1120", "1490", "B1490"} << "DNA1120_B1490" << "B1490" << P{8};
    QTest::newRow("one key twice is no tie, both places")
        << QStringList{"A01", "B02"} << "A01_A01DNA" << "A01" << P{0, 4};
    // The places at 1 and 2 overlap, and only the first is listed.
    QTest::newRow("overlapping places of one key are taken left to right")
        << QStringList{"__"} << "a___b" << "__" << P{1};
    QTest::newRow("letter case counts")
        << QStringList{"dna"} << "x1DNA1" << "" << P{};
    QTest::newRow("no key inside")
        << codes << "IMG_0001" << "" << P{};
    QTest::newRow("key longer than the name")
        << QStringList{"11200000"} << "1120" << "" << P{};
}

void TestLookupContains::find()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, name);
    QFETCH(QString, found);
    QFETCH(QList<qsizetype>, at);

    // Each key becomes a record with the key in field 0, so a key's index in keys is its record
    // number, which the keys.at(k.record) check relies on; the "新" new names are not looked at by
    // find.
    QList<QStringList> records;
    for (const QString &k : keys)
        records << QStringList{k, QStringLiteral("新") + k};
    const MemoryTable t = table(records);
    const ContainedKeyIndex index(t, 0);
    const KeyInside k = index.find(name);
    // A tie must give ambiguous with no record, and no key must give record -1 without ambiguous.
    if (found == QLatin1String("?")) {
        QVERIFY(k.ambiguous);
        QCOMPARE(k.record, -1);
    } else if (found.isEmpty()) {
        QVERIFY(!k.ambiguous);
        QCOMPARE(k.record, -1);
    } else {
        QVERIFY(!k.ambiguous);
        QVERIFY(k.record >= 0);
        QCOMPARE(keys.at(k.record), found);
        QCOMPARE(k.keyLength, found.size());
        QCOMPARE(QList<qsizetype>(k.at.begin(), k.at.end()), at);
    }
}

// With the table in fill(), row 1 holds 1120, row 2 holds 112, row 3 holds both 1120 and 1492 (a
// tie, so ambiguous and left as 保留), row 4 holds 1493 only inside 14930, and row 5's whole name is
// 1120: 3 written, 1 ambiguous.
void TestLookupContains::fill_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("replacePart");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("ambiguous");

    const QStringList plate{"/p/A01_A01DNA1120_B1490_411940.ab1", "/p/A02_A02DNA112_B1491_411941.ab1",
                            "/p/A03_A03DNA1120_B1492_411942.ab1", "/p/A04_A04DNA7_B14930_411943.ab1",
                            "/p/1120.ab1"};
    QTest::newRow("table's name")
        << plate << false
        << QStringList{"样品甲", "样品乙", "保留", "保留", "样品甲"} << 3 << 1;
    QTest::newRow("only the found part replaced")
        << plate << true
        << QStringList{"A01_A01DNA样品甲_B1490_411940", "A02_A02DNA样品乙_B1491_411941", "保留", "保留",
                       "样品甲"}
        << 3 << 1;
    QTest::newRow("every place of the key replaced")
        << QStringList{"/q/7_1120_x1120.txt"} << true << QStringList{"7_样品甲_x样品甲"} << 1 << 0;
    // 999 sits between S and _ and its new name is empty, so "S999_end" becomes "S_end"; an empty
    // result still counts as written.
    QTest::newRow("empty new name empties the part")
        << QStringList{"/q/S999_end.txt"} << true << QStringList{"S_end"} << 1 << 0;
    QTest::newRow("empty new name empties the name")
        << QStringList{"/q/S999_end.txt"} << false << QStringList{""} << 1 << 0;
    // DUP appears with 第一 and then with 第二; the first record is used, and the repeat is not
    // counted as a tie.
    QTest::newRow("first record of a listed twice key")
        << QStringList{"/q/run_DUP.txt"} << false << QStringList{"第一"} << 1 << 0;
    // a key that is the whole file name stands for the whole old name; the
    // new name does not get the file's extension twice
    QTest::newRow("whole file name as the key")
        << QStringList{"/q/scan-7.pdf", "/q/scan-7.png"} << false << QStringList{"扫描七", "保留"} << 1 << 0;
    QTest::newRow("whole file name as the key, part replaced")
        << QStringList{"/q/scan-7.pdf"} << true << QStringList{"扫描七"} << 1 << 0;
}

void TestLookupContains::fill()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, replacePart);
    QFETCH(QStringList, names);
    QFETCH(int, written);
    QFETCH(int, ambiguous);

    // 1120 and 112 belong to different samples; a name holding both 1120 and
    // 1492 holds two keys of four digits: a tie.
    const MemoryTable t = table({{"1120", "样品甲"}, {"112", "样品乙"}, {"1493", "样品丁"},
                                 {"1492", "样品丙"}, {"11205", "样品戊"}, {"999", ""}, {"DUP", "第一"},
                                 {"DUP", "第二"}, {"", "空键"}, {"scan-7.pdf", "扫描七.pdf"}});
    // Every row starts with 保留 so rows the fill leaves alone stay recognisable; these loops count
    // rows from 1.
    RenameList list;
    list.fillGrid(paths);
    for (int r = 1; r < list.RowCount(); ++r)
        list.setCell(ColNewName, r, QStringLiteral("保留"));
    QStringList olds;
    for (int r = 1; r < list.RowCount(); ++r)
        olds << list.Cells(ColOldName, r);
    // The whole fill must send exactly one dataChanged, however many rows it writes.
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    const TableFillCount c = fillFromTableContains(list, t, QStringLiteral("代码"), QStringLiteral("样品"),
                                                   ContainsOptions{replacePart});
    QCOMPARE(c.written, written);
    QCOMPARE(c.ambiguous, ambiguous);
    QStringList got;
    for (int r = 1; r < list.RowCount(); ++r) {
        got << list.Cells(ColNewName, r);
        // The fill writes only new names; old names must stay as they were.
        QCOMPARE(list.Cells(ColOldName, r), olds.at(r - 1));
    }
    QCOMPARE(got, names);
    QCOMPARE(changed.size(), 1);
}

void TestLookupContains::unreadableNewNameEndsTheRun()
{
    const MemoryTable t = table({{"11", "甲"}, {"22", "#坏"}, {"33", "丙"}});
    RenameList list;
    list.fillGrid({"/p/a11.txt", "/p/a22.txt", "/p/a33.txt"});
    QVERIFY_THROWS_EXCEPTION(CommandError, fillFromTableContains(list, t, QStringLiteral("代码"),
                                                                 QStringLiteral("样品"), {}));
    // The first row keeps the name written before the throw and the third row is never reached, so
    // the run stops at the failing read rather than skipping that row.
    QCOMPARE(list.Cells(ColNewName, 1), QStringLiteral("甲"));
    QCOMPARE(list.Cells(ColNewName, 3), QString());
    // A new-name field missing from the table also throws CommandError.
    QVERIFY_THROWS_EXCEPTION(CommandError, fillFromTableContains(list, t, QStringLiteral("代码"),
                                                                 QStringLiteral("无此字段"), {}));
}

void TestLookupContains::manyKeysReadOnce()
{
    // Every key cell once, and only the found new names: no scan per row.
    QList<QStringList> records;
    for (int i = 0; i < 3000; ++i)
        records << QStringList{QString::number(10000 + i), QStringLiteral("S%1").arg(i)};
    const MemoryTable t = table(records);
    QStringList paths;
    for (int i = 0; i < 2000; ++i)
        paths << QStringLiteral("/d/A%1_DNA%2_B%3.ab1").arg(i % 96).arg(10000 + 2 * i).arg(900000 + i);
    RenameList list;
    list.fillGrid(paths);
    const TableFillCount c = fillFromTableContains(list, t, QStringLiteral("代码"), QStringLiteral("样品"), {});
    QCOMPARE(c.written, 1500);
    // 3000 key reads plus one new-name read for each of the 1500 written rows.
    QCOMPARE(t.reads, 3000 + 1500);
    // Row 2 is i = 1, DNA10002, record 2, S2; row 1501 is i = 1500, DNA13000, past the last key.
    QCOMPARE(list.Cells(ColNewName, 2), QStringLiteral("S2"));
    QCOMPARE(list.Cells(ColNewName, 1501), QString());
}

QTEST_GUILESS_MAIN(TestLookupContains)
#include "tst_lookupcontains.moc"

/*
 * Checks applyNumbering, which writes a prefix followed by a counter into the new-name column over
 * a range of rows. Each data row builds a list whose new names are all keep and whose results are
 * all 成功, applies one NumberingRule, and then compares every column, so only the numbered rows of
 * the new-name column may differ. The start text sets both the first value and the zero-padded
 * width, and a start the rule refuses returns BadStartText and writes nothing. A second test
 * checks that a long run reports progress through a callback.
 */
#include "core/numbering.h"
#include "core/renamelist.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Spreads the paths over three folders, day0 to day2, with four-digit numbers, so the directory
// and extension checks compare varied values.
QStringList paths(int n)
{
    QStringList p;
    for (int i = 1; i <= n; ++i)
        p << QStringLiteral("/photos/day%1/IMG_%2.jpg").arg(i % 3).arg(i, 4, 10, QLatin1Char('0'));
    return p;
}

QStringList column(const RenameList &list, int col)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.Cells(col, r);
    return out;
}

// n names: "keep" everywhere, then numbered rows from `first` on.
QStringList expected(int n, int first, const QStringList &numbered)
{
    // first is a 1-based row, hence first - 1. For example, expected(6, 2, four names) gives keep,
    // B01 to B04, keep.
    QStringList out(n, QStringLiteral("keep"));
    for (int i = 0; i < numbered.size(); ++i)
        out[first - 1 + i] = numbered.at(i);
    return out;
}

} // namespace

class TestNumbering : public QObject
{
    Q_OBJECT
private slots:
    void apply_data();
    void apply();
    void longRunTicks();
};

void TestNumbering::apply_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("increment");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("names");

    // Expected names for the default rule are padded to width 2: B99 is followed by B100, because
    // padding never cuts a wider number. The two checks pin that boundary.
    QStringList b120;
    for (int i = 1; i <= 120; ++i)
        b120 << QStringLiteral("B%1").arg(i, 2, 10, QLatin1Char('0'));
    QCOMPARE(b120.at(98), QStringLiteral("B99"));
    QCOMPARE(b120.at(99), QStringLiteral("B100"));
    QTest::newRow("defaults over 120 rows") << 120 << "B" << "01" << 1 << 1 << 120 << true << b120;
    // Width 3 comes from the start text's digits, and each row adds 5: 7, 12, 17, 22.
    QTest::newRow("007 step 5") << 4 << "B" << "007" << 5 << 1 << 4 << true
                                << QStringList{"B007", "B012", "B017", "B022"};
    // A one-digit start pads to one digit, so 10 and 11 simply come out longer.
    QTest::newRow("start 0 grows past its width") << 12 << "B" << "0" << 1 << 1 << 12 << true
        << QStringList{"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9", "B10", "B11"};
    QTest::newRow("start text trimmed") << 3 << "B" << " 12 " << 1 << 1 << 3 << true
                                        << QStringList{"B12", "B13", "B14"};
    QTest::newRow("control characters trimmed") << 2 << "B" << "\t07\r\n" << 1 << 1 << 2 << true
                                                << QStringList{"B07", "B08"};
    QTest::newRow("prefix trimmed") << 2 << " IMG_ " << "01" << 1 << 1 << 2 << true
                                    << QStringList{"IMG_01", "IMG_02"};
    QTest::newRow("inner spaces kept") << 1 << " A B " << "1" << 1 << 1 << 1 << true
                                       << QStringList{"A B1"};
    QTest::newRow("empty prefix") << 2 << "" << "5" << 1 << 1 << 2 << true
                                  << QStringList{"5", "6"};
    // With first 5 and last 2, rows 2 to 5 are numbered from the lower row upward, the same as
    // first 2 and last 5.
    QTest::newRow("reversed range") << 6 << "B" << "01" << 1 << 5 << 2 << true
                                    << expected(6, 2, {"B01", "B02", "B03", "B04"});
    QTest::newRow("rows outside the range untouched") << 6 << "B" << "01" << 1 << 3 << 4 << true
                                                      << expected(6, 3, {"B01", "B02"});
    QTest::newRow("single-row list") << 1 << "B" << "01" << 1 << 1 << 1 << true
                                     << QStringList{"B01"};
    // 2147483647 plus 10000 is 2147493647. The counter goes past the 32-bit limit, even though a
    // start above that limit is refused below.
    QTest::newRow("past 2147483647 keeps counting, 64-bit") << 3 << "N" << "2147483647" << 10000 << 1 << 3 << true
        << QStringList{"N2147483647", "N2147493647", "N2147503647"};
    // All sixteen digits of width survive, so the width is not capped at ten.
    QTest::newRow("leading zeros beyond ten digits") << 2 << "" << "0000000000000009" << 1 << 1 << 2
        << true << QStringList{"0000000000000009", "0000000000000010"};
    // With no data rows the rule is still accepted; nothing is written and no signal is sent.
    QTest::newRow("no data rows") << 0 << "B" << "01" << 1 << 1 << 1 << true << QStringList{};

    const QStringList kept(3, QStringLiteral("keep"));
    // Each of these is refused as a start: signs, a decimal, a symbol, empty or blank text, values
    // above 2147483647, full-width digits, an inner space and hex. On a refusal every row keeps
    // its name.
    const char *bad[] = {"-5", "+5", "1.5", "$10", "", "   ", "2147483648", "99999999999",
                         "１２", "1 2", "0x10"};
    for (const char *b : bad) {
        QTest::addRow("bad start \"%s\"", b) << 3 << "B" << QString::fromUtf8(b) << 1 << 1 << 3
                                             << false << kept;
    }
}

void TestNumbering::apply()
{
    QFETCH(int, rows);
    QFETCH(QString, prefix);
    QFETCH(QString, start);
    QFETCH(int, increment);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, accepted);
    QFETCH(QStringList, names);

    RenameList list;
    list.fillGrid(paths(rows));
    // Every row gets its new name and result before the spy exists, so the spy counts only what
    // applyNumbering emits.
    for (int r = 1; r <= rows; ++r) {
        list.setCell(ColNewName, r, QStringLiteral("keep"));
        list.setCell(ColResult, r, QStringLiteral("成功"));
    }
    const QStringList oldNames = column(list, ColOldName);
    const QStringList exts = column(list, ColExt);
    const QStringList dirs = column(list, ColDir);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);

    const NumberingResult result =
        applyNumbering(list, NumberingRule{prefix, start, increment, first, last});

    QCOMPARE(result, accepted ? NumberingResult::Done : NumberingResult::BadStartText);
    QCOMPARE(column(list, ColNewName), names);
    QCOMPARE(column(list, ColOldName), oldNames);
    QCOMPARE(column(list, ColExt), exts);
    QCOMPARE(column(list, ColDir), dirs);
    // The results column keeps 成功 on every row, whether the rule was accepted or not.
    QCOMPARE(column(list, ColResult), QStringList(rows, QStringLiteral("成功")));
    // One notification for the whole range, none when nothing was written.
    QCOMPARE(changed.size(), accepted && rows > 0 ? 1 : 0);
    if (!changed.isEmpty()) {
        // Both corners of the single signal lie in the new-name column, so no other column is
        // reported as changed.
        QCOMPARE(changed.at(0).at(0).toModelIndex().column(), int(ColNewName));
        QCOMPARE(changed.at(0).at(1).toModelIndex().column(), int(ColNewName));
    }
}

void TestNumbering::longRunTicks()
{
    // A long run calls back every few thousand rows, so the window can paint.
    QStringList paths;
    for (int i = 0; i < 20000; ++i)
        paths << QStringLiteral("/d/%1.jpg").arg(i);
    RenameList list;
    list.fillGrid(paths);
    // The other fields keep their defaults. Row 20000 reading 20000 shows those defaults number
    // from row 1 upward by 1, with no prefix.
    NumberingRule rule;
    rule.startText = QStringLiteral("1");
    rule.lastRow = 20000;
    int ticks = 0;
    QCOMPARE(applyNumbering(list, rule, [&] { ++ticks; }), NumberingResult::Done);
    // The expected count is 20000 / 4096 rounded down, which is 4.
    QCOMPARE(ticks, 20000 / 4096);
    QCOMPARE(list.Cells(ColNewName, 20000), QStringLiteral("20000"));
}

QTEST_GUILESS_MAIN(TestNumbering)
#include "tst_numbering.moc"

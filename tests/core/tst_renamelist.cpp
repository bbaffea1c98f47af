/*
 * Checks RenameList, the table model of files to rename. Through Cells and RowCount, row 0 is the
 * header, so data rows are 1-based there, while model indexes put the first data row at 0. The
 * tests cover how paths split in Windows and POSIX style, how fillGrid and fillRows replace the
 * contents, how results and their tooltips travel with their rows, and how clickSort orders the
 * rows, renumbers them and remembers its column and direction. The last test runs the model under
 * QAbstractItemModelTester.
 */
#include "core/global.h"
#include "core/renamelist.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TestRenameList : public QObject
{
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void startState();
    void fillRoundTripAndShrink();
    void emptyFill();
    void scannedFillSplitsAlike();
    void outcomesPerRow();
    void sort_data();
    void sort();
    void sortDirectionToggles();
    void sortNeedsTwoRows();
    void sortKeepsStateAcrossFills();
    void clearResults();
    void modelTester();
};

void TestRenameList::split_data()
{
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");

    const auto both = [](const char *tag, const QString &wpath, const QString &wdir,
                         const QString &name, const QString &ext) {
        QString ppath = wpath, pdir = wdir;
        ppath.replace(QLatin1String("D:\\"), QLatin1String("/d/")).replace(QLatin1Char('\\'), QLatin1Char('/'));
        pdir.replace(QLatin1String("D:\\"), QLatin1String("/d/")).replace(QLatin1Char('\\'), QLatin1Char('/'));
        QTest::addRow("win %s", tag) << true << wpath << wdir << name << ext;
        QTest::addRow("posix %s", tag) << false << ppath << pdir << name << ext;
    };
    both("two dots", "D:\\pics\\a.b.jpg", "D:\\pics\\", "a.b", ".jpg");
    both("no dot", "D:\\pics\\README", "D:\\pics\\", "README", "");
    both("dot in dir", "D:\\old.photos\\README", "D:\\old.photos\\", "README", "");
    // With a leading dot the whole name is the extension, and the name part is empty.
    both("leading dot", "D:\\pics\\.profile", "D:\\pics\\", "", ".profile");
    // With a trailing dot the extension is the dot alone.
    both("trailing dot", "D:\\pics\\name.", "D:\\pics\\", "name", ".");
    // 乗 is 0x81 0x5C in GBK: its trail byte is the value of "\".
    both("gbk trail byte", QStringLiteral("D:\\照片\\乗.jpg"), QStringLiteral("D:\\照片\\"),
         QStringLiteral("乗"), ".jpg");
    both("no separator", "a.txt", "", "a", ".txt");
    both("root file", "D:\\x", "D:\\", "x", "");
    // On Windows the colon after a drive letter ends the directory even with no backslash. On
    // POSIX a colon or a backslash is an ordinary name character.
    QTest::newRow("win colon separates") << true << "D:a.jpg" << "D:" << "a" << ".jpg";
    QTest::newRow("posix colon is a name") << false << "/d/a:b.jpg" << "/d/" << "a:b" << ".jpg";
    QTest::newRow("posix backslash is a name") << false << "/d/a\\b" << "/d/" << "a\\b" << "";
}

void TestRenameList::split()
{
    QFETCH(bool, windows);
    QFETCH(QString, path);
    const PathParts p = splitPath(path, windows ? PathStyle::Windows : PathStyle::Posix);
    QTEST(p.dir, "dir");
    QTEST(p.name, "name");
    QTEST(p.ext, "ext");
    // dir, name and ext must rebuild the exact path, so splitting neither drops nor adds text.
    // extractExt must also agree with splitPath.
    QCOMPARE(p.dir + p.name + p.ext, path);
    QTEST(extractExt(path, windows ? PathStyle::Windows : PathStyle::Posix), "ext");
}

void TestRenameList::startState()
{
    RenameList list;
    // The start state is the header plus one empty data row, and markerLoaded stays false until a
    // fill.
    QCOMPARE(list.RowCount(), 2);
    for (int c = 0; c < ColCount; ++c)
        QCOMPARE(list.Cells(c, 1), QString());
    QCOMPARE(list.Cells(ColNumber, 0), QStringLiteral("序号"));
    QCOMPARE(list.Cells(ColResult, 0), QStringLiteral("处理结果"));
    QVERIFY(!list.markerLoaded());
}

void TestRenameList::fillRoundTripAndShrink()
{
    RenameList list;
    list.fillGrid({"/a/1.jpg", "/a/2.jpg", "/b/3.jpg", "/b/4", "/c.d/5.x.y"});
    list.setCell(ColNewName, 2, "typed");
    list.setCell(ColResult, 1, "成功");
    const QStringList paths = {"/p/one.jpg", "/p/q/two.tif", "three"};
    // The second fill replaces the five rows with three and drops the typed new name and the
    // result from before.
    list.fillGrid(paths);
    QVERIFY(list.markerLoaded());
    QCOMPARE(list.RowCount(), 4);
    for (int r = 1; r <= 3; ++r) {
        QCOMPARE(list.OldPath(r), paths.at(r - 1));
        QCOMPARE(list.Cells(ColNumber, r), QString::number(r));
        QCOMPARE(list.Cells(ColNewName, r), QString());
        QCOMPARE(list.Cells(ColResult, r), QString());  // a stale outcome would mislead
    }
    // "three" has no separator, so its directory is empty.
    QCOMPARE(list.Cells(ColDir, 3), QString());
    list.setCell(ColNewName, 1, " b ");
    // NewPath joins the given directory, the new name exactly as typed with its spaces, and the
    // row's own extension.
    QCOMPARE(list.NewPath(1, "/t/"), QStringLiteral("/t/ b .jpg"));
}

void TestRenameList::emptyFill()
{
    RenameList list;
    list.fillGrid({});
    // An empty fill leaves only the header, one row fewer than the start state. The calls that
    // follow must cope with having no data rows, and clickSort refuses.
    QCOMPARE(list.RowCount(), 1);
    QCOMPARE(list.Cells(ColOldName, 0), QStringLiteral("原名称"));
    list.RenumberRows();
    list.actClearResultExecute();
    QVERIFY(!list.clickSort(ColOldName));
    list.fillGrid({"/x/b", "/x/a"});
    QCOMPARE(list.Cells(ColNumber, 1), QStringLiteral("1"));
    QVERIFY(list.clickSort(ColOldName));
    QCOMPARE(list.Cells(ColOldName, 1), QStringLiteral("a"));
}

void TestRenameList::scannedFillSplitsAlike()
{
    // The scan's compact rows split each name as fillGrid splits the path.
    ScannedFiles files;
    files.dirs = {"/d/old.photos/", "/e/"};
    // Each file holds a name and an index into dirs. Row r is filled from files[order[r - 1]].
    files.files = {{"a.b.jpg", 0}, {"README", 0}, {".profile", 1}, {"name.", 1}, {"x.JPG", 0}};
    const std::vector<quint32> order{4, 0, 1, 2, 3};
    QStringList paths;
    for (quint32 i : order)
        paths << files.path(i);
    RenameList byPaths;
    byPaths.fillGrid(paths);
    RenameList byScan;
    byScan.fillRows(RenameRows::fromScan(files, order));
    QCOMPARE(byScan.RowCount(), 6);
    for (int r = 1; r < byScan.RowCount(); ++r) {
        QCOMPARE(byScan.OldPath(r), paths.at(r - 1));
        for (int c = 0; c < ColCount; ++c)
            QCOMPARE(byScan.Cells(c, r), byPaths.Cells(c, r));
    }
    // Row 2 is files[0], a.b.jpg, whose old name splits to a.b. Row 3 is README, which has no
    // extension.
    QCOMPARE(byScan.Cells(ColOldName, 2), QStringLiteral("a.b"));
    QCOMPARE(byScan.Cells(ColExt, 3), QString());
}

void TestRenameList::outcomesPerRow()
{
    // Results and their reasons are held once per distinct pair, yet each row
    // keeps its own; a sort carries them along.
    RenameList list;
    list.fillGrid({"/p/c", "/p/a", "/p/b"});
    // The quiet setters give rows c, a and b a result, and the two failures a tooltip each.
    list.setCellQuiet(ColResult, 1, QStringLiteral("失败"));
    list.setResultTipQuiet(1, QStringLiteral("权限不足"));
    list.setCellQuiet(ColResult, 2, QStringLiteral("失败"));
    list.setResultTipQuiet(2, QStringLiteral("文件已存在"));
    list.setCellQuiet(ColResult, 3, QStringLiteral("成功"));
    list.setCellQuiet(ColDir, 3, QStringLiteral("/q/"));
    // Sorting ascending by old name gives a, b, c, and each row carries its result, tooltip and
    // directory along. Model row 0 is list row 1, so index(0, ...) reads the tooltip now shown for
    // a.
    QVERIFY(list.clickSort(ColOldName));
    QCOMPARE(list.Cells(ColOldName, 1), QStringLiteral("a"));
    QCOMPARE(list.Cells(ColResult, 1), QStringLiteral("失败"));
    QCOMPARE(list.data(list.index(0, ColResult), Qt::ToolTipRole).toString(), QStringLiteral("文件已存在"));
    QCOMPARE(list.Cells(ColResult, 2), QStringLiteral("成功"));
    QCOMPARE(list.Cells(ColDir, 2), QStringLiteral("/q/"));
    // The success row never got a tooltip, so its tooltip is null.
    QVERIFY(list.data(list.index(1, ColResult), Qt::ToolTipRole).isNull());
    QCOMPARE(list.data(list.index(2, ColResult), Qt::ToolTipRole).toString(), QStringLiteral("权限不足"));
    QCOMPARE(list.Cells(ColDir, 3), QStringLiteral("/p/"));
    // Clearing results also clears every tooltip.
    list.actClearResultExecute();
    QCOMPARE(list.Cells(ColResult, 3), QString());
    QVERIFY(list.data(list.index(2, ColResult), Qt::ToolTipRole).isNull());
}

// Each case fills the list, sets cells, clicks headers, and checks the old
// names top to bottom (and that the numbers count 1, 2, 3 again).
void TestRenameList::sort_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("newNames");  // per row, may be shorter
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QStringList>("expected");

    QStringList twelve, twelveReversed;
    for (int i = 1; i <= 12; ++i) {
        twelve << QStringLiteral("/p/f%1").arg(i);
        twelveReversed.prepend(QStringLiteral("f%1").arg(i));
    }
    // Row 10 above row 9: compared as numbers, not as texts.
    QTest::newRow("number descending reverses 12 rows")
        << twelve << QStringList() << QList<int>{ColNumber, ColNumber} << twelveReversed;
    // One click on the indicator column gives the same reversal that takes two clicks on the
    // number column.
    QTest::newRow("indicator first click reverses")
        << twelve << QStringList() << QList<int>{ColIndicator} << twelveReversed;
    // Names are compared by code, capitals before lower case, with no case folding.
    QTest::newRow("upper case before lower case")
        << QStringList{"/p/a", "/p/B", "/p/b", "/p/A"} << QStringList() << QList<int>{ColOldName}
        << QStringList{"A", "B", "a", "b"};
    // Latin z comes first, then the Chinese names in GB2312 code order rather than Unicode order.
    QTest::newRow("gb2312 code order")
        << QStringList{QStringLiteral("/p/张"), QStringLiteral("/p/阿"), "/p/z", QStringLiteral("/p/波")}
        << QStringList() << QList<int>{ColOldName}
        << QStringList{"z", QStringLiteral("阿"), QStringLiteral("波"), QStringLiteral("张")};
    // GBK names that are not UTF-8 (escaped bytes): 啊 B0A1 before 张 D5C5,
    // whatever the new names say.
    const QString gbkZhang = QStringLiteral("/p/") + QChar(0xDCD5) + QChar(0xDCC5);
    const QString gbkA = QStringLiteral("/p/") + QChar(0xDCB0) + QChar(0xDCA1);
    QTest::newRow("gbk bytes order")
        << QStringList{gbkZhang, gbkA} << QStringList{"a", "b"} << QList<int>{ColOldName}
        << QStringList{gbkA.mid(3), gbkZhang.mid(3)};
    // An escaped lead byte among decoded text: the byte, not a substitute.
    QTest::newRow("escaped byte beside text")
        << QStringList{QStringLiteral("/p/照") + QChar(0xDCFE), QStringLiteral("/p/照") + QChar(0xDC81)}
        << QStringList{"a", "b"} << QList<int>{ColOldName}
        << QStringList{QStringLiteral("照") + QChar(0xDC81), QStringLiteral("照") + QChar(0xDCFE)};
    // A name that is a prefix of another sorts before it.
    QTest::newRow("prefix first")
        << QStringList{"/p/abc", "/p/ab", "/p/a"} << QStringList() << QList<int>{ColOldName}
        << QStringList{"a", "ab", "abc"};
    // Same old name: the new name decides, then the extension, then the directory.
    QTest::newRow("ties through new name")
        << QStringList{"/p/x.jpg", "/q/x.jpg"} << QStringList{"b", "a"} << QList<int>{ColOldName}
        << QStringList{"x", "x"};
    // New names are read as numbers, with the comma taken as a thousands separator: −3, 2.5, 9,
    // 10, 1000, which gives c, e, b, a, d.
    QTest::newRow("numbers with separators")
        << QStringList{"/p/a", "/p/b", "/p/c", "/p/d", "/p/e"}
        << QStringList{"10", "9", "-3", "1,000", "2.5"} << QList<int>{ColNewName}
        << QStringList{"c", "e", "b", "a", "d"};
    // The empty name counts as 0, giving −1, 0, 5, which is c, b, a.
    QTest::newRow("empty counts as zero among numbers")
        << QStringList{"/p/a", "/p/b", "/p/c"} << QStringList{"5", "", "-1"} << QList<int>{ColNewName}
        << QStringList{"c", "b", "a"};
    // In this case the empty name and 3 come first, then the date, then the texts abc and x.
    QTest::newRow("mixed kinds: numbers, dates, texts")
        << QStringList{"/p/a", "/p/b", "/p/c", "/p/d", "/p/e"}
        << QStringList{"x", "3", "1/2/2024", "abc", ""} << QList<int>{ColNewName}
        << QStringList{"e", "b", "c", "d", "a"};
    QTest::newRow("descending text")
        << QStringList{"/p/a", "/p/c", "/p/b"} << QStringList() << QList<int>{ColOldName, ColOldName}
        << QStringList{"c", "b", "a"};
}

void TestRenameList::sort()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, newNames);
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, expected);
    RenameList list;
    list.fillGrid(paths);
    // newNames may be shorter than paths; rows past its end keep an empty new name.
    for (int r = 0; r < newNames.size(); ++r)
        list.setCell(ColNewName, r + 1, newNames.at(r));
    for (int c : clicks)
        QVERIFY(list.clickSort(c));
    QStringList got;
    for (int r = 1; r < list.RowCount(); ++r) {
        got << list.Cells(ColOldName, r);
        // After every sort, the number column counts 1, 2, 3 from the top again.
        QCOMPARE(list.Cells(ColNumber, r), QString::number(r));
    }
    QCOMPARE(got, expected);
}

void TestRenameList::sortDirectionToggles()
{
    RenameList list;
    // After the first click, the new names are all empty and two old names match, so .gif sorts
    // before .jpg and /p/ before /q/.
    list.fillGrid({"/q/x.jpg", "/p/x.jpg", "/p/x.gif"});
    QVERIFY(list.clickSort(ColOldName));
    QCOMPARE(list.sortDirection(), Qt::AscendingOrder);
    // Equal old and new names: ext decides, then the directory.
    QCOMPARE(list.OldPath(1), QStringLiteral("/p/x.gif"));
    QCOMPARE(list.OldPath(2), QStringLiteral("/p/x.jpg"));
    QCOMPARE(list.OldPath(3), QStringLiteral("/q/x.jpg"));
    QVERIFY(list.clickSort(ColOldName));
    QCOMPARE(list.sortDirection(), Qt::DescendingOrder);
    QCOMPARE(list.OldPath(1), QStringLiteral("/q/x.jpg"));
    QVERIFY(list.clickSort(ColDir));  // another column starts ascending again
    QCOMPARE(list.sortColumn(), int(ColDir));
    QCOMPARE(list.sortDirection(), Qt::AscendingOrder);
    QCOMPARE(list.Cells(ColDir, 1), QStringLiteral("/p/"));
}

void TestRenameList::sortNeedsTwoRows()
{
    RenameList list;
    // The start state has only one data row, so nothing is sorted, and the sort column and
    // direction keep their initial values.
    QVERIFY(!list.clickSort(ColIndicator));  // the start state's single row
    list.fillGrid({"/p/a"});
    QVERIFY(!list.clickSort(ColOldName));
    QCOMPARE(list.sortColumn(), 0);
    QCOMPARE(list.sortDirection(), Qt::AscendingOrder);
    QCOMPARE(list.OldPath(1), QStringLiteral("/p/a"));
}

void TestRenameList::sortKeepsStateAcrossFills()
{
    RenameList list;
    list.fillGrid({"/p/a", "/p/b"});
    QVERIFY(list.clickSort(ColOldName));
    // Refilling does not reset the sort column or direction, so the next click on the same column
    // counts as a repeat.
    list.fillGrid({"/p/a", "/p/c", "/p/b"});
    QVERIFY(list.clickSort(ColOldName));  // the same column: reverses the previous direction
    QCOMPARE(list.sortDirection(), Qt::DescendingOrder);
    // Descending order of a, c, b puts c at the top.
    QCOMPARE(list.Cells(ColOldName, 1), QStringLiteral("c"));
}

void TestRenameList::clearResults()
{
    RenameList list;
    list.fillGrid({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"});
    for (int r = 1; r <= 4; ++r) {
        list.setCell(ColNewName, r, QStringLiteral("n%1").arg(r));
        list.setCell(ColResult, r, QStringLiteral("成功"));
    }
    // Only the results are cleared; the header text stays.
    list.actClearResultExecute();
    QCOMPARE(list.Cells(ColResult, 0), QStringLiteral("处理结果"));
    for (int r = 1; r <= 4; ++r) {
        QCOMPARE(list.Cells(ColResult, r), QString());
        QCOMPARE(list.Cells(ColNewName, r), QStringLiteral("n%1").arg(r));
        QCOMPARE(list.Cells(ColNumber, r), QString::number(r));
    }
}

void TestRenameList::modelTester()
{
    RenameList list;
    // From here on the tester checks the model's invariants on every change and reports failures
    // through QtTest.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.fillGrid({"/p/b.jpg", "/p/a.jpg", "/q/c"});
    // Model row 0 is data row 1. Its new name accepts an edit, while its old name refuses one and
    // stays b.
    QVERIFY(list.setData(list.index(0, ColNewName), "x", Qt::EditRole));
    QVERIFY(!list.setData(list.index(0, ColOldName), "x", Qt::EditRole));
    QCOMPARE(list.Cells(ColOldName, 1), QStringLiteral("b"));
    QVERIFY(list.flags(list.index(0, ColNewName)) & Qt::ItemIsEditable);
    QVERIFY(!(list.flags(list.index(0, ColDir)) & Qt::ItemIsEditable));
    list.clickSort(ColOldName);
    list.actClearResultExecute();
    // The final empty fill removes every data row while the tester watches.
    list.fillGrid({});
}

QTEST_GUILESS_MAIN(TestRenameList)
#include "tst_renamelist.moc"

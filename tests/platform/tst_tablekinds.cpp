// The tables users bring besides workbooks (UTF-16 text, web pages and Excel
// 2003 XML named .xls), the header row, text escapes and formulas without
// results, read by the reader and by the helper the program uses.
#include "core/errors.h"
#include "workbooks/asshown.h"
#include "workbooks/markupbook.h"
#include "workbooks/sheetcells.h"
#include "platform/workbookhost.h"
#include "workbooks/workbookreader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString kind(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/kinds/") + name;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The open sheet: the field names, then each record, cells joined by "|".
template <typename Table>
QStringList rowsOf(const Table &t)
{
    QStringList out{t.fieldNames().join(QLatin1Char('|'))};
    for (qsizetype r = 0; r < t.recordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < t.fieldNames().size(); ++f)
            cells << t.cellText(r, f);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestTableKinds : public QObject
{
    Q_OBJECT
private slots:
    void utf16Text_data();
    void utf16Text();
    void unknownEncodingIsAHint_data();
    void unknownEncodingIsAHint();
    void webPageTable();
    void textStartingWithATag();
    void webPageSpans_data();
    void webPageSpans();
    void overlappingSpans();
    void hostileSpans_data();
    void hostileSpans();
    void excel2003Xml();
    void excel2003Formats();
    void excel2003HostileStyles();
    void xlsxEscapes();
    void formulasWithoutResults_data();
    void formulasWithoutResults();
    void odsFormulaCells();
    void headerRow();
    void repeatedHeadingsNumberedInBound();
    void repeatedNumbering();
    void repeatedOldNames();
};

void TestTableKinds::utf16Text_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("little-endian, tabs, .txt") << "utf16le.txt";
    QTest::newRow("big-endian, commas, .csv") << "utf16be.csv";
}

void TestTableKinds::utf16Text()
{
    QFETCH(QString, file);
    const QStringList expected{"原名|新名", "照片一|春节", "IMG_0001|夏天_01", "照片\"三\"|a,b"};
    WorkbookReader reader;
    reader.open(kind(file));
    QCOMPARE(reader.format(), WorkbookReader::Format::Csv);
    reader.openSheet(reader.sheetNames().value(0));
    QCOMPARE(rowsOf(reader), expected);
    WorkbookHost host;
    host.open(kind(file));
    host.openSheet(host.sheetNames().value(0));
    QCOMPARE(rowsOf(host), expected);
}

void TestTableKinds::unknownEncodingIsAHint_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("UTF-16 without its mark") << "nomark16.txt";
    QTest::newRow("neither UTF-8 nor GB18030") << "noencoding.csv";
}

void TestTableKinds::unknownEncodingIsAHint()
{
    QFETCH(QString, file);
    const QString expected = UnknownTextEncoding::messageFor(kind(file));
    QVERIFY(expected.contains(QStringLiteral("文字编码")));
    WorkbookReader reader;
    try {
        reader.open(kind(file));
        QFAIL("opened");
    } catch (const UnknownTextEncoding &e) {
        QCOMPARE(e.message(), expected);
    }
    WorkbookHost host;
    try {
        host.open(kind(file));
        QFAIL("opened");
    } catch (const UnknownTextEncoding &e) {
        QCOMPARE(e.message(), expected);
    }
    QVERIFY(!host.isOpen());
    // A file that is no table at all is still an error, not a hint.
    QTemporaryDir dir;
    const QString binary = dir.filePath(QStringLiteral("图.png"));
    writeFile(binary, QByteArray("\x89PNG\r\n\x1a\n", 8));
    try {
        host.open(binary);
        QFAIL("opened");
    } catch (const UnknownTextEncoding &) {
        QFAIL("told as a hint");
    } catch (const CommandError &) {
    }
}

void TestTableKinds::webPageTable()
{
    WorkbookHost host;
    host.open(kind(QStringLiteral("web.xls")));
    QCOMPARE(host.format(), WorkbookReader::Format::Html);
    QCOMPARE(host.sheetNames(), QStringList{"web"});
    host.openSheet(QStringLiteral("web"));
    QCOMPARE(rowsOf(host), (QStringList{
                               "原名|新名|备注",
                               "照片一|春节 & 元宵|<无>",
                               "合并||第三列",
                               QStringLiteral("IMG_0001|第一行\n第二行|中文\u00A0x").replace(QChar(0xA0), u' '),
                               "嵌套|里 面|",
                           }));
}

// Cells spanning rows push later cells of those rows right; the places they
// cover read empty. As LibreOffice shows the page (<file>.csv).
void TestTableKinds::webPageSpans_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("known");
    QTest::newRow("written here") << "spans.xls" << 9 << QStringList();
    // LibreOffice puts the table's caption into its first cell; a caption is
    // the title a browser shows above the table, no cell. An empty heading is
    // named by its column, so that it can be chosen.
    QTest::newRow("Gnumeric") << "gnumeric_spans.xls" << 6
                              << QStringList{"row 1 col 1: LibreOffice \"订单 \n原名\", ours \"原名\"",
                                             "row 1 col 4: LibreOffice \"\", ours \"F4\""};
}

void TestTableKinds::webPageSpans()
{
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(QStringList, known);
    const QString path = QStringLiteral(TEST_DATA_DIR "/markup/") + file;
    const std::vector<QStringList> expected = readAsShownCsv(path + QStringLiteral(".csv"));
    QCOMPARE(expected.size(), size_t(rows));
    WorkbookHost host;
    host.open(path);
    QCOMPARE(host.format(), WorkbookReader::Format::Html);
    host.openSheet(QFileInfo(file).completeBaseName());
    QStringList differences = differencesFromAsShown(host, expected);
    for (const QString &k : known)
        QVERIFY2(differences.removeAll(k) == 1, qPrintable(QStringLiteral("no longer differs: ") + k));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

// A cell spanning into a column a cell above already covers overlaps it, as
// a browser lays it out; LibreOffice moves it right until the whole span is
// free. Tables that say this are broken; we keep the page's own layout.
void TestTableKinds::overlappingSpans()
{
    SheetCells cells;
    readHtmlTable(u"<table><tr><td>a<td rowspan=3>b<td>c"
                  u"<tr><td colspan=3 rowspan=2>d<td>e"
                  u"<tr><td>f<td>g"
                  u"<tr><td>h<td>i</table>", cells);
    cells.finish();
    const QStringList rows[] = {{"a", "b", "c", ""}, {"d", "", "", "e"}, {"", "", "", "f"}, {"h", "i", "", ""}};
    for (int r = 0; r < 4; ++r) {
        QStringList got;
        for (int c = 0; c < 4; ++c)
            got << cells.text(r, c);
        QCOMPARE(got, rows[r]);
    }
    QCOMPARE(cells.text(2, 4), QStringLiteral("g"));
}

// Spans a page cannot mean: rowspan is cut at 65,534 rows and colspan at
// 1,000 columns as browsers cut them, and at the sheet's 16,384 columns. The
// helper reads such pages under a processor-time limit that laying the rows
// out column by column would not meet.
void TestTableKinds::hostileSpans_data()
{
    QTest::addColumn<QString>("rowspan");
    QTest::addColumn<QString>("colspan");
    QTest::newRow("browser's largest") << "65534" << "1";
    QTest::newRow("a million rows, a million columns") << "1000000" << "1000000";
}

void TestTableKinds::hostileSpans()
{
    QFETCH(QString, rowspan);
    QFETCH(QString, colspan);
    // The first row covers all columns but the last one down the whole
    // table; every row after it has one cell, pushed to the last column.
    QString page = QStringLiteral("<table><tr>");
    const int wide = colspan == QLatin1String("1") ? 16383 : 16;
    for (int c = 0; c < wide; ++c)
        page += QStringLiteral("<td rowspan=\"%1\" colspan=%2>h%3</td>").arg(rowspan, colspan).arg(c);
    if (wide == 16)  // 16 cells of 1,000 columns; 383 more of one column
        for (int c = 0; c < 383; ++c)
            page += QStringLiteral("<td rowspan=\"%1\">k%2</td>").arg(rowspan).arg(c);
    page += QStringLiteral("<td>last</td></tr>\n");
    page += QStringLiteral("<tr><td>x</td></tr>\n").repeated(65534);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("宽.xls"));
    writeFile(file, page.toUtf8());
    WorkbookHost::Limits limits;
    limits.cpuSeconds = 5;
    WorkbookHost host(limits);
    host.open(file);
    host.openSheet(QStringLiteral("宽"));
    QCOMPARE(host.fieldNames().size(), 16384);
    QCOMPARE(host.fieldNames().last(), QStringLiteral("last"));
    QCOMPARE(host.recordCount(), 65534);
    // covered for 65,533 rows below the first, free in the last
    QCOMPARE(host.cellText(0, 16383), QStringLiteral("x"));
    QCOMPARE(host.cellText(65532, 16383), QStringLiteral("x"));
    QCOMPARE(host.cellText(65532, 0), QString());
    QCOMPARE(host.cellText(65533, 0), QStringLiteral("x"));
    QCOMPARE(host.cellText(65533, 16383), QString());
}

// A .csv whose first cell looks like markup stays a text table; the same
// bytes under a .xls name are a web page.
void TestTableKinds::textStartingWithATag()
{
    QTemporaryDir dir;
    const QByteArray bytes = "<b>原名</b>,新名\n<table>,甲\n";
    const QString csv = dir.filePath(QStringLiteral("标记.csv"));
    writeFile(csv, bytes);
    WorkbookReader reader;
    reader.open(csv);
    QCOMPARE(reader.format(), WorkbookReader::Format::Csv);
    reader.openSheet(QStringLiteral("标记"));
    QCOMPARE(rowsOf(reader), (QStringList{"<b>原名</b>|新名", "<table>|甲"}));
    const QString xls = dir.filePath(QStringLiteral("标记.xls"));
    writeFile(xls, bytes);
    reader.open(xls);
    QCOMPARE(reader.format(), WorkbookReader::Format::Html);
}

void TestTableKinds::excel2003Xml()
{
    WorkbookHost host;
    host.open(kind(QStringLiteral("sheet2003.xls")));
    QCOMPARE(host.format(), WorkbookReader::Format::Xml2003);
    QCOMPARE(host.sheetNames(), (QStringList{"订单", "第二页"}));
    host.openSheet(QStringLiteral("订单"));
    QCOMPARE(rowsOf(host), (QStringList{
                               "原名|新名|F3|数",
                               "照片一|春节||12.5",
                               "|||",
                               "IMG_0001||TRUE|2024-02-29",
                               "合并||C5|",
                           }));
    QCOMPARE(host.uncomputedCount(1), 1);
    QCOMPARE(host.uncomputedCount(0), 0);
    host.openSheet(QStringLiteral("第二页"));
    QCOMPARE(rowsOf(host), QStringList{"旧|新"});
}

// Excel 2003 XML numbers and dates under their style's format, named formats
// included, against LibreOffice's "as shown" export (named2003.xls.csv).
void TestTableKinds::excel2003Formats()
{
    const QString file = QStringLiteral(TEST_DATA_DIR "/markup/named2003.xls");
    const std::vector<QStringList> expected = readAsShownCsv(file + QStringLiteral(".csv"));
    QCOMPARE(expected.size(), size_t(34));
    WorkbookHost host;
    host.open(file);
    host.openSheet(QStringLiteral("formats"));
    QCOMPARE(host.fieldNames().value(0), QStringLiteral("General"));
    // Rows whose numbers (columns 2 to 5) we knowingly show otherwise than
    // LibreOffice's import of this format does; ours is what Excel shows on a
    // Chinese system, and what the same code shows in an .xlsx file.
    const QHash<int, const char *> known{
        {1, "General: LibreOffice rounds to whole numbers here only"},
        {2, "General Number: the same"},
        {3, "General Date: the system's yyyy/m/d h:mm, Excel's format 22"},
        {4, "Long Date: the system's long date, yyyy年m月d日"},
        {6, "Short Date: the system's short date, yyyy/m/d"},
        {9, "Short Time: LibreOffice adds a space"},
        {10, "Currency: the system's currency, ¥"},
        {29, "LibreOffice drops the space of yyyy/m/d h:mm"},
        {31, "LibreOffice drops the space of h:mm AM/PM"},
        {32, "LibreOffice drops the minus of 0;-0"},
        {33, "LibreOffice drops the space and comma of mmm d, yyyy"},
    };
    QSet<int> differing;
    QStringList unexpected;
    for (const QString &d : differencesFromAsShown(host, expected)) {
        const QStringList place = d.split(QLatin1Char(' '));  // "row", r, "col", c:
        const int row = place.value(1).toInt();
        const int col = place.value(3).chopped(1).toInt();
        if (col >= 6 && col <= 8)
            continue;  // dates: below
        if (known.contains(row))
            differing.insert(row);
        else
            unexpected << d;
    }
    for (const QString &d : unexpected)
        qWarning().noquote() << d;
    QCOMPARE(unexpected.size(), 0);
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        QVERIFY2(differing.contains(it.key()), it.value());
    // Dates and times (columns 6 to 8: 2024-03-01T15:07:18, Excel's 30 h
    // 15 min as 1900-01-01T06:15, a time alone on 1899-12-31) read as their
    // serials under the format, as the same cells of an .xlsx file. LibreOffice
    // imports them keeping the date or the time only.
    const QHash<QString, QStringList> dates{
        {"General", {"2024-03-01 15:07:18", "1900-01-01 06:15:00", "1899-12-31 15:07:18"}},
        {"Fixed", {"45352.63", "1.26", "0.63"}},
        {"Long Time", {"03:07:18 下午", "06:15:00 上午", "03:07:18 下午"}},
        {"Medium Date", {"1-3月-24", "31-12月-99", "30-12月-99"}},
        {"[h]:mm:ss", {"1088463:07:18", "30:15:00", "15:07:18"}},
        {"yyyy'年'm'月'd'日'", {"2024年3月1日", "1899年12月31日", "1899年12月30日"}},
        {"True/False", {"True", "True", "True"}},
    };
    int checked = 0;
    for (qsizetype r = 0; r < host.recordCount(); ++r) {
        const auto it = dates.constFind(host.cellText(r, 0));
        if (it == dates.constEnd())
            continue;
        QCOMPARE((QStringList{host.cellText(r, 5), host.cellText(r, 6), host.cellText(r, 7)}), *it);
        ++checked;
    }
    QCOMPARE(checked, int(dates.size()) - 1);  // General is the field names' row
    QCOMPARE((QStringList{host.fieldNames().value(5), host.fieldNames().value(6), host.fieldNames().value(7)}),
             dates.value(QStringLiteral("General")));
    // A cell without a style of its own takes its row's (Percent); a style
    // without a format takes its parent's (Fixed).
    QCOMPARE(host.cellText(host.recordCount() - 1, 0), QStringLiteral("row Percent"));
    QCOMPARE(host.cellText(host.recordCount() - 1, 1), QStringLiteral("2.50%"));
    QCOMPARE(host.cellText(host.recordCount() - 1, 2), QStringLiteral("3.50"));
    // A column's style for its cells without one (B and C are Fixed).
    host.openSheet(QStringLiteral("columns"));
    const std::vector<QStringList> columns = readAsShownCsv(file + QStringLiteral(".columns.csv"));
    QCOMPARE(columns, (std::vector<QStringList>{{"A", "B", "C", "D", "E"}, {"名", "1.50", "1.50", "1.5", "1.5"}}));
    const QStringList differences = differencesFromAsShown(host, columns);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

// Styles that name each other as parents, ids no style defines, and a
// hundred thousand cells each naming an id of its own: read in bounded time.
void TestTableKinds::excel2003HostileStyles()
{
    QByteArray xml = "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                     "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Styles>"
                     "<Style ss:ID=\"a\" ss:Parent=\"b\"/><Style ss:ID=\"b\" ss:Parent=\"a\"/>"
                     "<Style ss:ID=\"Default\" ss:Parent=\"Default\"/>"
                     "<Style ss:ID=\"p\"><NumberFormat ss:Format=\"0.00\"/></Style>";
    for (int i = 0; i < 40; ++i)  // a chain longer than any real one
        xml += "<Style ss:ID=\"c" + QByteArray::number(i + 1) + "\" ss:Parent=\"" + (i ? "c" + QByteArray::number(i) : QByteArray("p")) + "\"/>";
    xml += "</Styles><Worksheet ss:Name=\"表\"><Table><Row><Cell><Data ss:Type=\"String\">名</Data></Cell>"
           "<Cell><Data ss:Type=\"String\">值</Data></Cell></Row>"
           "<Row><Cell ss:StyleID=\"a\"><Data ss:Type=\"Number\">1.5</Data></Cell>"
           "<Cell ss:StyleID=\"c1\"><Data ss:Type=\"Number\">1.5</Data></Cell></Row>"
           "<Row><Cell ss:StyleID=\"c40\"><Data ss:Type=\"Number\">1.5</Data></Cell></Row>";
    for (int i = 0; i < 100000; ++i)
        xml += "<Row><Cell ss:StyleID=\"x" + QByteArray::number(i) + "\"><Data ss:Type=\"Number\">2</Data></Cell></Row>";
    xml += "</Table></Worksheet></Workbook>";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("样式.xls"));
    writeFile(file, xml);
    WorkbookHost::Limits limits;
    limits.cpuSeconds = 5;
    WorkbookHost host(limits);
    host.open(file);
    host.openSheet(QStringLiteral("表"));
    QCOMPARE(host.recordCount(), 100002);
    QCOMPARE(host.cellText(0, 0), QStringLiteral("1.5"));   // the cycle: General
    QCOMPARE(host.cellText(0, 1), QStringLiteral("1.50"));  // its parent's
    QCOMPARE(host.cellText(100001, 0), QStringLiteral("2"));
}

void TestTableKinds::xlsxEscapes()
{
    WorkbookHost host;
    host.open(kind(QStringLiteral("escapes.xlsx")));
    host.openSheet(QStringLiteral("表"));
    const QStringList rows = rowsOf(host);
    QCOMPARE(rows.value(1), QStringLiteral("甲\r乙|_x000D_lit"));
    QCOMPARE(rows.value(2), QStringLiteral("丙\t丁|中"));
}

void TestTableKinds::formulasWithoutResults_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("oldField");
    QTest::addColumn<int>("newField");
    // openpyxl: one old name and two new names are formulas it did not compute
    QTest::newRow("openpyxl") << "nocache.xlsx" << "公式" << 1 << 2;
    // no result, an empty result where a number belongs; an empty text result is a result
    QTest::newRow("handmade xlsx") << "escapes.xlsx" << "表" << 0 << 2;
    // a text formula holding the number 0, and an old name the same
    QTest::newRow("xls") << "formulas_nocache.xls" << "公式" << 1 << 1;
    // odfpy: no value at all, or typed as a number with the number missing;
    // the last row is formulas only. An empty text result is a result.
    QTest::newRow("odfpy ods") << "nocache.ods" << "公式" << 2 << 3;
    // a formula repeated over two columns, on the second sheet; a date and a
    // truth value without their values
    QTest::newRow("odfpy ods, second sheet") << "nocache.ods" << "第二页" << 0 << 2;
}

void TestTableKinds::formulasWithoutResults()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(int, oldField);
    QFETCH(int, newField);
    WorkbookHost host;
    host.open(kind(file));
    host.openSheet(sheet);
    QCOMPARE(host.uncomputedCount(0), oldField);
    QCOMPARE(host.uncomputedCount(1), newField);
    // Such cells read as nothing, not as a number 0.
    for (qsizetype r = 0; r < host.recordCount(); ++r)
        QVERIFY(host.cellText(r, 1) != QLatin1String("0"));
    WorkbookReader reader;
    reader.open(kind(file));
    reader.openSheet(sheet);
    QCOMPARE(reader.uncomputedCount(0), oldField);
    QCOMPARE(reader.uncomputedCount(1), newField);
}

// As LibreOffice shows the file before it computes: formulas without results
// empty, the last row (formulas only) still a record; a repeated formula
// counts in each column it covers.
void TestTableKinds::odsFormulaCells()
{
    WorkbookHost host;
    host.open(kind(QStringLiteral("nocache.ods")));
    host.openSheet(QStringLiteral("公式"));
    QCOMPARE(rowsOf(host), (QStringList{"原名|新名", "照片一|", "|夏天", "照片三|", "照片四|3", "照片五|", "|"}));
    host.openSheet(QStringLiteral("第二页"));
    QCOMPARE(rowsOf(host), (QStringList{"旧|新|注", "甲||", "乙||"}));
    QCOMPARE(host.uncomputedCount(2), 2);
    // A LibreOffice file's formulas all carry results, "" and errors too.
    host.open(QStringLiteral(TEST_DATA_DIR "/cells/lo.ods"));
    for (const QString &sheet : host.sheetNames()) {
        host.openSheet(sheet);
        QVERIFY(host.fieldNames().size() > 1);
        for (int f = 0; f < host.fieldNames().size(); ++f)
            QCOMPARE(host.uncomputedCount(f), 0);
    }
}

void TestTableKinds::headerRow()
{
    WorkbookHost host;
    host.open(kind(QStringLiteral("titled.xlsx")));
    host.openSheet(QStringLiteral("订单"));
    QCOMPARE(host.fieldNames(), (QStringList{"2024 年订单导出", "F2"}));
    QCOMPARE(host.recordCount(), 4);
    for (int row : {2, 3}) {  // row 2 is empty: the names are the next row's
        host.openSheet(QStringLiteral("订单"), row);
        QCOMPARE(rowsOf(host), (QStringList{"原名|新名", "照片一|春节", "IMG_0001|夏天"}));
    }
    host.openSheet(QStringLiteral("订单"), 4);
    QCOMPARE(rowsOf(host), (QStringList{"照片一|春节", "IMG_0001|夏天"}));
    host.openSheet(QStringLiteral("订单"), 9);
    QCOMPARE(host.fieldNames(), QStringList());
    QCOMPARE(host.recordCount(), 0);
}

// One heading over all 16,384 columns, in a workbook and in a .csv: read in
// the helper under its processor-time limit, which quadratic numbering passed.
void TestTableKinds::repeatedHeadingsNumberedInBound()
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("名称.csv"));
    writeFile(csv, QByteArray("名称,").repeated(16383) + "名称\na,b\n");
    for (const QString &file : {kind(QStringLiteral("repeatedheads.xlsx")), csv}) {
        WorkbookHost::Limits limits;
        limits.cpuSeconds = 5;
        WorkbookHost host(limits);
        host.open(file);
        host.openSheet(QStringLiteral("名称"));
        const QStringList fields = host.fieldNames();
        QCOMPARE(fields.size(), 16384);
        QCOMPARE(fields.first(), QStringLiteral("名称"));
        QCOMPARE(fields.at(1), QStringLiteral("名称 (2)"));
        QCOMPARE(fields.last(), QStringLiteral("名称 (16384)"));
        QCOMPARE(host.recordCount(), 1);
        QCOMPARE(host.cellText(0, 0), QStringLiteral("a"));
    }
}

void TestTableKinds::repeatedNumbering()
{
    // A given name is never taken by a count; every name stays unique.
    QStringList fields{"名称", "名称", "名称 (2)", "名称", "甲", "甲"};
    WorkbookReader::numberRepeatedNames(fields);
    QCOMPARE(fields, (QStringList{"名称", "名称 (3)", "名称 (2)", "名称 (4)", "甲", "甲 (2)"}));
}

void TestTableKinds::repeatedOldNames()
{
    WorkbookHost host;
    host.open(kind(QStringLiteral("nocache.xlsx")));
    host.openSheet(QStringLiteral("公式"));
    // 照片四 twice and 照片五 three times; the formula cells read empty and do not count
    QCOMPARE(host.repeatedCount(0), 2);
    QCOMPARE(host.repeatedCount(1), 0);
    QCOMPARE(host.findRecord(QStringLiteral("原名"), QStringLiteral("照片五")), qsizetype(5));
}

QTEST_GUILESS_MAIN(TestTableKinds)
#include "tst_tablekinds.moc"

// Cells that real workbooks showed wrongly, and formats that were refused or
// called damaged: each small file in tests/data/asshown reads as LibreOffice
// shows it (its "as shown" CSV beside the file, made by make_asshown.py).
#include "core/errors.h"
#include "workbooks/asshown.h"
#include "platform/workbookhost.h"
#include "workbooks/workbookreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestWorkbookFaults : public QObject
{
    Q_OBJECT
private slots:
    void asShown_data();
    void asShown();
    void excel2003ColumnRuns();
    void odsErrorBesideANumber();
    void excel4SheetNameThroughTheHelper_data();
    void excel4SheetNameThroughTheHelper();
    void tabSeparatedByName_data();
    void tabSeparatedByName();
    void unsupportedFormatsNamed_data();
    void unsupportedFormatsNamed();
};

namespace {

const QString kDir = QStringLiteral(TEST_DATA_DIR "/asshown/");

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestWorkbookFaults::asShown_data()
{
    QTest::addColumn<QString>("file");
    // text under General and missing text sections
    QTest::newRow("text sections") << "textsections.ods";
    // error results, dates before 1900, decimal commas
    QTest::newRow("ODS errors") << "odsfaults.ods";
    QTest::newRow("flat ODS") << "odsfaults.fods";
    // comments beside values, control characters as references
    QTest::newRow("Excel 2003 XML notes") << "notes2003.xls";
    QTest::newRow("tab-separated .tsv") << "tabs.tsv";
}

void TestWorkbookFaults::asShown()
{
    QFETCH(QString, file);
    const std::vector<QStringList> truth = readAsShownCsv(kDir + file + QStringLiteral(".csv"));
    QVERIFY(truth.size() > 2);
    WorkbookReader reader;
    reader.open(kDir + file);
    reader.openSheet(reader.sheetNames().first());
    const QStringList differences = differencesFromAsShown(reader, truth);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

// A <Column> with ss:Index starts its run there and ss:Span adds columns to
// it; a column no run covers has no style. (LibreOffice 7.4 cannot be the
// judge here: its own importer ignores column styles, and its XSLT filter
// gives a gap the style of the next indexed run.)
void TestWorkbookFaults::excel2003ColumnRuns()
{
    const QByteArray xml =
        "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
        " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        " <Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"/>\n"
        "  <Style ss:ID=\"s1\"><NumberFormat ss:Format=\"0.000\"/></Style>\n"
        "  <Style ss:ID=\"s2\"><NumberFormat ss:Format=\"0.00\"/></Style></Styles>\n"
        " <Worksheet ss:Name=\"列\"><Table>\n"
        // A-B s1, C-D none, E s2, F none, G-H s1, I on none
        "  <Column ss:StyleID=\"s1\" ss:Span=\"1\"/><Column ss:Index=\"5\" ss:StyleID=\"s2\"/>\n"
        "  <Column ss:Index=\"7\" ss:StyleID=\"s1\" ss:Span=\"1\"/>\n"
        "  <Row>"
        "<Cell><Data ss:Type=\"String\">A</Data></Cell><Cell><Data ss:Type=\"String\">B</Data></Cell>"
        "<Cell><Data ss:Type=\"String\">C</Data></Cell><Cell><Data ss:Type=\"String\">D</Data></Cell>"
        "<Cell><Data ss:Type=\"String\">E</Data></Cell><Cell><Data ss:Type=\"String\">F</Data></Cell>"
        "<Cell><Data ss:Type=\"String\">G</Data></Cell><Cell><Data ss:Type=\"String\">H</Data></Cell>"
        "<Cell><Data ss:Type=\"String\">I</Data></Cell></Row>\n"
        "  <Row>"
        + QByteArray("<Cell><Data ss:Type=\"Number\">1.5</Data></Cell>").repeated(9)
        + "</Row>\n </Table></Worksheet>\n</Workbook>\n";
    QTemporaryDir dir;
    WorkbookReader reader;
    reader.open(writeFile(dir, QStringLiteral("columns.xls"), xml));
    reader.openSheet(QStringLiteral("列"));
    QStringList row;
    for (int c = 0; c < reader.fieldNames().size(); ++c)
        row << reader.cellText(0, c);
    QCOMPARE(row, (QStringList{"1.500", "1.500", "1.5", "1.5", "1.50", "1.5", "1.500", "1.500", "1.5"}));
}

// Older LibreOffice wrote an error result as the number 0 marked as an error,
// its text in the paragraph: the paragraph is what the cell shows.
void TestWorkbookFaults::odsErrorBesideANumber()
{
    const QByteArray fods =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
        "<office:body><office:spreadsheet><table:table table:name=\"错\">"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>名</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>值</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" "
        "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>b</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=SQRT(-1)\" office:value-type=\"float\" office:value=\"0\" "
        "calcext:value-type=\"error\"><text:p>Err:502</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>c</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=2-2\" office:value-type=\"float\" office:value=\"0\" "
        "calcext:value-type=\"float\"><text:p>0</text:p></table:table-cell></table:table-row>"
        "</table:table></office:spreadsheet></office:body></office:document>\n";
    QTemporaryDir dir;
    WorkbookReader reader;
    reader.open(writeFile(dir, QStringLiteral("错.fods"), fods));
    reader.openSheet(QStringLiteral("错"));
    QCOMPARE(reader.cellText(0, 1), QStringLiteral("#DIV/0!"));
    QCOMPARE(reader.cellText(1, 1), QStringLiteral("Err:502"));
    QCOMPARE(reader.cellText(2, 1), QStringLiteral("0"));
}

void TestWorkbookFaults::excel4SheetNameThroughTheHelper_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("Excel 2.x") << "numberformats/biff2_western.xls";
    QTest::newRow("Excel 3.0") << "numberformats/biff3_gbk.xls";
    QTest::newRow("Excel 4.0") << "numberformats/biff4_gbk.xls";
}

// An Excel 2-4 worksheet names no sheet; LibreOffice lists it as Sheet1,
// also when the helper reads the file through a descriptor.
void TestWorkbookFaults::excel4SheetNameThroughTheHelper()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, QStringLiteral("旧表.xls"), bytesOf(QStringLiteral(TEST_DATA_DIR "/") + file));
    WorkbookHost host;
    host.open(path);
    QCOMPARE(host.sheetNames(), QStringList{QStringLiteral("Sheet1")});
    host.openSheet(QStringLiteral("Sheet1"));
    QCOMPARE(host.fieldNames().first(), QStringLiteral("code"));
}

void TestWorkbookFaults::tabSeparatedByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow(".tsv") << "名单.tsv";
    QTest::newRow(".tab") << "名单.TAB";
}

// Named as tab-separated, a file is split at tabs even when its first line
// holds more commas than tabs.
void TestWorkbookFaults::tabSeparatedByName()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, QByteArray("原名\t新名\n"
                                                         "a,b,c\t甲,乙\n"));
    WorkbookHost host;
    host.open(path);
    QCOMPARE(host.sheetNames(), QStringList{QStringLiteral("名单")});
    host.openSheet(QStringLiteral("名单"));
    QCOMPARE(host.fieldNames(), (QStringList{"原名", "新名"}));
    QCOMPARE(host.cellText(0, 0), QStringLiteral("a,b,c"));
    QCOMPARE(host.cellText(0, 1), QStringLiteral("甲,乙"));
}

void TestWorkbookFaults::unsupportedFormatsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    // first records as the formats' own descriptions give them
    QTest::newRow("Lotus WK1") << "a.wk1" << QByteArray("\x00\x00\x02\x00\x06\x04\x06\x00\x08\x00", 10) << "Lotus 1-2-3";
    QTest::newRow("Lotus WK1, other name") << "a.dat" << QByteArray("\x00\x00\x02\x00\x06\x04\x06\x00\x08\x00", 10)
                                           << "Lotus 1-2-3";
    QTest::newRow("Lotus WK3") << "a.wk3" << QByteArray("\x00\x00\x1a\x00\x00\x10\x04\x00", 8) << "Lotus 1-2-3";
    QTest::newRow("Quattro WQ1") << "a.wq1" << QByteArray("\x00\x00\x02\x00\x20\x51", 6) << "Quattro Pro";
    QTest::newRow("SYLK") << "a.slk" << QByteArray("ID;PWXL;N;E\r\nC;Y1;X1;K\"a\"\r\nE\r\n") << "SYLK";
    QTest::newRow("SYLK named .xls") << "a.xls" << QByteArray("ID;PWXL;N;E\r\nC;Y1;X1;K\"a\"\r\nE\r\n") << "SYLK";
    QTest::newRow("DIF") << "a.dif" << QByteArray("TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,1\r\n\"\"\r\n") << "DIF";
    QTest::newRow("dBASE") << "a.dbf" << QByteArray("\x03\x7c\x0c\x0d\x00\x00\x00\x00\x41\x00\x0b\x00", 12) << "dBASE";
}

// A whole file in a format no reader takes is refused with the format's
// name, never as damaged.
void TestWorkbookFaults::unsupportedFormatsNamed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, bytes);
    WorkbookReader reader;
    QString message;
    try {
        reader.open(path);
    } catch (const CommandError &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QStringLiteral("不支持的表格格式：") + format), qPrintable(message));
    QVERIFY(!message.contains(QStringLiteral("损坏")));
    QVERIFY(!reader.isOpen());
}

QTEST_GUILESS_MAIN(TestWorkbookFaults)
#include "tst_workbookfaults.moc"

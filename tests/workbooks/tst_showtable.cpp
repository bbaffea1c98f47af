// `namesmith --sheets` and `namesmith --show-table`, run as a user runs them:
// the real program, without a display. What it prints is compared with
// LibreOffice's "as shown" CSV export of the same workbook.
#include "asshown.h"
#include "xlsbknown.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Joins the test data directory with a name, which may hold a subdirectory such as
// "xlsb/cells.xlsb".
QString fixture(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/") + name;
}

// exitCode stays -1, and both outputs stay empty, when the program did not end by itself within
// the time limit; every test then fails on its exit code.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The program with no display at all: no DISPLAY, no Wayland, no platform chosen.
Run namesmith(const QStringList &args)
{
    QProcess p;
    // Starts from the whole system environment so that PATH and the rest still reach the program;
    // only the three variables below are taken out.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(NAMESMITH_EXE), args);
    Run r;
    // Waits at most 30 seconds; a timeout or a crash returns the default Run.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    // Both streams are read only after the program has ended, in one piece each.
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Writes the printed bytes to a file so that the same readAsShownCsv parser reads both our output
// and LibreOffice's export. The temporary directory goes away on return, after the file has been
// read. A failed write gives no rows.
std::vector<QStringList> parseCsv(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    f.close();
    return readAsShownCsv(path);
}

// Printed CSV read back as a table, for differencesFromAsShown().
struct PrintedTable {
    std::vector<QStringList> rows;
    QStringList fieldNames() const { return rows.empty() ? QStringList() : rows.front(); }
    qsizetype recordCount() const { return rows.empty() ? 0 : qsizetype(rows.size()) - 1; }
    QString cellText(qsizetype record, int field) const { return rows[size_t(record) + 1].value(field); }
};

// Puts each row on one line with " | " between cells, so that a failing QCOMPARE shows both tables
// as readable text.
QString joined(const std::vector<QStringList> &rows)
{
    QStringList lines;
    for (const QStringList &r : rows)
        lines << r.join(QStringLiteral(" | "));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestShowTable : public QObject
{
    Q_OBJECT
private slots:
    void sheets();
    void showTable_data();
    void showTable();
    void quoting();
    void headerRow();
    void errors_data();
    void errors();
    void help();
};

void TestShowTable::sheets()
{
    // One sheet name per line, in workbook order; the name with a comma is printed as it is, not
    // quoted as CSV.
    const Run r = namesmith({QStringLiteral("--sheets"), fixture(QStringLiteral("xlsb/cells.xlsb"))});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("单元格\n第二页\n引号, 逗号\n"));
    // Another format, the same way.
    const Run ods = namesmith({QStringLiteral("--sheets=") + fixture(QStringLiteral("table.ods"))});
    QCOMPARE(ods.exitCode, 0);
    QVERIFY(!ods.out.isEmpty());
}

void TestShowTable::showTable_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("csv");
    const QDir dir(fixture(QStringLiteral("xlsb")));
    for (const QString &csv : dir.entryList({QStringLiteral("*.xlsb.*.csv")}, QDir::Files, QDir::Name)) {
        // Splits a name such as "cells.xlsb.第二页.csv": at points at the dot after "xlsb", so
        // left(at) gives "cells.xlsb", and mid(at + 1).chopped(4) gives "第二页" once ".csv" is
        // dropped.
        const qsizetype at = csv.indexOf(QLatin1String(".xlsb.")) + 5;
        QTest::newRow(qPrintable(csv)) << QStringLiteral("xlsb/") + csv.left(at) << csv.mid(at + 1).chopped(4)
                                       << QStringLiteral("xlsb/") + csv;
    }
    // Added by hand, since its name does not match the *.xlsb.*.csv pattern above.
    QTest::newRow("markup") << "markup/named2003.xls" << "columns" << "markup/named2003.xls.columns.csv";
}

void TestShowTable::showTable()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QString, csv);
    const Run r = namesmith({QStringLiteral("--show-table"), fixture(file), QStringLiteral("--sheet"), sheet});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    const PrintedTable ours{parseCsv(r.out)};
    const std::vector<QStringList> theirs = readAsShownCsv(fixture(csv));
    // At least a header row and one record, so an empty export cannot pass.
    QVERIFY(theirs.size() > 1);
    // every row as wide as the table, as LibreOffice writes them
    for (const QStringList &row : ours.rows)
        QCOMPARE(row.size(), ours.rows.front().size());
    QStringList differences = differencesFromAsShown(ours, theirs);
    // The known differences are looked up by the file name without its directory ("xlsb/" or
    // "markup/"). Whatever takeKnown returns is reported as known differences that no longer
    // occur; only unexplained differences are left in the list.
    const QStringList gone = takeKnown(differences, knownXlsbDifferences(file.mid(file.indexOf(u'/') + 1), sheet));
    QVERIFY2(gone.isEmpty(), qPrintable(QStringLiteral("no longer differs: ") + gone.join(QLatin1Char('\n'))));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

void TestShowTable::quoting()
{
    // Commas, quotes and line breaks in cells: the same bytes LibreOffice writes.
    const QString csv = fixture(QStringLiteral("xlsb/cells.xlsb.引号, 逗号.csv"));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray theirs = f.readAll();
    // Makes sure the fixture really holds a doubled quote and a quoted comma, so the byte
    // comparison below tests quoting.
    QVERIFY(theirs.contains("\"\"") && theirs.contains("\",\""));
    // the one cell read as stored where LibreOffice changes it (see xlsbknown.h)
    QVERIFY(theirs.contains("回车\n换行"));
    // Our output keeps the stored CR LF inside that cell. With this one change the comparison is
    // byte for byte, covering quoting and line ends alike.
    theirs.replace("回车\n换行", "回车\r\n换行");
    const Run r = namesmith({QStringLiteral("--show-table=") + fixture(QStringLiteral("xlsb/cells.xlsb")),
                             QStringLiteral("--sheet=引号, 逗号")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, theirs);
}

void TestShowTable::headerRow()
{
    // Field names from the third row on: LibreOffice's rows from there.
    std::vector<QStringList> theirs = readAsShownCsv(fixture(QStringLiteral("xlsb/cells.xlsb.第二页.csv")));
    QVERIFY(theirs.size() > 3);
    // Drops LibreOffice's first two rows so that its third row becomes the header, as --header-row
    // 3 makes it for the program.
    theirs.erase(theirs.begin(), theirs.begin() + 2);
    const Run r = namesmith({QStringLiteral("--show-table"), fixture(QStringLiteral("xlsb/cells.xlsb")),
                             QStringLiteral("--header-row"), QStringLiteral("3"), QStringLiteral("--sheet"),
                             QStringLiteral("第二页")});
    QCOMPARE(r.exitCode, 0);
    // Compared as joined text, so a failure prints both tables whole.
    QCOMPARE(joined(parseCsv(r.out)), joined(theirs));
}

void TestShowTable::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString cells = fixture(QStringLiteral("xlsb/cells.xlsb"));
    QTest::newRow("no such sheet") << QStringList{"--show-table", cells, "--sheet", "没有的页"}
                                   << "无法打开表页“没有的页”：工作簿“" + cells + "”中没有这个表页。";
    QTest::newRow("damaged sheet") << QStringList{"--show-table", fixture(QStringLiteral("xlsb/cut_record.xlsb")),
                                                  "--sheet", "表"}
                                   << "文件已损坏";
    QTest::newRow("damaged archive") << QStringList{"--sheets", fixture(QStringLiteral("xlsb/truncated.xlsb"))}
                                     << "文件已损坏";
    QTest::newRow("missing file") << QStringList{"--sheets", fixture(QStringLiteral("xlsb/没有.xlsb"))}
                                  << "文件不存在";
    QTest::newRow("no sheet named") << QStringList{"--show-table", cells} << "--show-table 需要 --sheet";
    // 0 is outside the allowed range of 1 to 1048576.
    QTest::newRow("bad header row") << QStringList{"--show-table", cells, "--sheet", "第二页", "--header-row", "0"}
                                    << "不是 1 到 1048576 之间的整数";
    // --sheets takes one workbook; a second path is refused.
    QTest::newRow("paths too") << QStringList{"--sheets", cells, cells} << "不接受其他路径";
}

void TestShowTable::errors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = namesmith(args);
    // Every usage or file error exits with code 2 and prints nothing to standard output; the
    // message only has to appear somewhere in standard error.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.out.isEmpty(), r.out.constData());
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
}

void TestShowTable::help()
{
    const Run r = namesmith({QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    const QString text = QString::fromUtf8(r.out);
    // The usage lines and their English descriptions must both appear in the help text.
    for (const char *s : {"--sheets 工作簿", "--show-table 工作簿 --sheet 表页 [--header-row 行号]",
                          "print the workbook's sheet names", "print the sheet as shown, as CSV"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
}

QTEST_GUILESS_MAIN(TestShowTable)
#include "tst_showtable.moc"

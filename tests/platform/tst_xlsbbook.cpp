// Excel Binary Workbooks read as LibreOffice shows them. The files are built by
// tests/data/xlsb/make_xlsb.py from the format's published description, and
// the truth is LibreOffice's "as shown" CSV export of each sheet beside them.
#include "workbooks/asshown.h"
#include "workbooks/xlsbknown.h"

#include "core/errors.h"
#include "platform/workbookhost.h"
#include "workbooks/workbookreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/xlsb/") + name;
}

// The message the window would show for the file; empty when it reads whole.
QString failureOf(const QString &path)
{
    try {
        WorkbookHost host;
        host.open(path);
        for (const QString &sheet : host.sheetNames()) {
            host.openSheet(sheet);
            for (int f = 0; f < host.fieldNames().size(); ++f)
                host.prepareField(f);
        }
    } catch (const CommandError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestXlsbBook : public QObject
{
    Q_OBJECT
private slots:
    void asShown_data();
    void asShown();
    void sheetNames();
    void contentNotName();
    void formulasAlwaysComputed();
    void damaged_data();
    void damaged();
};

void TestXlsbBook::asShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    // Every sheet LibreOffice exported, so that a new fixture is checked too.
    const QDir dir(fixture(QString()));
    for (const QString &csv : dir.entryList({QStringLiteral("*.xlsb.*.csv")}, QDir::Files, QDir::Name)) {
        const qsizetype at = csv.indexOf(QLatin1String(".xlsb.")) + 5;
        const QString file = csv.left(at);
        const QString sheet = csv.mid(at + 1).chopped(4);
        QTest::newRow(qPrintable(file + QLatin1Char('/') + sheet)) << file << sheet;
    }
}

void TestXlsbBook::asShown()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    const std::vector<QStringList> expected =
        readAsShownCsv(fixture(file + QLatin1Char('.') + sheet + QStringLiteral(".csv")));
    QVERIFY(expected.size() > 1);
    // Through the helper, as the window reads it ...
    WorkbookHost host;
    host.open(fixture(file));
    QCOMPARE(host.format(), WorkbookReader::Format::Xlsb);
    host.openSheet(sheet);
    const QStringList known = knownXlsbDifferences(file, sheet);
    QStringList differences = differencesFromAsShown(host, expected);
    QStringList gone = takeKnown(differences, known);
    QVERIFY2(gone.isEmpty(), qPrintable(QStringLiteral("no longer differs: ") + gone.join(QLatin1Char('\n'))));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    // ... and by the reader itself.
    WorkbookReader reader;
    reader.open(fixture(file));
    reader.openSheet(sheet);
    differences = differencesFromAsShown(reader, expected);
    gone = takeKnown(differences, known);
    QVERIFY2(gone.isEmpty(), qPrintable(QStringLiteral("no longer differs: ") + gone.join(QLatin1Char('\n'))));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

void TestXlsbBook::sheetNames()
{
    WorkbookHost host;
    host.open(fixture(QStringLiteral("cells.xlsb")));
    // in the workbook's order, as make_xlsb.py wrote them
    QCOMPARE(host.sheetNames(), (QStringList{QStringLiteral("单元格"), QStringLiteral("第二页"),
                                             QStringLiteral("引号, 逗号")}));
}

void TestXlsbBook::contentNotName()
{
    // A binary workbook under the name of an XML one reads all the same.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString renamed = dir.filePath(QStringLiteral("表.xlsx"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("cells.xlsb")), renamed));
    WorkbookHost host;
    host.open(renamed);
    QCOMPARE(host.format(), WorkbookReader::Format::Xlsb);
    host.openSheet(QStringLiteral("第二页"));
    const std::vector<QStringList> expected = readAsShownCsv(fixture(QStringLiteral("cells.xlsb.第二页.csv")));
    const QStringList differences = differencesFromAsShown(host, expected);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

void TestXlsbBook::formulasAlwaysComputed()
{
    // The format stores a result with every formula: none counts as uncomputed.
    WorkbookHost host;
    host.open(fixture(QStringLiteral("cells.xlsb")));
    host.openSheet(QStringLiteral("单元格"));
    qsizetype formulas = 0;
    for (qsizetype r = 0; r < host.recordCount(); ++r)
        formulas += host.cellText(r, 0).startsWith(QStringLiteral("公式"));
    QVERIFY(formulas >= 4);
    QCOMPARE(host.uncomputedCount(1), 0);
}

void TestXlsbBook::damaged_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("archive cut short") << "truncated.xlsb";
    QTest::newRow("sheet ends inside a record") << "cut_record.xlsb";
    QTest::newRow("record claims 256 MB") << "huge_record.xlsb";
    QTest::newRow("text longer than its record") << "string_overrun.xlsb";
    QTest::newRow("size that never ends") << "bad_size.xlsb";
}

void TestXlsbBook::damaged()
{
    QFETCH(QString, file);
    QElapsedTimer clock;
    clock.start();
    const QString failure = failureOf(fixture(file));
    // Damaged, said so, and found out at once, without memory for what the
    // file only claims.
    QVERIFY2(failure.contains(QStringLiteral("文件已损坏")), qPrintable(failure));
    QVERIFY2(!failure.contains(QStringLiteral("内存")), qPrintable(failure));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestXlsbBook)
#include "tst_xlsbbook.moc"

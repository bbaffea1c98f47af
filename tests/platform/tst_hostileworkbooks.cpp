// Damaged and malicious workbooks (tests/data/hostile, make_hostile.py), read
// the way the program reads them: through the helper process. Each ends in an
// error that names the file, or in what can be read; none may run into the
// helper's limits, and none may take the program with it.
#include "core/errors.h"
#include "platform/workbooks/workbookhost.h"

#include <QDir>
#include <QTest>

namespace {

QString hostile(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/hostile/") + name;
}

// The outcome of reading a file as the dialog and the fill would: every
// sheet, the first fields of each. "" when everything read.
QString readThrough(WorkbookHost &host, const QString &path, QString *seen)
{
    try {
        host.open(path);
        for (const QString &sheet : host.sheetNames().mid(0, 3)) {
            host.openSheet(sheet);
            for (int f = 0; f < std::min<int>(4, int(host.fieldNames().size())); ++f) {
                host.prepareField(f);
                for (qsizetype r = 0; r < std::min<qsizetype>(host.recordCount(), 5); ++r)
                    *seen += host.cellText(r, f) + QLatin1Char('|');
            }
        }
    } catch (const CommandError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestHostileWorkbooks : public QObject
{
    Q_OBJECT
private slots:
    void endsInMessageOrCells_data();
    void endsInMessageOrCells();
};

void TestHostileWorkbooks::endsInMessageOrCells_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");  // part of the error, or of the cells read
    QTest::newRow("looping allocation table") << "loopfat.xls" << "";
    QTest::newRow("looping allocation table, 262 KB") << "loopfat-big.xls" << "";
    QTest::newRow("2^31 rows claimed") << "rows2g.xls" << "";
    QTest::newRow("cells in the last row") << "farcells.xls" << "";
    QTest::newRow("truncated xlsx") << "truncated.xlsx" << "已损坏";
    QTest::newRow("truncated ods") << "truncated.ods" << "已损坏";
    QTest::newRow("xlsx without central directory") << "nocentral.xlsx" << "已损坏";
    QTest::newRow("ods without central directory") << "nocentral.ods" << "已损坏";
    QTest::newRow("zip bomb") << "zipbomb.xlsx" << "";
    QTest::newRow("billion laughs xlsx") << "laughs.xlsx" << "";
    QTest::newRow("billion laughs ods") << "laughs.ods" << "";
    QTest::newRow("shared string out of range") << "badindex.xlsx" << "";
    QTest::newRow("cell beyond the sheet") << "farref.xlsx" << "";
    QTest::newRow("5,000 sheets") << "sheets5000.xlsx" << "";
    QTest::newRow("booleans over 16,384 columns") << "repeated.ods" << "";
    QTest::newRow("200,000 runs of 1,000 spaces") << "spaces.ods" << "";
}

void TestHostileWorkbooks::endsInMessageOrCells()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const QString path = hostile(file);
    QVERIFY(QFileInfo::exists(path));
    // Under the program's own limits (the bench shows how far below them).
    WorkbookHost host;
    QString cells;
    const QString message = readThrough(host, path, &cells);
    qDebug().noquote() << file << (message.isEmpty() ? QStringLiteral("read: ") + cells.left(80) : message);
    if (!message.isEmpty()) {
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("秒")), qPrintable(message));  // no limit hit
    }
    QVERIFY2((message + cells).contains(expected), qPrintable(message + cells));
    // The next workbook reads as ever.
    host.open(QStringLiteral(TEST_DATA_DIR "/table.xlsx"));
    QCOMPARE(host.sheetNames().size(), 2);
}

QTEST_GUILESS_MAIN(TestHostileWorkbooks)
#include "tst_hostileworkbooks.moc"

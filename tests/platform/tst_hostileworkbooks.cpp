// Damaged and malicious workbooks (tests/data/hostile, make_hostile.py), read
// the way the program reads them: through the helper process. Each ends in an
// error that names the file, or in what can be read; none may run into the
// helper's limits, and none may take the program with it.
#include "core/errors.h"
#include "platform/workbookhost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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
    void headerRowAboveEmptyRows_data();
    void headerRowAboveEmptyRows();
};

void TestHostileWorkbooks::endsInMessageOrCells_data()
{
    QTest::addColumn<QString>("file");
    // The whole error ("%1" the file), or "" when the file reads.
    QTest::addColumn<QString>("message");
    // The cells read, the first few of each field and sheet; a text ending
    // in "…" is the beginning of them.
    QTest::addColumn<QString>("cells");
    const QString damaged = QStringLiteral("无法打开工作簿“%1”：文件已损坏或内容不完整。");
    const QString unzips = QStringLiteral("无法打开工作簿“%1”：文件已损坏或内容不完整（压缩内容无法解开）。");
    const QString table = QStringLiteral("IMG_0001|照片二|12345|2024-02-29|空新名|春节_01|夏天|数字名|日期名||1|3.5|12345678901|TRUE|2024-02-29 13:45:00|备注一|3||2024/2/29||%1");
    QTest::newRow("looping allocation table") << "loopfat.xls" << damaged << "";
    QTest::newRow("looping allocation table, 262 KB") << "loopfat-big.xls" << damaged << "";
    QTest::newRow("2^31 rows claimed") << "rows2g.xls" << "" << "IMG_0001|春节_01|";
    QTest::newRow("cells in the last row") << "farcells.xls" << "" << "";
    QTest::newRow("truncated xlsx") << "truncated.xlsx" << unzips << "";
    QTest::newRow("truncated ods") << "truncated.ods" << unzips << "";
    QTest::newRow("xlsx without central directory") << "nocentral.xlsx" << unzips << "";
    QTest::newRow("ods without central directory") << "nocentral.ods" << unzips << "";
    QTest::newRow("zip bomb") << "zipbomb.xlsx"
                              << "无法打开工作簿“%1”中的表页“对应表”：“xl/worksheets/sheet1.xml”解压后超过 512 MB，不予读取。"
                              << "";
    QTest::newRow("billion laughs xlsx") << "laughs.xlsx"
                                         << "无法打开工作簿“%1”中的表页“对应表”：“xl/sharedStrings.xml”中含有实体定义，不予读取。"
                                         << "";
    QTest::newRow("billion laughs ods") << "laughs.ods" << "无法打开工作簿“%1”：“content.xml”中含有实体定义，不予读取。"
                                        << "";
    // Beside the first sheet, which is table.xlsx's own.
    QTest::newRow("shared string out of range") << "badindex.xlsx" << "" << table.arg(QString());
    QTest::newRow("cell beyond the sheet") << "farref.xlsx" << "" << table.arg(QStringLiteral("|").repeated(20));
    QTest::newRow("5,000 sheets") << "sheets5000.xlsx" << "" << table.arg("IMG_0001|照片二|…");
    QTest::newRow("booleans over 16,384 columns") << "repeated.ods"
                                                  << "无法打开工作簿“%1”：工作簿中的单元格超过 3000000 个。" << "";
    QTest::newRow("200,000 runs of 1,000 spaces") << "spaces.ods" << "" << "a    …";
}

void TestHostileWorkbooks::endsInMessageOrCells()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(QString, cells);
    const QString path = hostile(file);
    QVERIFY(QFileInfo::exists(path));
    // Under the program's own limits (the bench shows how far below them).
    WorkbookHost host;
    QString seen;
    const QString error = readThrough(host, path, &seen);
    qDebug().noquote() << file << (error.isEmpty() ? QStringLiteral("read: ") + seen.left(80) : error);
    if (!error.isEmpty())
        QVERIFY2(!error.contains(QStringLiteral("秒")), qPrintable(error));  // no limit hit
    QCOMPARE(error, message.isEmpty() ? QString() : message.arg(path));
    if (cells.endsWith(QChar(u'…')))
        QVERIFY2(seen.startsWith(cells.chopped(1)), qPrintable(seen.left(200)));
    else
        QCOMPARE(seen, cells);
    // The next workbook reads as ever.
    host.open(QStringLiteral(TEST_DATA_DIR "/table.xlsx"));
    QCOMPARE(host.sheetNames().size(), 2);
}

// A header row asked for above a million empty rows, under a cell in the last
// row and column: the names are that last row's, found without asking every
// empty place of the sheet (which ran into the helper's time limit).
void TestHostileWorkbooks::headerRowAboveEmptyRows_data()
{
    QTest::addColumn<QString>("file");  // "" for a .csv written here
    QTest::addColumn<QString>("sheet");
    QTest::newRow("xlsx") << hostile(QStringLiteral("farref.xlsx")) << QStringLiteral("第二页");
    QTest::newRow("csv") << QString() << QStringLiteral("远");
}

void TestHostileWorkbooks::headerRowAboveEmptyRows()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QTemporaryDir dir;
    if (file.isEmpty()) {
        file = dir.filePath(QStringLiteral("远.csv"));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("旧,新\n" + QByteArray(1048574, '\n') + QByteArray(16383, ',') + "角落\n");
        csv.close();
    }
    WorkbookHost host;
    try {
        host.open(file);
        QVERIFY2(host.sheetNames().contains(sheet), qPrintable(host.sheetNames().join(u'|')));
        host.openSheet(sheet, 2);
        const QStringList fields = host.fieldNames();
        QCOMPARE(fields.size(), 16384);
        QCOMPARE(fields.first(), QStringLiteral("F1"));
        QCOMPARE(fields.last(), QStringLiteral("角落"));
        QCOMPARE(host.recordCount(), 0);
        // The first row still reads as the header when asked for.
        host.openSheet(sheet, 1);
        QCOMPARE(host.fieldNames().mid(0, 2), (QStringList{"旧", "新"}));
    } catch (const CommandError &e) {
        QFAIL(qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestHostileWorkbooks)
#include "tst_hostileworkbooks.moc"

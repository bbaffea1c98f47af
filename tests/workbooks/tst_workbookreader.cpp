/*
 * Tests WorkbookReader on xls, xlsx and ods fixtures and on Excel 2.x to 4.0 worksheets: sheet
 * names, field names taken from the header row, finding a record by the exact shown text of a key,
 * and reading a cell's shown text. A reader is first given a file with open(path); only after
 * openSheet(name) do fieldNames, recordCount and findRecord return anything, and opening another
 * file or closing drops the sheet. Failures arrive as CommandError, whose message names the path
 * and a reason. Some fixtures are copied under misleading names to show that the format is told by
 * content, and one test goes below the reader to biff::readWorkbook to read a file cut at every
 * length.
 */
#include "core/errors.h"
#include "core/filenamebytes.h"
#include "workbooks/biffcells.h"
#include "workbooks/workbookreader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>
#include <cstdio>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/") + name;
}

// qFatal stops the whole test run, not just one row, when a fixture cannot be read.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// A short write counts as a failure, as a failed open does.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// What the three fixtures hold alike; `format` marks where the writers differ.
const char *const kFormats[] = {"xls", "xlsx", "ods"};

} // namespace

class TestWorkbookReader : public QObject
{
    Q_OBJECT
private slots:
    void sheetsAndFields_data();
    void sheetsAndFields();
    void cellText_data();
    void cellText();
    void storedResults_data();
    void storedResults();
    void excel95_data();
    void excel95();
    void excel95WithoutResults();
    void excel4Worksheet_data();
    void excel4Worksheet();
    void excel4CutShort_data();
    void excel4CutShort();
    void notFound_data();
    void notFound();
    void formatToldByContent_data();
    void formatToldByContent();
    void unreadable_data();
    void unreadable();
    void formulaWithoutResult();
    void byteFileName();
    void reopenClosesTheSheet();
    void unknownSheet();
};

// One row per format: table.xls, table.xlsx and table.ods hold the same two sheets.
void TestWorkbookReader::sheetsAndFields_data()
{
    QTest::addColumn<QString>("file");
    for (const char *f : kFormats)
        QTest::newRow(f) << QStringLiteral("table.") + QLatin1String(f);
}

void TestWorkbookReader::sheetsAndFields()
{
    QFETCH(QString, file);
    WorkbookReader reader;
    reader.open(fixture(file));
    QVERIFY(reader.isOpen());
    QCOMPARE(reader.sheetNames(), (QStringList{"对应表", "第二页"}));
    // Opening a workbook opens none of its sheets.
    QVERIFY(!reader.isSheetOpen());

    reader.openSheet(QStringLiteral("对应表"));
    // The empty third header cell gets the name F3.
    QCOMPARE(reader.fieldNames(), (QStringList{"原名", "新名", "F3", "说明"}));
    // Ten records: the rows under the header row.
    QCOMPARE(reader.recordCount(), 10);

    // The second sheet's table starts at B2: its first used row and column.
    reader.openSheet(QStringLiteral("第二页"));
    QCOMPARE(reader.fieldNames(), (QStringList{"旧", "新"}));
    QCOMPARE(reader.recordCount(), 1);
    QCOMPARE(reader.cellText(0, 0), QStringLiteral("IMG_0001"));
    // findRecord gives the index of the record whose 旧 field shows IMG_0001, and fieldText reads
    // another field of that record by its name.
    QCOMPARE(reader.fieldText(reader.findRecord(QStringLiteral("旧"), QStringLiteral("IMG_0001")),
                              QStringLiteral("新")),
             QStringLiteral("换页"));

    reader.close();
    QVERIFY(!reader.isOpen());
    QVERIFY(!reader.isSheetOpen());
    // After close, record queries answer as if no sheet had been opened.
    QCOMPARE(reader.recordCount(), 0);
}

void TestWorkbookReader::cellText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    for (const char *f : kFormats) {
        const QString file = QStringLiteral("table.") + QLatin1String(f);
        const QString fmt = QLatin1String(f);
        // Names each row "format: case", so that a failure shows which writer's file it came from.
        const auto row = [&](const char *name, const char *key, const char *field, const QString &text) {
            QTest::addRow("%s: %s", f, name) << file << QString::fromUtf8(key)
                                            << QString::fromUtf8(field) << text;
        };
        row("string", "IMG_0001", "新名", QStringLiteral("春节_01"));
        row("text of another field", "IMG_0001", "说明", QStringLiteral("备注一"));
        row("whole number", "IMG_0001", "F3", QStringLiteral("1"));
        row("fraction", "照片二", "F3", QStringLiteral("3.5"));
        row("numeric key, long number", "12345", "F3", QStringLiteral("12345678901"));
        row("date key", "2024-02-29", "新名", QStringLiteral("日期名"));
        // number format 14, the short date, as a Chinese Excel shows it
        row("date in a built-in format", "2024-02-29", "说明",
            fmt == "ods" ? QStringLiteral("2024-02-29") : QStringLiteral("2024/2/29"));
        row("date and time", "空新名", "F3", QStringLiteral("2024-02-29 13:45:00"));
        row("empty cell", "空新名", "新名", QString());
        row("first duplicate", "重复", "新名", QStringLiteral("第一"));
        row("boolean true", "2024-02-29", "F3", QStringLiteral("TRUE"));
        row("boolean false", "重复", "F3", QStringLiteral("FALSE"));
        if (fmt != "xls")  // xlwt stores formulas without a result
            row("formula result", "照片二", "说明", QStringLiteral("3"));
    }
}

void TestWorkbookReader::cellText()
{
    QFETCH(QString, file);
    QFETCH(QString, key);
    QFETCH(QString, field);
    QFETCH(QString, text);
    WorkbookReader reader;
    reader.open(fixture(file));
    reader.openSheet(QStringLiteral("对应表"));
    // Records are found by the shown text of the 原名 field; the check guards fieldText against -1.
    const qsizetype record = reader.findRecord(QStringLiteral("原名"), key);
    QVERIFY(record >= 0);
    QCOMPARE(reader.fieldText(record, field), text);
}

void TestWorkbookReader::storedResults_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // Each of the three files holds one sheet named 公式; the extra rows below follow what each
    // fixture holds.
    const char *const files[] = {"formulas.xls", "formulas_small.xls", "formulas.ods"};
    for (const char *f : files) {
        const QString file = QString::fromLatin1(f);
        const auto row = [&](const char *key, const QString &text) {
            QTest::addRow("%s: %s", f, key) << file << QString::fromUtf8(key) << text;
        };
        row("文字结果", QStringLiteral("春节_公式"));
        // findRecord matches a key that is itself a formula's stored result.
        row("IMG_0003", QStringLiteral("公式键"));  // the key is a formula's result
        row("数字结果", QStringLiteral("3"));
        row("布尔结果", QStringLiteral("TRUE"));
        row("假值结果", QStringLiteral("FALSE"));
        row("错误结果", QStringLiteral("#DIV/0!"));
        row("空结果", QString());
        row("日期结果", QStringLiteral("2024-02-29"));
        row("普通", QStringLiteral("文字"));
        if (file.endsWith(QLatin1String(".xls"))) {
            row("小数结果", QStringLiteral("3.5"));
            row("拉丁结果", QStringLiteral("photo_01"));
        } else {
            row("百分比", QStringLiteral("0.5"));
            row("货币", QStringLiteral("12.5"));
            row("时间", QStringLiteral("13:45:00"));
            row("重复列", QStringLiteral("TRUE"));
        }
    }
}

void TestWorkbookReader::storedResults()
{
    // Formula cells read as the result the file stores with them.
    QFETCH(QString, file);
    QFETCH(QString, key);
    QFETCH(QString, text);
    WorkbookReader reader;
    reader.open(fixture(file));
    QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("公式")});
    reader.openSheet(QStringLiteral("公式"));
    const qsizetype record = reader.findRecord(QStringLiteral("原名"), key);
    QVERIFY(record >= 0);
    QCOMPARE(reader.fieldText(record, QStringLiteral("新名")), text);
}

void TestWorkbookReader::excel95_data()
{
    // What LibreOffice shows for the same file but one; the texts are GBK bytes.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("text result") << "文字结果" << "AB";
    QTest::newRow("key is a result") << "IMG_0003" << "X";
    QTest::newRow("number result") << "数字结果" << "3";
    QTest::newRow("error result") << "错误结果" << "#DIV/0!";
    // a formula's true result; LibreOffice shows 1 here, as it does for
    // its own .xls, while the spreadsheet that wrote it shows TRUE
    QTest::newRow("boolean result") << "布尔结果" << "TRUE";
    QTest::newRow("empty text result") << "空结果" << "";
    // The cell has no date format, so it shows the serial number.
    QTest::newRow("date without a format") << "日期结果" << "45351";
    QTest::newRow("fraction") << "百分比" << "0.5";
    QTest::newRow("plain text") << "普通" << "文字";
}

void TestWorkbookReader::excel95()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    WorkbookReader reader;
    reader.open(fixture(QStringLiteral("formulas95.xls")));
    QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("公式")});
    reader.openSheet(QStringLiteral("公式"));
    const qsizetype record = reader.findRecord(QStringLiteral("原名"), key);
    QVERIFY(record >= 0);
    QCOMPARE(reader.fieldText(record, QStringLiteral("新名")), text);
}

// Text formulas saved with the number 0 and no text are counted, not read as 0.
void TestWorkbookReader::excel95WithoutResults()
{
    WorkbookReader reader;
    reader.open(fixture(QStringLiteral("formulas95_nocache.xls")));
    reader.openSheet(QStringLiteral("公式"));
    // For the first field, the key column, one formula has no result; for the second field, three
    // do. Such a formula's key cannot be found, its text reads as empty rather than 0, and a
    // number result is still read.
    QCOMPARE(reader.uncomputedCount(0), 1);  // the key IMG_0003
    QCOMPARE(reader.uncomputedCount(1), 3);
    QCOMPARE(reader.findRecord(QStringLiteral("原名"), QStringLiteral("IMG_0003")), -1);
    const qsizetype record = reader.findRecord(QStringLiteral("原名"), QStringLiteral("文字结果"));
    QVERIFY(record >= 0);
    QCOMPARE(reader.fieldText(record, QStringLiteral("新名")), QString());
    QCOMPARE(reader.fieldText(reader.findRecord(QStringLiteral("原名"), QStringLiteral("数字结果")),
                              QStringLiteral("新名")),
             QStringLiteral("3"));
}

void TestWorkbookReader::excel4Worksheet_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("Excel 2.x, Western") << "numberformats/biff2_western.xls" << "Café";
    QTest::newRow("Excel 3.0, GBK") << "numberformats/biff3_gbk.xls" << "甲乙";
    QTest::newRow("Excel 4.0, GBK") << "numberformats/biff4_gbk.xls" << "甲乙";
}

// A worksheet file older than Excel 5 is told by its first record, whatever
// its name, and its one sheet is named Sheet1, as LibreOffice names it.
void TestWorkbookReader::excel4Worksheet()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QTemporaryDir dir;
    // Copied under a name with an unrelated extension, so only the first record can tell the
    // format.
    const QString path = dir.filePath(QStringLiteral("旧表.dat"));
    writeFile(path, bytesOf(fixture(file)));
    WorkbookReader reader;
    reader.open(path);
    QCOMPARE(reader.format(), WorkbookReader::Format::Xls);
    QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("Sheet1")});
    reader.openSheet(QStringLiteral("Sheet1"));
    QCOMPARE(reader.fieldNames().first(), QStringLiteral("code"));
    const qsizetype record = reader.findRecord(QStringLiteral("code"), QStringLiteral("texts"));
    QVERIFY(record >= 0);
    QCOMPARE(reader.fieldText(record, QStringLiteral("v1")), text);
    // The record keyed by the text 0.00% shows its v4 value in that percent format.
    QCOMPARE(reader.fieldText(reader.findRecord(QStringLiteral("code"), QStringLiteral("0.00%")),
                              QStringLiteral("v4")),
             QStringLiteral("45.67%"));
}

void TestWorkbookReader::excel4CutShort_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("Excel 2.x") << "numberformats/biff2_western.xls";
    QTest::newRow("Excel 3.0") << "numberformats/biff3_gbk.xls";
    QTest::newRow("Excel 4.0") << "numberformats/biff4_gbk.xls";
}

// Cut anywhere, an old worksheet gives a part of its cells, each as the whole
// file shows it, or nothing: a record cut short is left out, never read past.
void TestWorkbookReader::excel4CutShort()
{
    QFETCH(QString, file);
    const QByteArray whole = bytesOf(fixture(file));
    const biff::Workbook full = biff::readWorkbook(whole);
    QCOMPARE(full.status, biff::Status::Ok);
    QCOMPARE(full.sheets.size(), size_t(1));
    const SheetCells &all = full.sheets.front().cells;
    QVERIFY(all.size() > 150);
    // A record header is 4 bytes, a 2-byte type and a 2-byte length, and byte 2 is the low byte of
    // the first record's length; a length of 6 gives bofEnd 10. Only shorter prefixes may be
    // refused.
    const qsizetype bofEnd = 4 + quint8(whole[2]);
    size_t lastCount = 0;
    // Every prefix from 0 bytes up to one byte short of the whole file.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        // a copy of its own, so that reading past the cut shows under a sanitizer
        const QByteArray cut(whole.constData(), n);
        const biff::Workbook part = biff::readWorkbook(cut);
        if (part.status != biff::Status::Ok) {
            QVERIFY2(n < bofEnd, qPrintable(QStringLiteral("refused at %1 bytes").arg(n)));
            continue;
        }
        const SheetCells &cells = part.sheets.front().cells;
        // A longer prefix never yields fewer cells than a shorter one.
        QVERIFY2(cells.size() >= lastCount, qPrintable(QStringLiteral("fewer cells at %1 bytes").arg(n)));
        lastCount = cells.size();
        const Area a = cells.area();
        for (int r = a.top; r <= a.bottom; ++r) {
            for (int c = a.left; c <= a.right; ++c) {
                // Empty cells are skipped, since a cut may leave them out; any text that is read
                // must equal the whole file's text for that cell.
                if (!cells.text(r, c).isEmpty() && cells.text(r, c) != all.text(r, c))
                    QFAIL(qPrintable(QStringLiteral("%1 bytes: (%2, %3) reads %4, whole %5")
                                         .arg(n).arg(r).arg(c).arg(cells.text(r, c), all.text(r, c))));
            }
        }
    }
    // One byte short of the whole, every cell is already read.
    QCOMPARE(lastCount, all.size());
}

void TestWorkbookReader::notFound_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    for (const char *f : kFormats) {
        const QString file = QStringLiteral("table.") + QLatin1String(f);
        // Keys match only the exact shown text: another case, a prefix, the number written another
        // way, or the header's own text all give -1, as does a field name that is not in the
        // header.
        QTest::addRow("%s: other case", f) << file << "原名" << "case";
        QTest::addRow("%s: prefix of a value", f) << file << "原名" << "长名称";
        QTest::addRow("%s: number written otherwise", f) << file << "原名" << "12345.0";
        QTest::addRow("%s: header text", f) << file << "原名" << "原名";
        QTest::addRow("%s: unknown field", f) << file << "无此字段" << "IMG_0001";
    }
}

void TestWorkbookReader::notFound()
{
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(QString, key);
    WorkbookReader reader;
    reader.open(fixture(file));
    reader.openSheet(QStringLiteral("对应表"));
    QCOMPARE(reader.findRecord(field, key), -1);
}

void TestWorkbookReader::formatToldByContent_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("misleadingName");
    QTest::addColumn<WorkbookReader::Format>("format");
    QTest::newRow("xls named .xlsx") << "table.xls" << "book.xlsx" << WorkbookReader::Format::Xls;
    QTest::newRow("xlsx named .ods") << "table.xlsx" << "book.ods" << WorkbookReader::Format::Xlsx;
    QTest::newRow("ods named .xls") << "table.ods" << "book.xls" << WorkbookReader::Format::Ods;
    // A name with no extension is told by content as well.
    QTest::newRow("no extension") << "table.xlsx" << "book" << WorkbookReader::Format::Xlsx;
}

void TestWorkbookReader::formatToldByContent()
{
    QFETCH(QString, source);
    QFETCH(QString, misleadingName);
    QFETCH(WorkbookReader::Format, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(misleadingName);
    writeFile(path, bytesOf(fixture(source)));
    WorkbookReader reader;
    reader.open(path);
    QCOMPARE(reader.format(), format);
    reader.openSheet(QStringLiteral("对应表"));
    QCOMPARE(reader.fieldText(reader.findRecord(QStringLiteral("原名"), QStringLiteral("照片二")),
                              QStringLiteral("新名")),
             QStringLiteral("夏天"));
}

void TestWorkbookReader::unreadable_data()
{
    QTest::addColumn<QString>("name");
    // "-" means the path is left absent, and "/" means a directory is made there. Empty content
    // means the fixture of that name is used, except for empty.xls, which is written as an empty
    // file.
    QTest::addColumn<QByteArray>("content");  // written to a temporary file; empty: the fixture itself
    QTest::addColumn<QString>("reason");

    const QByteArray xls = bytesOf(fixture(QStringLiteral("table.xls")));
    const QByteArray xlsx = bytesOf(fixture(QStringLiteral("table.xlsx")));
    QByteArray noise(4096, '\0');
    // A fixed seed gives the same noise on every run.
    QRandomGenerator rng(20240229);
    for (char &c : noise)
        c = char(rng.bounded(256));

    QTest::newRow("empty file") << "empty.xls" << QByteArray() << "文件是空的";
    // An Excel 4.0 workbook's globals: a BOF of type 0x0100, then EOF.
    QTest::newRow("Excel 4.0 workbook") << "bundle.xls"
                                        << QByteArray::fromHex("0904060000040001000000000a000000") << "Excel 4.0";
    QTest::newRow("random bytes") << "noise.xlsx" << noise << "不是可读的工作簿";
    QTest::newRow("text named .xlsx") << "text.xlsx" << QByteArray("这不是工作簿\n") << "不是可读的工作簿";
    QTest::newRow("truncated xls") << "half.xls" << xls.left(xls.size() / 2) << "已损坏";
    // The first 600 bytes keep the file's start but lose the workbook stream.
    QTest::newRow("xls cut after its header") << "head.xls" << xls.left(600) << "已损坏";
    QTest::newRow("truncated xlsx") << "half.xlsx" << xlsx.left(xlsx.size() / 2) << "已损坏";
    QTest::newRow("compound file without a workbook") << "protected.xlsx" << QByteArray() << "密码保护";
    QTest::newRow("xls with a password") << "protected.xls" << QByteArray() << "密码保护";
    // Sheets are read when chosen: this one fails when it is opened.
    QTest::newRow("broken sheet XML") << "badxml.xlsx" << QByteArray() << "已损坏";
    QTest::newRow("zip holding no workbook") << "archive.xlsx" << QByteArray() << "不是可读的工作簿";
    QTest::newRow("missing file") << "absent.xls" << QByteArray("-") << "文件不存在";
    QTest::newRow("directory") << "folder.xls" << QByteArray("/") << "目录";
}

void TestWorkbookReader::unreadable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path;
    if (content == "-") {
        path = dir.filePath(name);
    } else if (content == "/") {
        path = dir.filePath(name);
        QVERIFY(QDir().mkdir(path));
    } else if (content.isEmpty() && name != QLatin1String("empty.xls")) {
        path = fixture(name);
    } else {
        path = dir.filePath(name);
        writeFile(path, content);
    }

    WorkbookReader reader;
    // A workbook is already open, so each failure must also drop what was open before.
    reader.open(fixture(QStringLiteral("table.xls")));  // a workbook open before
    QString message;
    bool opened = false;
    try {
        reader.open(path);
        opened = true;
        // value(0) gives an empty name if no sheet was listed.
        reader.openSheet(reader.sheetNames().value(0));
    } catch (const CommandError &e) {
        message = e.message();
    }
    // Every message names the path it failed on, and gives the reason.
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!reader.isSheetOpen());
    // Only badxml.xlsx gets past open(); every other case throws there.
    QCOMPARE(opened, name == QLatin1String("badxml.xlsx"));
    if (!opened) {
        // A failed open leaves the reader with no workbook and no sheet names.
        QVERIFY(!reader.isOpen());
        QVERIFY(reader.sheetNames().isEmpty());
    }
}

void TestWorkbookReader::formulaWithoutResult()
{
    WorkbookReader reader;
    reader.open(fixture(QStringLiteral("noresult.xlsx")));
    reader.openSheet(QStringLiteral("对应表"));
    const qsizetype record = reader.findRecord(QStringLiteral("原名"), QStringLiteral("照片二"));
    // An xlsx formula stored without a result reads as empty, while the other fields of the same
    // record still read.
    QCOMPARE(reader.fieldText(record, QStringLiteral("说明")), QString());
    QCOMPARE(reader.fieldText(record, QStringLiteral("新名")), QStringLiteral("夏天"));
}

void TestWorkbookReader::byteFileName()
{
    // A GBK-named file: its name is not UTF-8, yet it opens by the name the
    // program holds for it.
    QTemporaryDir dir;
    const QByteArray name = QFile::encodeName(dir.path()) + "/\xB6\xD4\xD3\xA6\xB1\xED.xls";
    {
        QFile f;
        // Created through fopen with the raw bytes, since a QString name would be encoded again;
        // AutoCloseHandle closes the FILE when f leaves the block, before the reader opens it.
        QVERIFY(f.open(::fopen(name.constData(), "wb"), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        f.write(bytesOf(fixture(QStringLiteral("table.xls"))));
    }
    WorkbookReader reader;
    // decodeFileName turns the raw bytes into the QString the program holds for this name, and
    // open must get back to the same file from it.
    reader.open(decodeFileName(name));
    const qsizetype sheets = reader.sheetNames().size();
    ::unlink(name.constData());  // QTemporaryDir cannot remove a name that is not UTF-8
    // The count is taken before unlink and compared after it, because a failing QCOMPARE returns
    // at once and would leave the file behind.
    QCOMPARE(sheets, 2);
}

void TestWorkbookReader::reopenClosesTheSheet()
{
    WorkbookReader reader;
    reader.open(fixture(QStringLiteral("table.ods")));
    reader.openSheet(QStringLiteral("对应表"));
    reader.open(fixture(QStringLiteral("table.xlsx")));
    // Opening another workbook closes the sheet of the one before, even though a sheet of the same
    // name exists in the new file.
    QVERIFY(!reader.isSheetOpen());
    QVERIFY(reader.fieldNames().isEmpty());
    QCOMPARE(reader.findRecord(QStringLiteral("原名"), QStringLiteral("IMG_0001")), -1);
    // The format follows the newly opened file.
    QCOMPARE(reader.format(), WorkbookReader::Format::Xlsx);
}

void TestWorkbookReader::unknownSheet()
{
    WorkbookReader reader;
    // openSheet throws when no workbook is open.
    QVERIFY_THROWS_EXCEPTION(CommandError, reader.openSheet(QStringLiteral("对应表")));
    reader.open(fixture(QStringLiteral("table.xls")));
    reader.openSheet(QStringLiteral("对应表"));
    QVERIFY_THROWS_EXCEPTION(CommandError, reader.openSheet(QStringLiteral("Sheet9")));
    // A failed openSheet also closes the sheet that was open before.
    QVERIFY(!reader.isSheetOpen());
    QVERIFY(reader.fieldNames().isEmpty());
}

QTEST_MAIN(TestWorkbookReader)
#include "tst_workbookreader.moc"

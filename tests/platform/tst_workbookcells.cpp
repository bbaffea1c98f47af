// Every cell of every sheet of the workbooks in tests/data/cells, written by
// independent writers, against the text a spreadsheet program shows for it
// (kept in the .expected file beside each workbook).
#include "core/errors.h"
#include "core/listexport.h"
#include "core/lookup.h"
#include "core/renamelist.h"
#include "platform/workbooksave.h"
#include "workbooks/workbookreader.h"
#include "workbooks/workbookwriter.h"
#include "workbooks/ziparchive.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <zlib.h>

namespace {

// Ends in a slash, so callers append a bare file name; TEST_DATA_DIR must be defined as a string
// literal when this file is compiled, since it is joined to the literal beside it.
QString cellsDir()
{
    return QStringLiteral(TEST_DATA_DIR "/cells/");
}

// One sheet of an .expected file: its name as given after "== ", its field names, and one list of
// cell texts per record. A record may hold fewer cells than there are fields.
struct ExpectedSheet {
    QString name;
    QStringList fields;
    QList<QStringList> records;
};

// Turns "\n" and "\t" into newline and tab; any other escaped character stands for itself, so "\\"
// gives one backslash. A backslash at the very end has nothing after it and is kept as it is.
// Example: "a\tb" comes out as a, tab, b.
QString unescape(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('\\') && i + 1 < s.size()) {
            // The pre-increment consumes the escaped character, so the loop's own increment moves
            // past it.
            const QChar c = s.at(++i);
            out += c == QLatin1Char('n') ? QLatin1Char('\n') : c == QLatin1Char('t') ? QLatin1Char('\t') : c;
        } else {
            out += s.at(i);
        }
    }
    return out;
}

// "== sheet" starts a sheet; its next line holds the field names, the lines
// after it the records; cells are separated by tabs, \n \t \\ escaped,
// empty lines skipped.
QList<ExpectedSheet> readExpected(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QList<ExpectedSheet> sheets;
    // Set by each sheet header, so the first non-empty line after a header becomes that sheet's
    // field names.
    bool wantFields = false;
    // The whole file is read and split on newline; a final newline leaves one empty string at the
    // end, which the empty-line check drops.
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("== "))) {
            sheets.append({line.mid(3), {}, {}});
            wantFields = true;
            continue;
        }
        // Lines before the first "== " header belong to no sheet and are ignored.
        if (sheets.isEmpty() || line.isEmpty())
            continue;
        QStringList cells;
        for (const QString &c : line.split(QLatin1Char('\t')))
            cells << unescape(c);
        if (wantFields)
            sheets.last().fields = cells;
        else
            sheets.last().records << cells;
        // Cleared after every content line, so only one line per sheet is taken as field names.
        wantFields = false;
    }
    return sheets;
}

// Used only in failure messages, so a newline or tab inside a cell shows up as visible text there.
QString escaped(QString s)
{
    return s.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\t'), QLatin1String("\\t"));
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without it.
class TestWorkbookCells : public QObject
{
    Q_OBJECT
private slots:
    void everyCell_data();
    void everyCell();
    void lookup_data();
    void lookup();
    void duplicateFieldChosen();
    void hostileShapes_data();
    void hostileShapes();
    void roundTrip_data();
    void roundTrip();
    void inflatedSizeCapped();
};

// The row name is the workbook's file name. One .expected file can serve several workbooks when
// they hold the same cells in different formats.
void TestWorkbookCells::everyCell_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    const auto add = [](const char *file, const char *expected) {
        QTest::newRow(file) << cellsDir() + QLatin1String(file) << cellsDir() + QLatin1String(expected);
    };
    add("lo.ods", "lo.expected");
    add("lo.xlsx", "lo.expected");
    add("lo.xls", "lo.expected");
    add("empty_text.xls", "empty_text.expected");
    add("xlwt.xls", "xlwt.expected");
    add("lxw.xlsx", "lxw.expected");
    add("lxw_constmem.xlsx", "lxw.expected");
    add("shapes.xlsx", "shapes.xlsx.expected");
    add("shapes.ods", "shapes.ods.expected");
    add("utf8.csv", "utf8.csv.expected");
    add("bom_semicolon.csv", "bom_semicolon.csv.expected");
    add("gb18030_tab.csv", "gb18030_tab.csv.expected");
}

// Compares the sheet names in order, then, for each sheet, the field names, the record count and
// every cell of every record against the expected file.
void TestWorkbookCells::everyCell()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const QList<ExpectedSheet> sheets = readExpected(expected);
    QVERIFY(!sheets.isEmpty());
    WorkbookReader reader;
    reader.open(file);
    QStringList names;
    for (const ExpectedSheet &s : sheets)
        names << s.name;
    QCOMPARE(reader.sheetNames(), names);
    for (const ExpectedSheet &s : sheets) {
        reader.openSheet(s.name);
        QCOMPARE(reader.fieldNames(), s.fields);
        QCOMPARE(reader.recordCount(), s.records.size());
        for (qsizetype r = 0; r < s.records.size(); ++r) {
            for (int c = 0; c < s.fields.size(); ++c) {
                // QList::value gives an empty string past the end of a short record, so an
                // .expected line may leave off its trailing empty cells.
                const QString want = s.records.at(r).value(c);
                const QString got = reader.cellText(r, c);
                // The failure message names the sheet, the record index and the field, and shows
                // both texts escaped.
                QVERIFY2(got == want, qPrintable(QStringLiteral("%1 record %2 field %3: \"%4\", expected \"%5\"")
                                                      .arg(s.name).arg(r).arg(s.fields.at(c), escaped(got),
                                                                                escaped(want))));
            }
        }
    }
}

void TestWorkbookCells::lookup_data()
{
    // The correspondence fill as the user runs it: old names in one field,
    // new names in another; what each file's new name becomes.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("oldField");
    QTest::addColumn<QString>("newField");
    QTest::addColumn<QStringList>("oldNames");
    QTest::addColumn<QStringList>("newNames");
    // The row name comes first; the file is given relative to the cells folder, and the sheet and
    // field names are converted from UTF-8.
    const auto row = [](const char *name, const char *file, const char *sheet, const char *oldField,
                        const char *newField, const QStringList &oldNames, const QStringList &newNames) {
        QTest::newRow(name) << cellsDir() + QLatin1String(file) << QString::fromUtf8(sheet)
                            << QString::fromUtf8(oldField) << QString::fromUtf8(newField) << oldNames << newNames;
    };
    // An empty-text cell no longer makes the workbook unreadable.
    row("xls empty text cell", "empty_text.xls", "对应表", "原名", "新名", {"a", "b"}, {"新a", ""});
    // Inline strings, as libxlsxwriter's constant-memory mode writes them.
    row("xlsx inline strings", "lxw_constmem.xlsx", "对应表", "原名", "名称", {"a", "b", "0012"},
        {"新a", "", "S007"});
    // An empty shared string keeps its place: nothing after it shifts.
    row("xlsx empty shared string", "shapes.xlsx", "对应表", "原名", "新名", {"a", "b", "c", "d"},
        {"新a", "", "新c", ""});
    // Merged cells: the rows under the group cell keep their columns.
    row("ods covered cells", "shapes.ods", "合并与重复", "原名", "新名", {"a", "b", "c"}, {"新a", "新b", "新c"});
    // A formula whose result is "" gives "".
    row("ods empty formula result", "shapes.ods", "合并与重复", "原名", "新名", {"d", "e"}, {"", "#DIV/0!"});
    // Spaces, tabs, line breaks and paragraphs as they show.
    row("ods text details", "shapes.ods", "合并与重复", "原名", "说明", {"a", "b", "c", "d"},
        {"三   空格", "制表\t符", "换\n行", "第一段\n第二段"});
    // Leading zeros shown by the number format are part of the key.
    row("xls zero-padded key", "xlwt.xls", "样本表", "原名", "说明", {"0012", "-0005"}, {"3.50", "12345678901"});
    // The key "0012" has to match the text as shown; a key read as the number 12 would match no
    // file.
    row("xlsx zero-padded key", "lo.xlsx", "对应表", "原名", "名称", {"0012"}, {"四位"});
    row("ods zero-padded key", "lo.ods", "对应表", "原名", "名称", {"0012"}, {"四位"});
    // The CSV holds both "0012" and "12" as separate keys, and each must find its own row.
    row("csv keeps 0012", "utf8.csv", "utf8", "原名", "新名", {"0012", "12"}, {"零零一二", "12"});
}

// Builds one path per old name under /照片/ with a .jpg extension, fills new names from the chosen
// sheet, then reads the new-name column back. The loops run from row 1 up to RowCount(), covering
// one row per path.
void TestWorkbookCells::lookup()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QString, oldField);
    QFETCH(QString, newField);
    QFETCH(QStringList, oldNames);
    QFETCH(QStringList, newNames);
    QStringList paths;
    for (const QString &name : oldNames)
        paths << QStringLiteral("/照片/") + name + QStringLiteral(".jpg");
    RenameList list;
    list.fillGrid(paths);
    // A name found nowhere keeps this text.
    for (int r = 1; r < list.RowCount(); ++r)
        list.setCellQuiet(ColNewName, r, list.Cells(ColOldName, r));
    WorkbookReader reader;
    reader.open(file);
    reader.openSheet(sheet);
    fillFromTable(list, reader, oldField, newField);
    QStringList got;
    for (int r = 1; r < list.RowCount(); ++r)
        got << list.Cells(ColNewName, r);
    QCOMPARE(got, newNames);
}

// The same table is read from .ods, .xlsx and .xls, so all three readers must number duplicate
// field names the same way.
void TestWorkbookCells::duplicateFieldChosen()
{
    // Two columns named 名称: the second is listed as "名称 (2)" and reads its own column.
    const QString files[] = {cellsDir() + "lo.ods", cellsDir() + "lo.xlsx", cellsDir() + "lo.xls"};
    for (const QString &file : files) {
        WorkbookReader reader;
        reader.open(file);
        reader.openSheet(QStringLiteral("对应表"));
        QCOMPARE(reader.fieldNames().mid(1, 3), (QStringList{"名称", "组", "名称 (2)"}));
        RenameList list;
        list.fillGrid({QStringLiteral("/照片/a.jpg"), QStringLiteral("/照片/b.jpg")});
        // The returned 2 is the number of rows filled: both a and b must be found.
        QCOMPARE(fillFromTable(list, reader, QStringLiteral("原名"), QStringLiteral("名称 (2)")), 2);
        QCOMPARE(list.Cells(ColNewName, 1), QStringLiteral("第二a"));
        QCOMPARE(list.Cells(ColNewName, 2), QStringLiteral("第二b"));
        // Filling again from the first 名称 overwrites row 1 with a different text, which shows that
        // the two fields read different columns.
        fillFromTable(list, reader, QStringLiteral("原名"), QStringLiteral("名称"));
        QCOMPARE(list.Cells(ColNewName, 1), QStringLiteral("新a"));
    }
}

void TestWorkbookCells::hostileShapes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // When reason is non-empty, it is a piece of text the error message must contain.
    QTest::addColumn<QString>("reason");  // empty: reads, with the sheet 表 holding key 1
    QTest::addColumn<bool>("wrongCrc");   // the content's checksum in the archive is off by one
    const QByteArray ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"";
    // Builds content.xml holding a header row (键, 值) and one record (1, 一), with the rows under
    // test placed after them, so every case that reads must still find key 1.
    const auto ods = [&](const QByteArray &rows) {
        return "<?xml version=\"1.0\"?><office:document-content " + ns
               + "><office:body><office:spreadsheet><table:table table:name=\"表\">"
                 "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>键</text:p>"
                 "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>值</text:p>"
                 "</table:table-cell></table:table-row>"
                 "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>1</text:p>"
                 "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>一</text:p>"
                 "</table:table-cell></table:table-row>"
               + rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    };
    // This is 1,048,576 rows of 1,000,000 columns, about 10^12 cells, all empty. It is expected to
    // read, so empty repeats cannot be stored cell by cell.
    QTest::newRow("a million repeated empty columns and rows")
        << "repeat.ods"
        << ods("<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell "
               "table:number-columns-repeated=\"1000000\"/></table:table-row>")
        << QString() << false;
    // 2,000 space runs of 1,000,000 each ask for 2×10^9 spaces in one cell. The check below holds
    // every cell to at most 32,767 characters.
    QTest::newRow("many spaces in one cell")
        << "spaces.ods"
        << ods(QByteArray("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>")
               + QByteArray("<text:s text:c=\"1000000\"/>").repeated(2000)
               + "</text:p></table:table-cell></table:table-row>")
        << QString() << false;
    // 1,048,570 rows of 16,384 non-empty cells is about 1.7×10^10 cells; the reader must refuse
    // this with a message rather than build it.
    QTest::newRow("booleans repeated over every column of every row")
        << "booleans.ods"
        << ods("<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
               "office:value-type=\"boolean\" office:boolean-value=\"true\" "
               "table:number-columns-repeated=\"16384\"/></table:table-row>")
        << QStringLiteral("单元格超过") << false;
    // The XML parser holds everything up to the end of a token: 70 MB of
    // white space between two rows would sit in memory whole.
    QTest::newRow("70 MB without a token")
        << "blank.ods" << ods(QByteArray(70 << 20, ' ')) << QStringLiteral("不成单元格") << false;
    // Only content.xml gets the altered checksum; the mimetype entry stays correct.
    QTest::newRow("checksum not matching") << "crc.ods" << ods(QByteArray()) << QStringLiteral("“content.xml”与其校验值不符")
                                           << true;
    // Entity a is 10 characters, and entities b to j are each ten references to the one before, so
    // &j; would expand to 10^10 characters.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 10; ++i)
        laughs += QByteArray("<!ENTITY ") + char('a' + i) + " \"" + QByteArray("&").append(char('a' + i - 1)).append(';').repeated(10) + "\">";
    laughs += "]><office:document-content " + ns + "><office:body><office:spreadsheet>"
              "<table:table table:name=\"表\"><table:table-row><table:table-cell office:value-type=\"string\">"
              "<text:p>&j;</text:p></table:table-cell></table:table-row></table:table>"
              "</office:spreadsheet></office:body></office:document-content>";
    QTest::newRow("entity expansion") << "laughs.ods" << laughs << QStringLiteral("实体") << false;
}

// Each row's content.xml is packed into a zip built in memory and written to a temporary file.
// Then the test opens the file and sheet 表 and either checks that the record can be found or
// checks the error message.
void TestWorkbookCells::hostileShapes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QFETCH(bool, wrongCrc);
    // A zip of stored entries, built here so that the content can be anything.
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        QByteArray zip;
        QByteArray central;
        // Zip header fields are little-endian; le32 writes the low 16 bits first.
        const auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
        const auto le32 = [&](QByteArray &b, quint32 v) { le16(b, quint16(v)); le16(b, quint16(v >> 16)); };
        const QList<QPair<QByteArray, QByteArray>> entries = {
            {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}};
        for (const auto &[entry, body] : entries) {
            // Adding a bool adds 1 only to content.xml's checksum, and only when wrongCrc is set.
            const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())))
                                + (wrongCrc && entry == "content.xml");
            // The offset of this entry's local header, which its central-directory entry must
            // point back to.
            const quint32 at = quint32(zip.size());
            // Local header: signature, version 20, flags 0, method 0 (stored), time and date 0,
            // checksum, then compressed and uncompressed sizes, which are equal because nothing is
            // compressed, name length and no extra field.
            le32(zip, 0x04034b50); le16(zip, 20); le16(zip, 0); le16(zip, 0); le32(zip, 0);
            le32(zip, crc); le32(zip, quint32(body.size())); le32(zip, quint32(body.size()));
            le16(zip, quint16(entry.size())); le16(zip, 0);
            zip += entry + body;
            // Central-directory entry: signature, two versions, flags, method 0, time and date,
            // checksum, two sizes, name length, zero extra, comment, disk and attribute fields,
            // then the local header offset.
            le32(central, 0x02014b50); le16(central, 20); le16(central, 20); le16(central, 0);
            le16(central, 0); le32(central, 0); le32(central, crc); le32(central, quint32(body.size()));
            le32(central, quint32(body.size())); le16(central, quint16(entry.size()));
            le16(central, 0); le16(central, 0); le16(central, 0); le16(central, 0); le32(central, 0);
            le32(central, at);
            central += entry;
        }
        const quint32 dirAt = quint32(zip.size());
        zip += central;
        // End record: zero disk numbers, 2 entries on this disk and 2 in all, the directory's size
        // and offset, and no comment.
        le32(zip, 0x06054b50); le32(zip, 0); le16(zip, 2); le16(zip, 2);
        le32(zip, quint32(central.size())); le32(zip, dirAt); le16(zip, 0);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(zip) == zip.size());
    }
    WorkbookReader reader;
    QString message;
    // open and openSheet share one try, so a refusal from either one ends up in message.
    try {
        reader.open(path);
        reader.openSheet(QStringLiteral("表"));
    } catch (const CommandError &e) {
        message = e.message();
    }
    if (reason.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // findRecord looks up the value "1" in field 键, and fieldText reads field 值 of that
        // record.
        QCOMPARE(reader.fieldText(reader.findRecord(QStringLiteral("键"), QStringLiteral("1")),
                                  QStringLiteral("值")),
                 QStringLiteral("一"));
        for (qsizetype r = 0; r < reader.recordCount(); ++r)
            QVERIFY(reader.cellText(r, 0).size() <= 32767);
    } else {
        // The error must name the file path as well as the reason.
        QVERIFY2(message.contains(path) && message.contains(reason), qPrintable(message));
    }
}

void TestWorkbookCells::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("xls") << QStringLiteral("列表.xls");
    QTest::newRow("xlsx") << QStringLiteral("列表.xlsx");
}

// The old names are values a spreadsheet could take as numbers, dates, booleans or separators, or
// could trim. Exporting them and reading them back must keep every one as the same text, so that
// each row looks itself up.
void TestWorkbookCells::roundTrip()
{
    // The program's own export, used as the correspondence table of the same
    // list: every row finds itself and gets its new name back.
    QFETCH(QString, name);
    const QStringList oldNames = {"0012", "12345", "2024-02-29", "TRUE", " 前后空格 ", "样本 一", "a,b;c",
                                  "引号\"", "1.50", "IMG_0001"};
    QStringList paths;
    for (const QString &n : oldNames)
        paths << QStringLiteral("/照片/") + n + QStringLiteral(".jpg");
    RenameList list;
    list.fillGrid(paths);
    // Each new name includes its row number, so a row that matched a wrong record would show a
    // different text.
    for (int r = 1; r < list.RowCount(); ++r)
        list.setCellQuiet(ColNewName, r, QStringLiteral("新_%1_").arg(r) + list.Cells(ColOldName, r));
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Row 0 of the block holds the column headings, which are used below as the field names to
    // look up by.
    const TextBlock block = exportBlock(list);
    QString error;
    QVERIFY2(saveWorkbook(path, block, &error), qPrintable(error));

    RenameList again;
    again.fillGrid(paths);
    WorkbookReader reader;
    reader.open(path);
    QCOMPARE(reader.sheetNames(), QStringList{WorkbookWriter::sheetName()});
    reader.openSheet(WorkbookWriter::sheetName());
    // Records exclude the heading row, so there is one record per file.
    QCOMPARE(reader.recordCount(), qsizetype(oldNames.size()));
    // fillFromTable returns how many rows it filled; all ten must be found.
    QCOMPARE(fillFromTable(again, reader, block.at(0, ColOldName), block.at(0, ColNewName)),
             int(oldNames.size()));
    for (int r = 1; r < list.RowCount(); ++r)
        QCOMPARE(again.Cells(ColNewName, r), list.Cells(ColNewName, r));
}

void TestWorkbookCells::inflatedSizeCapped()
{
    // An entry inflates only up to the limit the reader asks for, whatever
    // its header claims: 4 MiB of zeros, declared as 100 bytes.
    const QByteArray plain(4 << 20, '\0');
    QByteArray deflated = qCompress(plain, 9);
    // qCompress output is 4 length bytes, 2 zlib header bytes, the stream and 4 checksum bytes:
    // skipping 6 and dropping 10 in all leaves the raw stream that zip method 8 expects.
    deflated = deflated.mid(6, deflated.size() - 10);  // the raw stream inside the zlib wrapping
    QByteArray zip;
    const auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto le32 = [&](QByteArray &b, quint32 v) { le16(b, quint16(v)); le16(b, quint16(v >> 16)); };
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(plain.constData()), uInt(plain.size())));
    // Method 8 (deflate), with the checksum of the full 4 MiB, the real compressed size, an
    // uncompressed size given as 100, and a name length of 5 for "a.xml".
    le32(zip, 0x04034b50); le16(zip, 20); le16(zip, 0); le16(zip, 8); le32(zip, 0); le32(zip, crc);
    le32(zip, quint32(deflated.size())); le32(zip, 100); le16(zip, 5); le16(zip, 0);
    zip += "a.xml" + deflated;
    const quint32 dirAt = quint32(zip.size());
    QByteArray central;
    le32(central, 0x02014b50); le16(central, 20); le16(central, 20); le16(central, 0); le16(central, 8);
    le32(central, 0); le32(central, crc); le32(central, quint32(deflated.size())); le32(central, 100);
    le16(central, 5); le16(central, 0); le16(central, 0); le16(central, 0); le16(central, 0); le32(central, 0);
    // The local header offset is 0, since the single entry starts the archive.
    le32(central, 0);
    central += "a.xml";
    zip += central;
    le32(zip, 0x06054b50); le32(zip, 0); le16(zip, 1); le16(zip, 1);
    le32(zip, quint32(central.size())); le32(zip, dirAt); le16(zip, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.zip"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(zip) == zip.size());
    f.close();

    const ZipArchive archive(QFile::encodeName(path));
    // A limit of 8 << 20 (8 MiB) exceeds the 4 MiB of content, so the whole entry must come back
    // even though its header says 100 bytes.
    QCOMPARE(archive.read("a.xml", 8 << 20), plain);
    QString reason;
    try {
        // A limit of 1 << 20 (1 MiB) is below 4 MiB, so the read must throw, and the error names
        // the entry.
        archive.read("a.xml", 1 << 20);
    } catch (const ZipArchive::Error &e) {
        reason = e.reason;
    }
    QVERIFY2(reason.contains(QLatin1String("a.xml")) && reason.contains(QStringLiteral("超过")), qPrintable(reason));
}

QTEST_MAIN(TestWorkbookCells)
#include "tst_workbookcells.moc"

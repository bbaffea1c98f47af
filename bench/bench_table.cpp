// table_lookup, table_lookup_ods, table_lookup_csv: the correspondence fill of
// 100,000 rows from a 100,000-row sheet in each format, against a plain parse
// of the same file (the archive entries inflated, the XML tokens read, or the
// text split at commas) into a std::unordered_map and each old name looked up
// in it. Ours also counts the repeated and uncomputed cells, as the command
// does for its status text. The two alternate within the run.
//
// table_lookup_xlsb: the same fill from the table as an Excel Binary Workbook
// (written by tests/data/xlsb/make_xlsb.py), against our own fill from the
// same table as .xlsx: binary records must read no slower than XML.
#include "bench.h"

#include "core/lookup.h"
#include "core/renamelist.h"
#include "platform/workbookhost.h"
#include "workbooks/ziparchive.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>
#include <xlsxwriter.h>
#include <zlib.h>

namespace {

// Both the sheet's data rows and the rename list have this many rows, so every name the sheet
// holds can be matched at most once.
const int kRows = 100000;

QString oldName(int i)
{
    // Old names are zero-padded to six digits, so 42 gives "IMG_000042 样本".
    return QStringLiteral("IMG_%1 样本").arg(i, 6, 10, QLatin1Char('0'));
}

QString newName(int i)
{
    return QStringLiteral("新名_%1").arg(i);
}

// Row i of the sheet (below the header) lists this old name.
int shuffled(int i)
{
    // 7919 shares no factor with 100,000 (2^5·5^5), so this walks every number below kRows exactly
    // once, each old name appearing in one row only: i=1 gives 7919, i=13 gives 102947 mod 100000
    // = 2947. The widened product stays below 8·10^8.
    return int((qint64(i) * 7919) % kRows);
}

QString writeXlsx()
{
    const QString path = benchTempDir("table") + QStringLiteral("/对应表.xlsx");
    // Row 0 holds the headers "原名" and "新名", which the fill later finds its two columns by.
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "对应表");
    worksheet_write_string(ws, 0, 0, "原名", nullptr);
    worksheet_write_string(ws, 0, 1, "新名", nullptr);
    for (int i = 0; i < kRows; ++i) {
        const int n = shuffled(i);
        // Data rows start at 1, below the header.
        worksheet_write_string(ws, i + 1, 0, oldName(n).toUtf8().constData(), nullptr);
        worksheet_write_string(ws, i + 1, 1, newName(n).toUtf8().constData(), nullptr);
    }
    // A failed write is only reported; the path is returned either way.
    if (workbook_close(wb) != LXW_NO_ERROR)
        std::fprintf(stderr, "table_lookup: cannot write %s\n", qPrintable(path));
    return path;
}

// A zip of stored entries, enough for an OpenDocument file.
void writeZip(const QString &path, const std::vector<std::pair<QByteArray, QByteArray>> &entries)
{
    // The entries and their local headers go into out, and the central directory collects in dir,
    // which is appended once every entry is placed.
    QByteArray out;
    QByteArray dir;
    const auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto le32 = [&](QByteArray &b, quint32 v) { le16(b, quint16(v & 0xFFFF)); le16(b, quint16(v >> 16)); };
    for (const auto &[name, body] : entries) {
        // zlib's crc32 of the whole stored body, started from 0 as the zip format expects.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        const quint32 offset = quint32(out.size());
        // Local header: signature, version 20, flags 0, method 0 (stored, no compression), and a
        // zero time and date.
        le32(out, 0x04034b50); le16(out, 20); le16(out, 0); le16(out, 0); le16(out, 0); le16(out, 0);
        // Compressed and uncompressed sizes are equal because nothing is deflated.
        le32(out, crc); le32(out, quint32(body.size())); le32(out, quint32(body.size()));
        le16(out, quint16(name.size())); le16(out, 0);
        out += name;
        out += body;
        // Central directory entry for the same file, with version made by and needed both 20.
        le32(dir, 0x02014b50); le16(dir, 20); le16(dir, 20); le16(dir, 0); le16(dir, 0); le16(dir, 0);
        le16(dir, 0); le32(dir, crc); le32(dir, quint32(body.size())); le32(dir, quint32(body.size()));
        le16(dir, quint16(name.size())); le16(dir, 0); le16(dir, 0); le16(dir, 0); le16(dir, 0);
        // External attributes 0, then the offset of this entry's local header recorded at its
        // start.
        le32(dir, 0); le32(dir, offset);
        dir += name;
    }
    // The end-of-central-directory record follows the directory and gives its size and start; the
    // entry counts are 16-bit fields.
    const quint32 dirAt = quint32(out.size());
    out += dir;
    le32(out, 0x06054b50); le16(out, 0); le16(out, 0);
    le16(out, quint16(entries.size())); le16(out, quint16(entries.size()));
    le32(out, quint32(dir.size())); le32(out, dirAt); le16(out, 0);
    QFile f(path);
    // As with the other writers, a failed or short write is only reported.
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        std::fprintf(stderr, "table_lookup_ods: cannot write %s\n", qPrintable(path));
}

QString writeOds()
{
    const QString path = benchTempDir("table") + QStringLiteral("/对应表.ods");
    // The office, table and text namespaces are declared so the reader resolves the prefixed
    // element names.
    QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
        "<office:body><office:spreadsheet><table:table table:name=\"对应表\">"
        "<table:table-column table:number-columns-repeated=\"2\"/>";
    const auto row = [&](const QString &a, const QString &b) {
        // Names go in as UTF-8 without XML escaping; the generated names contain no <, > or &.
        content += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + a.toUtf8()
                   + "</text:p></table:table-cell><table:table-cell office:value-type=\"string\"><text:p>"
                   + b.toUtf8() + "</text:p></table:table-cell></table:table-row>";
    };
    row(QStringLiteral("原名"), QStringLiteral("新名"));
    for (int i = 0; i < kRows; ++i)
        row(oldName(shuffled(i)), newName(shuffled(i)));
    content += "</table:table></office:spreadsheet></office:body></office:document-content>";
    // OpenDocument expects mimetype as the first entry, stored, so it comes first here.
    writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
    return path;
}

QString writeCsv()
{
    const QString path = benchTempDir("table") + QStringLiteral("/对应表.csv");
    // CRLF line ends, which plainCsv strips; fields are unquoted because no name contains a comma.
    QByteArray text = "原名,新名\r\n";
    for (int i = 0; i < kRows; ++i)
        text += oldName(shuffled(i)).toUtf8() + ',' + newName(shuffled(i)).toUtf8() + "\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        std::fprintf(stderr, "table_lookup_csv: cannot write %s\n", qPrintable(path));
    return path;
}

// 100,000 files, about one in eleven without a row in the sheet.
QStringList listPaths()
{
    QStringList paths;
    paths.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        paths << QStringLiteral("/home/user/照片/相册%1/").arg(i / 1000)
                     + oldName(int((qint64(i) * 31) % 110000)) + QStringLiteral(".jpg");
    return paths;
}

struct QStringHash {
    // Adapts Qt's qHash so QString can key a std::unordered_map.
    size_t operator()(const QString &s) const { return qHash(s); }
};
using Map = std::unordered_map<QString, QString, QStringHash>;

// Looks every old name of the list up in the map; the number found.
int lookUp(const RenameList &list, const Map &map)
{
    // Row 0 of the list is its header, so the data rows are 1 to RowCount()-1.
    const int n = list.RowCount() - 1;
    // The new names are stored as a fill would store them, so the baseline does that work too; the
    // vector is then dropped.
    std::vector<QString> out(static_cast<size_t>(n));
    int found = 0;
    for (int r = 1; r <= n; ++r) {
        const auto it = map.find(list.Cells(ColOldName, r));
        if (it != map.end()) {
            out[size_t(r - 1)] = it->second;
            ++found;
        }
    }
    return found;
}

Map plainXlsx(const QString &path)
{
    // The archive is opened through the program's ZipArchive, and each entry is read with a 1 GiB
    // cap.
    const ZipArchive zip(QFile::encodeName(path));
    std::vector<QString> strings;
    {
        // Shared strings are collected in file order, so a string's index in the vector is the
        // number cells refer to; the text pieces inside one si are joined.
        QXmlStreamReader xml(zip.read("xl/sharedStrings.xml", qint64(1) << 30));
        QString current;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                current.clear();
            else if (token == QXmlStreamReader::Characters)
                current += xml.text();
            else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("si"))
                strings.push_back(current);
        }
    }
    Map map;
    map.reserve(kRows);
    // The table is taken from the first worksheet.
    QXmlStreamReader xml(zip.read("xl/worksheets/sheet1.xml", qint64(1) << 30));
    QString key;
    int col = 0;
    bool inValue = false;
    QString value;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("c"))
                col = xml.attributes().value(QLatin1String("r")).startsWith(u'A') ? 0 : 1;
            // Set on every start element, so only text directly inside a v element is gathered.
            inValue = xml.name() == QLatin1String("v");
            value.clear();
        } else if (token == QXmlStreamReader::Characters && inValue) {
            value += xml.text();
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("v")) {
            inValue = false;
            // The v value is read as a shared-string index, which assumes every cell is a shared
            // string, as this writer produces.
            const QString &s = strings[size_t(value.toInt())];
            // The column A string waits in key until column B of the same row arrives. The header
            // row adds one harmless extra pair.
            if (col == 0)
                key = s;
            else
                map.emplace(key, s);
        }
    }
    return map;
}

Map plainOds(const QString &path)
{
    const ZipArchive zip(QFile::encodeName(path));
    QXmlStreamReader xml(zip.read("content.xml", qint64(1) << 30));
    Map map;
    map.reserve(kRows);
    QStringList cells;
    bool inText = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Each row starts an empty cell list, and each text:p opens a new cell.
            if (xml.name() == QLatin1String("table-row"))
                cells.clear();
            else if (xml.name() == QLatin1String("p"))
                cells << QString();
            inText = xml.name() == QLatin1String("p");
        } else if (token == QXmlStreamReader::Characters && inText) {
            // Text goes into the cell opened last.
            cells.last() += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            inText = false;
            // Only the first two cells of a row are used, and the header row is inserted as well.
            if (xml.name() == QLatin1String("table-row") && cells.size() >= 2)
                map.emplace(cells.at(0), cells.at(1));
        }
    }
    return map;
}

Map plainCsv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The whole file is decoded once, and the lines are taken as views into that text.
    const QString text = QString::fromUtf8(f.readAll());
    Map map;
    map.reserve(kRows);
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The line splits at its first comma. A trailing empty line has none and is skipped, and
        // emplace keeps the first value for a repeated key.
        const qsizetype comma = line.indexOf(u',');
        if (comma >= 0)
            map.emplace(line.left(comma).toString(), line.mid(comma + 1).toString());
    }
    return map;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // This takes the upper middle value, index 3 of the seven rounds, and gives 0 for an empty
    // vector.
    return v.empty() ? 0 : v[v.size() / 2];
}

// Ours and the baseline take turns, so that whatever the machine does
// meanwhile (caches, other work) falls on both alike; each reports its median.
void benchTable(const char *name, const QString &path, Map (*plain)(const QString &))
{
    const QStringList paths = listPaths();
    RenameList list;
    int matched = 0;
    int baseMatched = 0;
    int repeated = 0;
    const QString sheet = QStringLiteral("对应表");
    std::vector<double> ours, base;
    for (int round = 0; round < 7; ++round) {
        // The list is refilled before each side runs, so both start from the same grid with no new
        // names.
        list.fillGrid(paths);
        ours.push_back(timeMs([&] {
            WorkbookHost reader;  // the program's own way: the helper process reads the file
            reader.open(path);
            reader.openSheet(sheet);
            matched = fillFromTable(list, reader, QStringLiteral("原名"), QStringLiteral("新名"));
            // The command's status text and hint follow from these.
            repeated = reader.repeatedCount(0) + reader.uncomputedCount(0) + reader.uncomputedCount(1);
        }));
        list.fillGrid(paths);
        // The baseline's time covers parsing the file as well as the lookups.
        base.push_back(timeMs([&] { baseMatched = lookUp(list, plain(path)); }));
    }
    // Each old name appears once, so any repeated or uncomputed cell is unexpected. Mismatches are
    // only printed, and the timings are reported anyway.
    if (matched != baseMatched || repeated != 0)
        std::fprintf(stderr, "%s: %d matches against %d, %d repeated or uncomputed\n", name, matched,
                     baseMatched, repeated);
    reportBench(name, kRows, median(ours), median(base));
}

QString writeXlsb()
{
    // The CSV is the script's input table.
    const QString csv = writeCsv();
    const QString path = benchTempDir("table") + QStringLiteral("/对应表.xlsb");
    // QProcess::execute returns the exit code, or a negative value if python3 cannot be started or
    // crashes.
    const int rc = QProcess::execute(QStringLiteral("python3"),
                                     {QStringLiteral(NAMESMITH_SOURCE_DIR "/tests/data/xlsb/make_xlsb.py"),
                                      QStringLiteral("--from-csv"), csv, path, QStringLiteral("对应表")});
    if (rc != 0 || !QFile::exists(path)) {
        std::fprintf(stderr, "table_lookup_xlsb: make_xlsb.py (python3) could not write %s\n", qPrintable(path));
        // An empty path makes the registrar skip the benchmark.
        return QString();
    }
    return path;
}

// Our fill from one file and from another of the same table, taking turns.
void benchSameTable(const char *name, const QString &path, const QString &basePath)
{
    const QStringList paths = listPaths();
    RenameList list;
    const QString sheet = QStringLiteral("对应表");
    int matched[2] = {0, 0};
    int repeated[2] = {0, 0};
    std::vector<double> times[2];
    for (int round = 0; round < 7; ++round) {
        // Within each round, index 0 (the file under test) runs before index 1 (the comparison
        // file).
        for (int which = 0; which < 2; ++which) {
            list.fillGrid(paths);
            times[which].push_back(timeMs([&] {
                WorkbookHost reader;
                reader.open(which == 0 ? path : basePath);
                reader.openSheet(sheet);
                matched[which] = fillFromTable(list, reader, QStringLiteral("原名"), QStringLiteral("新名"));
                repeated[which] = reader.repeatedCount(0) + reader.uncomputedCount(0) + reader.uncomputedCount(1);
            }));
        }
    }
    // Zero matches on both sides is reported too, because equal counts alone would not show that
    // reading failed.
    if (matched[0] != matched[1] || matched[0] == 0 || repeated[0] != 0 || repeated[1] != 0)
        std::fprintf(stderr, "%s: %d matches against %d, %d and %d repeated or uncomputed\n", name, matched[0],
                     matched[1], repeated[0], repeated[1]);
    reportBench(name, kRows, median(times[0]), median(times[1]));
}

BenchRegistrar tableLookup("table_lookup", [] { benchTable("table_lookup", writeXlsx(), plainXlsx); });
BenchRegistrar tableLookupOds("table_lookup_ods", [] { benchTable("table_lookup_ods", writeOds(), plainOds); });
BenchRegistrar tableLookupCsv("table_lookup_csv", [] { benchTable("table_lookup_csv", writeCsv(), plainCsv); });
// The .xlsx comparison file is written only once the .xlsb exists.
BenchRegistrar tableLookupXlsb("table_lookup_xlsb", [] {
    const QString xlsb = writeXlsb();
    if (!xlsb.isEmpty())
        benchSameTable("table_lookup_xlsb", xlsb, writeXlsx());
});

} // namespace

// The workbook writer, read back by independent readers: FreeXL in-process and
// python3-xlrd in a child process.
#include "core/listexport.h"
#include "platform/fsnames.h"
#include "platform/workbooksave.h"
#include "workbooks/workbookwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <freexl.h>
#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Rows = QList<QStringList>;
// Lets TextBlock be a column in QTest data and a QFETCH target.
Q_DECLARE_METATYPE(TextBlock)

namespace {

// Fills every row to 7 columns and cuts longer rows, keeping the cells in row-major order; an
// empty row becomes 7 empty cells.
TextBlock blockOf(const Rows &rows)
{
    TextBlock b;
    b.rows = int(rows.size());
    b.cols = 7;
    for (const QStringList &r : rows) {
        for (int c = 0; c < 7; ++c)
            b.cells.push_back(c < r.size() ? r.at(c) : QString());
    }
    return b;
}

// Seven header texts with the first one empty, matching blockOf's seven columns.
const QStringList kHeader = {QString(), QStringLiteral("序号"), QStringLiteral("原名称"),
                             QStringLiteral("新名称"), QStringLiteral("后缀"), QStringLiteral("目录"),
                             QStringLiteral("处理结果")};

// What a cell must read back as: workbooks hold well-formed Unicode only.
QString expected(const QString &text)
{
    // A high surrogate followed by a low one is a valid pair and both are skipped. Any other
    // surrogate becomes U+FFFD, whether a lone high one, a lone low one, or a high one at the end;
    // for example D800 followed by 'x' reads back as FFFD and 'x'.
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i).isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (out.at(i).isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// A sheet as a reader saw it: texts by row and column, and every cell that was
// there but was not text, as "row,col".
struct Sheet {
    // The sheet name as the reader reports it.
    QString name;
    int rows = 0;
    int cols = 0;
    QList<QStringList> text;
    // Positions are 0-based "row,col" texts.
    QStringList notText;
    // Non-empty when the read failed; the other fields may then be partial.
    QString error;
};

Sheet readFreeXl(const QString &path)
{
    Sheet s;
    const void *h = nullptr;
    // encodeFileName gives the file-name bytes, so names that are not UTF-8 still open.
    int rc = freexl_open(encodeFileName(path).constData(), &h);
    if (rc != FREEXL_OK) {
        s.error = QStringLiteral("freexl_open %1").arg(rc);
        return s;
    }
    unsigned int sheets = 0;
    // Any sheet count other than one is an error, since the writer writes a single sheet.
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets);
    const char *name = nullptr;
    if (sheets != 1 || freexl_get_worksheet_name(h, 0, &name) != FREEXL_OK
        || freexl_select_active_worksheet(h, 0) != FREEXL_OK) {
        s.error = QStringLiteral("sheets %1").arg(sheets);
        freexl_close(h);
        return s;
    }
    s.name = QString::fromUtf8(name);
    unsigned int rows = 0;
    unsigned short cols = 0;
    // Every cell within the dimensions the file declares is read, so an empty last row still
    // counts.
    freexl_worksheet_dimensions(h, &rows, &cols);
    s.rows = int(rows);
    s.cols = cols;
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList line;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(h, r, c, &v);
            if (rc != FREEXL_OK) {
                s.error = QStringLiteral("cell %1,%2: %3").arg(r).arg(c).arg(rc);
                freexl_close(h);
                return s;
            }
            // Shared-string and inline texts are both text, and an empty cell is an empty string.
            // Any other cell goes into notText and holds an empty string, so later columns keep
            // their place.
            if (v.type == FREEXL_CELL_SST_TEXT || v.type == FREEXL_CELL_TEXT)
                line << QString::fromUtf8(v.value.text_value);
            else if (v.type == FREEXL_CELL_NULL)
                line << QString();
            else
                s.notText << QStringLiteral("%1,%2").arg(r).arg(c), line << QString();
        }
        s.text << line;
    }
    freexl_close(h);
    return s;
}

// Run by python3 with the path as argv[1]. It prints the first sheet as JSON with the same fields
// as Sheet, and lists every cell that is neither text, empty nor blank in notText.
const char *const kXlrdScript = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], on_demand=False)
sh = book.sheet_by_index(0)
out = {"sheets": book.nsheets, "name": sh.name, "rows": sh.nrows, "cols": sh.ncols,
       "text": [], "notText": []}
for r in range(sh.nrows):
    line = []
    for c in range(sh.ncols):
        t = sh.cell_type(r, c)
        if t == xlrd.XL_CELL_TEXT:
            line.append(sh.cell_value(r, c))
        else:
            if t not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                out["notText"].append("%d,%d" % (r, c))
            line.append("")
    out["text"].append(line)
json.dump(out, sys.stdout)
)";

Sheet readXlrd(const QString &path)
{
    Sheet s;
    QProcess p;
    // The path travels as an argument rather than inside the script, so no quoting is needed.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kXlrdScript), path});
    // Waits up to 600,000 ms, ten minutes; a timeout or a non-zero exit makes stderr the error.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        s.error = QString::fromUtf8(p.readAllStandardError());
        return s;
    }
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // A sheet count other than one sets the error, but the rest is still filled in.
    if (o.value(QLatin1String("sheets")).toInt() != 1)
        s.error = QStringLiteral("not one sheet");
    s.name = o.value(QLatin1String("name")).toString();
    s.rows = o.value(QLatin1String("rows")).toInt();
    s.cols = o.value(QLatin1String("cols")).toInt();
    for (const QJsonValue &line : o.value(QLatin1String("text")).toArray()) {
        QStringList l;
        for (const QJsonValue &v : line.toArray())
            l << v.toString();
        s.text << l;
    }
    for (const QJsonValue &v : o.value(QLatin1String("notText")).toArray())
        s.notText << v.toString();
    return s;
}

// The offsets that readers use to find their way (sheet position, row-block
// index, cell offsets, string-table buckets) and the record sizes, checked on
// the stream as xlrd's compound-file reader extracts it. Prints the problems.
const char *const kStructureScript = R"(
import struct, sys, io
from xlrd import compdoc
data = open(sys.argv[1], 'rb').read()
cd = compdoc.CompDoc(data, logfile=io.StringIO())
mem, base, size = cd.locate_named_stream('Workbook')
s = bytes(mem[base:base + size])
recs, pos, eofs = [], 0, 0
while eofs < 2 and pos + 4 <= len(s):
    rid, ln = struct.unpack_from('<HH', s, pos)
    recs.append((pos, rid, ln))
    pos += 4 + ln
    eofs += rid == 0x0A
at = {p: (rid, ln) for p, rid, ln in recs}
kind = lambda p: at.get(p, (None, 0))[0]
problems = []
if eofs != 2: problems.append('substreams not closed')
problems += ['record %x too long' % rid for p, rid, ln in recs if ln > 8224]
cells = [(struct.unpack_from('<H', s, p + 4)[0], p) for p, rid, ln in recs if rid == 0xFD]
rows_with_cells = sorted(set(r for r, p in cells))
first_cell = {}
for r, p in cells: first_cell.setdefault(r, p)
row_recs = [struct.unpack_from('<H', s, p + 4)[0] for p, rid, ln in recs if rid == 0x208]
if row_recs != rows_with_cells: problems.append('ROW records do not match the rows with cells')
for p, rid, ln in recs:
    if rid == 0x85 and kind(struct.unpack_from('<I', s, p + 4)[0]) != 0x809:
        problems.append('BOUNDSHEET does not point at the sheet BOF')
    if rid == 0x200:
        rwMic, rwMac, colMic, colMac = struct.unpack_from('<IIHH', s, p + 4)
        print('DIMENSIONS %d %d %d %d' % (rwMic, rwMac, colMic, colMac))
    if rid == 0x20B:
        rwMic, rwMac, ibXF = struct.unpack_from('<III', s, p + 8)
        if rows_with_cells and (rwMic, rwMac) != (rows_with_cells[0], rows_with_cells[-1] + 1):
            problems.append('INDEX rows')
        if kind(ibXF) != 0x55: problems.append('INDEX does not point at DEFCOLWIDTH')
        indexed = []
        for k in range((ln - 16) // 4):
            db = struct.unpack_from('<I', s, p + 20 + 4 * k)[0]
            if kind(db) != 0xD7: problems.append('INDEX entry %d is no DBCELL' % k); continue
            first_row = db - struct.unpack_from('<I', s, db + 4)[0]
            if kind(first_row) != 0x208: problems.append('DBCELL %d misses its first ROW' % k); continue
            cur = first_row + 20
            for j in range((at[db][1] - 4) // 2):
                cur += struct.unpack_from('<H', s, db + 8 + 2 * j)[0]
                row = struct.unpack_from('<H', s, cur + 4)[0] if kind(cur) == 0xFD else None
                if row is None or first_cell.get(row) != cur:
                    problems.append('DBCELL %d offset %d is not a first cell' % (k, j)); break
                indexed.append(row)
        if indexed != rows_with_cells: problems.append('row blocks do not cover the rows')
sst = [i for i, r in enumerate(recs) if r[1] == 0xFC]
if len(sst) == 1:
    i = sst[0]
    chunks = [recs[i]]
    while recs[i + len(chunks)][1] == 0x3C: chunks.append(recs[i + len(chunks)])
    total, unique = struct.unpack_from('<II', s, chunks[0][0] + 4)
    if total != len(cells): problems.append('SST total')
    ci, off, starts = 0, 8, []
    for k in range(unique):
        if off >= chunks[ci][2]: ci, off = ci + 1, 0
        p = chunks[ci][0]
        starts.append((p + 4 + off, 4 + off))
        cch, flags = struct.unpack_from('<HB', s, p + 4 + off)
        off += 3
        rem = cch
        while rem:
            avail = (chunks[ci][2] - off) // 2
            if avail == 0:
                ci, off = ci + 1, 1
                continue
            take = min(avail, rem)
            off, rem = off + 2 * take, rem - take
    if ci != len(chunks) - 1 or off != chunks[ci][2]: problems.append('SST length')
    ext = recs[i + len(chunks)]
    if ext[1] != 0xFF: problems.append('no EXTSST')
    else:
        dsst = struct.unpack_from('<H', s, ext[0] + 4)[0]
        for b in range((ext[2] - 2) // 8):
            ib, cbo = struct.unpack_from('<IH', s, ext[0] + 6 + 8 * b)
            if starts[b * dsst] != (ib, cbo): problems.append('EXTSST bucket %d' % b); break
        if (ext[2] - 2) // 8 != (unique + dsst - 1) // dsst: problems.append('EXTSST buckets')
else: problems.append('no SST')
print('\n'.join(problems))
)";

// Problems found by the structure check, and the DIMENSIONS it saw.
QString structureProblems(const QString &path, QString *dimensions)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kStructureScript), path});
    // A timeout or a failed run returns the script's stderr as the problem text.
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The script prints each DIMENSIONS line as it meets the record, before the problem list, so
    // for one sheet it is the first line. A second DIMENSIONS line would stay among the problems
    // and fail the check.
    if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("DIMENSIONS")))
        *dimensions = lines.takeFirst();
    return lines.join(QLatin1String("; "));
}

// Compares a reader's view with the block: every non-empty text in its place as
// text, every empty one empty, nothing beside the block.
QString mismatch(const Sheet &s, const TextBlock &b)
{
    // Checks in order: read error, sheet name, non-text cells (the first five listed), size, then
    // each cell. The first failure is returned, and an empty result means the reader saw the
    // block.
    if (!s.error.isEmpty())
        return s.error;
    if (s.name != WorkbookWriter::sheetName())
        return QStringLiteral("sheet name ") + s.name;
    if (!s.notText.isEmpty())
        return QStringLiteral("not text: ") + s.notText.mid(0, 5).join(u' ');
    // A reader may see fewer rows or columns when the trailing cells are empty; only more is a
    // mismatch.
    if (s.rows > b.rows || s.cols > b.cols)
        return QStringLiteral("size %1 x %2").arg(s.rows).arg(s.cols);
    for (int r = 0; r < b.rows; ++r) {
        for (int c = 0; c < b.cols; ++c) {
            // Cells beyond what the reader returned count as empty.
            const QString got = r < s.text.size() && c < s.text.at(r).size() ? s.text.at(r).at(c) : QString();
            // Compared with expected(), because lone surrogates read back as U+FFFD.
            if (got != expected(b.at(r, c)))
                return QStringLiteral("cell %1,%2: %3 instead of %4").arg(r).arg(c).arg(got.left(40), b.at(r, c).left(40));
        }
    }
    return QString();
}

QStringList entriesOf(const QString &dir)
{
    // Includes hidden and system entries, so any staging file left beside the target shows up.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A directory this process cannot write to, also when it runs as root: the
// file-system user id drops to nobody for as long as the guard lives.
struct Unwritable {
    // The parent is made 0755 and the directory 0555, so only the directory refuses new entries.
    explicit Unwritable(const QString &dir) : m_dir(dir)
    {
        ::chmod(QFile::encodeName(QFileInfo(dir).path()).constData(), 0755);
        ::chmod(QFile::encodeName(dir).constData(), 0555);
        // Root ignores permission bits, so the file-system user id is switched to 65534 until the
        // destructor runs; this changes only file-access checks.
        if (::geteuid() == 0)
            ::setfsuid(65534);
    }
    // The fsuid goes back first, so the process again owns the directory and may chmod it back for
    // cleanup.
    ~Unwritable()
    {
        if (::geteuid() == 0)
            ::setfsuid(0);
        ::chmod(QFile::encodeName(m_dir).constData(), 0755);
    }
    // The directory whose mode the destructor restores.
    QString m_dir;
};

// Writes beyond two kilobytes fail as on a full disk.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes = 2048)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which would end the process; ignoring it makes
        // the write fail with an error instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        // Only the soft limit is lowered, so the destructor can raise it back to the saved value.
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // The limits in force before, which the destructor restores.
    rlimit m_old{};
    // The SIGXFSZ disposition in force before.
    void (*m_oldHandler)(int) = nullptr;
};

// Row 0 is the header. Row r has an empty first cell, r, a six-digit zero-padded original name, a
// new name, .jpg and a shared directory, then 成功 unless r is divisible by 3; row 7, for example,
// names 原始照片文件名称第000007号.
TextBlock bigBlock(int rows)
{
    TextBlock b;
    b.rows = rows;
    b.cols = 7;
    b.cells.reserve(size_t(rows) * 7);
    const QString dir = QStringLiteral("/home/用户/照片/二〇二四年/");
    for (int r = 0; r < rows; ++r) {
        if (r == 0) {
            for (const QString &h : kHeader)
                b.cells.push_back(h);
            continue;
        }
        b.cells.push_back(QString());
        b.cells.push_back(QString::number(r));
        b.cells.push_back(QStringLiteral("原始照片文件名称第%1号").arg(r, 6, 10, QLatin1Char('0')));
        b.cells.push_back(QStringLiteral("新的名称%1").arg(r));
        b.cells.push_back(QStringLiteral(".jpg"));
        b.cells.push_back(dir);
        b.cells.push_back(r % 3 ? QStringLiteral("成功") : QString());
    }
    return b;
}

} // namespace

class TestWorkbookWriter : public QObject
{
    Q_OBJECT
private slots:
    void formatFromName_data();
    void formatFromName();
    void roundTrip_data();
    void roundTrip();
    void rowLimit();
    void overRowLimitWritesNothing();
    void replacesExistingFile_data();
    void replacesExistingFile();
    void failureKeepsOldFile_data();
    void failureKeepsOldFile();
    void byteFileName();
    void stagingCutShortKeepsOldFile();
};

void TestWorkbookWriter::formatFromName_data()
{
    QTest::addColumn<QString>("path");
    // Only a final .xlsx suffix, in any case, selects Xlsx; no suffix or any other suffix gives
    // Xls.
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("xls") << "/tmp/a.xls" << false;
    QTest::newRow("xlsx") << "/tmp/a.xlsx" << true;
    QTest::newRow("upper case") << "/tmp/A.XLSX" << true;
    QTest::newRow("no suffix") << "/tmp/list" << false;
    QTest::newRow("other suffix") << "/tmp/list.xlsx.txt" << false;
}

void TestWorkbookWriter::formatFromName()
{
    QFETCH(QString, path);
    QFETCH(bool, xlsx);
    QCOMPARE(WorkbookWriter::formatFor(path) == WorkbookWriter::Format::Xlsx, xlsx);
}

void TestWorkbookWriter::roundTrip_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<TextBlock>("block");
    QTest::addColumn<bool>("freeXl");

    // Column A is empty in every row, some new names and results are empty, and one cell holds a
    // comma.
    const Rows list = {kHeader,
                       {QString(), "1", "IMG_0001", "春节", ".jpg", "/home/u/照片/", "成功"},
                       {QString(), "2", "IMG_0002", QString(), ".jpg", "/home/u/照片/", QString()},
                       {QString(), "3", "notes", "笔记", QString(), "/home/u/", "失败,文件重复"}};
    const Rows unicode = {kHeader,
                          {QString(), "1", "𠀀𠀁字", "😀 smile", ".tar.gz", "/数据/目录/", "保持不变"},
                          {QString(), "2", "Ünïcødé", "ümlaut", ".TXT", "/x/", QString()}};
    // Texts a spreadsheet could take for numbers, booleans, dates or times must stay text, which
    // mismatch checks through notText.
    const Rows numbers = {kHeader,
                          {QString(), "1", "007", "1.5e3", ".1", "/", "2024-02-29"},
                          {QString(), "10", "-3", "TRUE", ".0", "/", "12:00"}};
    // The {} row becomes seven empty cells, so the block has two rows and the last one holds
    // nothing.
    const Rows emptyList = {kHeader, {}};
    // Texts that look like the .xlsx escape "_xHHHH_", and characters XML cannot
    // hold as they are: each must read back as it was written.
    const Rows escapeLike = {kHeader,
                             {QString(), "1", "_x0041_", "_x0041_x0042_", "_xABCD" + QString(QChar(0xFFFE)),
                              "_x005F_", "a" + QString(QChar(0xFFFF)) + "b"},
                             {QString(), "2", "IMG_x2024_", QStringLiteral("_xabcd\x01"), "x\x01y\x1f",
                              "_x12_x0041_", "_X0041_ _x004_"}};
    // Texts made by decodeFileName from bytes that are not UTF-8, and a lone high surrogate, must
    // all read back as expected() gives them.
    const Rows unpaired = {kHeader,
                           {QString(), "1", decodeFileName(QByteArray("caf\xe9")), QString(QChar(0xD800)) + "x",
                            ".jpg", decodeFileName(QByteArray("/d\xff/")), QString()}};

    // Many unique long texts with four-byte characters at every offset: the
    // string table runs over many continuation records. One text is longer than
    // a record, with a surrogate pair where the record ends.
    Rows longTable = {kHeader};
    // Row r's original name has at least 120 + r % 37 UTF-16 units, from 120 to 156, with an emoji
    // wherever (length + r) % 5 is 0.
    for (int r = 1; r <= 1500; ++r) {
        QString s = QStringLiteral("行%1-").arg(r);
        while (s.size() < 120 + r % 37)
            s += (s.size() + r) % 5 == 0 ? QStringLiteral("😀") : QStringLiteral("名");
        longTable.append({QString(), QString::number(r), s, s + QStringLiteral("新"), ".jpg", "/长/", "成功"});
    }
    // 4109 + 2 + 1000 = 5111 UTF-16 units, the pair coming after the first 4109 characters.
    const QString overRecord = QString(4109, QChar(0x540D)) + QStringLiteral("😀") + QString(1000, QChar(0x5B57));
    longTable.append({QString(), "1501", overRecord, QString(), QString(), QString(), QString()});

    // A text as long as a cell can hold, of surrogate pairs only: split over
    // eight records, more than FreeXL takes, so xlrd alone reads it back.
    QString longest;
    // Each 𠀀 is two UTF-16 units, so the loop stops at 16,383 pairs, 32,766 units, the longest
    // even length within 32,767.
    while (longest.size() + 2 <= 32767)
        longest += QStringLiteral("𠀀");
    const Rows longestCell = {kHeader, {QString(), "1", longest, "x", QString(), QString(), QString()}};

    // Every case runs once with each suffix.
    for (const char *suffix : {".xls", ".xlsx"}) {
        // Passing false for freeXl skips the FreeXL read for that case.
        const auto row = [&](const char *name, const Rows &rows, bool freeXl = true) {
            QTest::addRow("%s %s", name, suffix) << QString::fromLatin1(suffix) << blockOf(rows) << freeXl;
        };
        row("header, column A empty", list);
        row("Chinese and four-byte characters", unicode);
        row("number-like texts stay texts", numbers);
        row("empty list", emptyList);
        row("escape-like and XML-invalid texts", escapeLike);
        row("unpaired surrogates", unpaired);
        row("long string table", longTable);
        row("longest cell", longestCell, false);
    }
}

void TestWorkbookWriter::roundTrip()
{
    QFETCH(QString, suffix);
    QFETCH(TextBlock, block);
    QFETCH(bool, freeXl);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("列表") + suffix);
    QString error;
    QVERIFY2(saveWorkbook(path, block, &error), qPrintable(error));
    // Only the target file is left, with no staging or temporary file beside it.
    QCOMPARE(entriesOf(dir.path()), QStringList{QFileInfo(path).fileName()});

    const Sheet viaXlrd = readXlrd(path);
    QVERIFY2(mismatch(viaXlrd, block).isEmpty(), qPrintable(mismatch(viaXlrd, block)));
    // The container is the one the name asks for.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const bool xls = suffix == QLatin1String(".xls");
    QCOMPARE(f.read(4), xls ? QByteArray("\xD0\xCF\x11\xE0") : QByteArray("PK\x03\x04"));
    if (xls) {
        QString dimensions;
        const QString problems = structureProblems(path, &dimensions);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        // Rows 0 to block.rows with an exclusive end, and columns 0 to 7; the four-row list, for
        // example, gives DIMENSIONS 0 4 0 7.
        QCOMPARE(dimensions, QStringLiteral("DIMENSIONS 0 %1 0 7").arg(block.rows));
    }
    // FreeXL reads only .xls files, and only for cases that allow it.
    if (xls && freeXl) {
        const Sheet viaFreeXl = readFreeXl(path);
        QVERIFY2(mismatch(viaFreeXl, block).isEmpty(), qPrintable(mismatch(viaFreeXl, block)));
        // The sheet spans the whole block, also a last row that holds nothing.
        QCOMPARE(viaFreeXl.rows, block.rows);
        QCOMPARE(viaFreeXl.cols, 7);
    }
}

void TestWorkbookWriter::rowLimit()
{
    // 65,536 rows including the header, the most a .xls sheet takes.
    const TextBlock block = bigBlock(65536);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit.xls"));
    QString error;
    QVERIFY2(saveWorkbook(path, block, &error), qPrintable(error));
    // Large enough that the container needs DIFAT sectors beyond its header.
    QVERIFY(QFileInfo(path).size() > 109LL * 128 * 512);

    QString dimensions;
    const QString problems = structureProblems(path, &dimensions);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const Sheet viaFreeXl = readFreeXl(path);
    QCOMPARE(viaFreeXl.rows, 65536);
    QVERIFY2(mismatch(viaFreeXl, block).isEmpty(), qPrintable(mismatch(viaFreeXl, block)));
    const Sheet viaXlrd = readXlrd(path);
    QCOMPARE(viaXlrd.rows, 65536);
    QVERIFY2(mismatch(viaXlrd, block).isEmpty(), qPrintable(mismatch(viaXlrd, block)));
}

void TestWorkbookWriter::overRowLimitWritesNothing()
{
    // One row over the .xls limit: the save must fail before any file is created.
    const TextBlock block = bigBlock(65537);
    QTemporaryDir dir;
    QString error;
    const QString fresh = dir.filePath(QStringLiteral("new.xls"));
    QVERIFY(!saveWorkbook(fresh, block, &error));
    // The error must name the limit, point to .xlsx, and name the path.
    QVERIFY2(error.contains(QLatin1String("65536")) && error.contains(QLatin1String(".xlsx"))
                 && error.contains(fresh),
             qPrintable(error));
    QVERIFY(entriesOf(dir.path()).isEmpty());

    const QString old = dir.filePath(QStringLiteral("old.xls"));
    QFile f(old);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old contents") == 12);
    f.close();
    // An existing file of that name keeps its contents and no other entry appears.
    QVERIFY(!saveWorkbook(old, block, &error));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("old.xls")});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old contents"));
    f.close();

    // .xlsx has room for it.
    const QString xlsx = dir.filePath(QStringLiteral("big.xlsx"));
    // The same block saves as .xlsx, and all 65,537 rows read back.
    QVERIFY2(saveWorkbook(xlsx, block, &error), qPrintable(error));
    const Sheet viaXlrd = readXlrd(xlsx);
    QCOMPARE(viaXlrd.rows, 65537);
    QVERIFY2(mismatch(viaXlrd, block).isEmpty(), qPrintable(mismatch(viaXlrd, block)));
}

void TestWorkbookWriter::replacesExistingFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("xls") << "list.xls";
    QTest::newRow("xlsx") << "list.xlsx";
}

void TestWorkbookWriter::replacesExistingFile()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QString error;
    const TextBlock first = blockOf({kHeader, {QString(), "1", "first"}, {QString(), "2", "second"}});
    const TextBlock second = blockOf({kHeader, {QString(), "1", "替换后"}});
    QVERIFY2(saveWorkbook(path, first, &error), qPrintable(error));
    // Set between the two saves, so the final stat shows that the second save carried the mode
    // over to its replacement.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    QVERIFY2(saveWorkbook(path, second, &error), qPrintable(error));

    const Sheet s = readXlrd(path);
    QVERIFY2(mismatch(s, second).isEmpty(), qPrintable(mismatch(s, second)));
    // Header and one row; none of the first block's three rows remain.
    QCOMPARE(s.rows, 2);
    QCOMPARE(entriesOf(dir.path()), QStringList{name});
    // The replaced file keeps its permission bits.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
}

void TestWorkbookWriter::failureKeepsOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("unwritable directory, xls") << "list.xls" << false;
    QTest::newRow("unwritable directory, xlsx") << "list.xlsx" << false;
    QTest::newRow("disk full, xls") << "list.xls" << true;
    QTest::newRow("disk full, xlsx") << "list.xlsx" << true;
}

void TestWorkbookWriter::failureKeepsOldFile()
{
    QFETCH(QString, name);
    QFETCH(bool, diskFull);
    QTemporaryDir dir;
    // A subdirectory is used so the guard can make it read-only while the temporary root stays
    // writable for cleanup.
    const QString sub = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(sub));
    const QString path = sub + QLatin1Char('/') + name;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("the old workbook") == 16);
    f.close();

    // 3000 rows are far past the 2048-byte limit, so the disk-full case fails partway through the
    // write.
    const TextBlock block = bigBlock(3000);
    QString error;
    bool saved = true;
    if (diskFull) {
        // The limit is lifted at the end of this scope, before the checks read the file back.
        FileSizeLimit limit;
        saved = saveWorkbook(path, block, &error);
    } else {
        Unwritable guard(sub);
        saved = saveWorkbook(path, block, &error);
    }
    QVERIFY(!saved);
    // The error names the path and adds a reason, which makes it more than 8 characters longer
    // than the path.
    QVERIFY2(error.contains(path) && error.size() > path.size() + 8, qPrintable(error));
    // No staging file is left behind, and the old contents are intact.
    QCOMPARE(entriesOf(sub), QStringList{name});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("the old workbook"));
}

void TestWorkbookWriter::byteFileName()
{
    QTemporaryDir dir;
    // A GBK-encoded name that is not UTF-8 keeps its bytes.
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/\xc1\xd0\xb1\xed.xls";
    const QString path = decodeFileName(bytes);
    const TextBlock block = blockOf({kHeader, {QString(), "1", "x"}});
    QString error;
    QVERIFY2(saveWorkbook(path, block, &error), qPrintable(error));
    // access() on the raw bytes proves the file was created under exactly those bytes.
    QVERIFY(::access(bytes.constData(), F_OK) == 0);
    // Read before the unlink, which must run even if the comparison fails.
    const Sheet s = readFreeXl(path);
    ::unlink(bytes.constData());  // QDir cannot see the name to clean up
    QVERIFY2(mismatch(s, block).isEmpty(), qPrintable(mismatch(s, block)));
}

void TestWorkbookWriter::stagingCutShortKeepsOldFile()
{
    // The library stages the sheet's XML uncompressed and does not check
    // those writes. With a size limit between the XML (megabytes) and the
    // compressed workbook (kilobytes), as on a nearly full disk, the staged
    // sheet is cut short while the workbook itself is written "successfully".
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("the old workbook") == 16);
    f.close();
    const TextBlock block = bigBlock(4000);
    QString error;
    bool saved = true;
    {
        // 512 << 10 is 524,288 bytes.
        FileSizeLimit limit(512 << 10);
        saved = saveWorkbook(path, block, &error);
    }
    // The save must notice the cut-short staged sheet and fail, leaving the old file as it was.
    QVERIFY(!saved);
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("list.xlsx")});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("the old workbook"));
    f.close();

    // Without the limit the same list saves and reads back whole.
    QVERIFY2(saveWorkbook(path, block, &error), qPrintable(error));
    const Sheet s = readXlrd(path);
    // All 4000 rows come back, header included.
    QCOMPARE(s.rows, 4000);
    QVERIFY2(mismatch(s, block).isEmpty(), qPrintable(mismatch(s, block)));
}

QTEST_MAIN(TestWorkbookWriter)
#include "tst_workbookwriter.moc"

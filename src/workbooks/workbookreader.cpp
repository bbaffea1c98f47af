/*
 * Turns a file into an open workbook, a chosen sheet and its columns. detectFormat() picks the
 * format from the first 4096 bytes and the shown name. open() builds the matching Book and
 * rewrites the failures it catches as CommandError messages naming the path. openSheet() fixes the
 * header row, field names and record count that the record accessors then use. The header is the
 * first row holding text at or below the requested row, and records are the rows beneath it, so
 * record r is sheet row top + 1 + r and field f is column left + f. Uncomputed formulas widen the
 * area and are counted per field.
 */
#include "workbooks/workbookreader.h"
#include "core/errortext.h"

#include "core/errors.h"
#include "core/filenamebytes.h"
#include "workbooks/book.h"
#include "workbooks/csvbook.h"
#include "workbooks/markupbook.h"
#include "workbooks/odsbook.h"
#include "workbooks/xlsbbook.h"
#include "workbooks/xlsbook.h"
#include "workbooks/xlsxbook.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <new>
#include <unistd.h>

// Built once on first use and returned by reference.
const QString &notAWorkbookReason()
{
    static const QString text = QStringLiteral("不是可读的工作簿（只能读取 .xls、.xlsx、.xlsm、.xlsb、.ods、.fods、"
                                               ".csv、.tsv 和 .txt 格式，以及网页表格和 XML 表格）");
    return text;
}

const QString &damagedReason()
{
    static const QString text = QStringLiteral("文件已损坏或内容不完整");
    return text;
}

// open() passes the path it opened; openText() passes the name shown to the user.
QString UnknownTextEncoding::messageFor(const QString &path)
{
    return QStringLiteral("无法识别“%1”的文字编码，表中的文字无法正确显示。"
                          "请在表格程序中把它另存为 UTF-8 的 CSV 文件或“Unicode 文本”后再选择。")
        .arg(path);
}

namespace {

BookFailure unsupported(const QString &format)
{
    return BookFailure{QStringLiteral("不支持的表格格式：%1").arg(format)};
}

// Spreadsheet formats no reader here takes, told by their first bytes, else
// by the name's suffix; nothing for the rest.
QString unsupportedFormat(QByteArrayView head, const QString &displayPath)
{
    // True when head holds at least n bytes and they equal sig. n is given explicitly because the
    // signatures contain zero bytes.
    const auto starts = [&](const char *sig, qsizetype n) { return head.size() >= n && std::memcmp(head.data(), sig, size_t(n)) == 0; };
    // Lotus 1-2-3 and Quattro Pro: a BOF record (type 0, length 2) and the version.
    if (starts("\x00\x00\x02\x00", 4) && head.size() >= 6) {
        // The version is read little-endian from bytes 4 and 5; for example, bytes 0x05 0x04 give
        // 0x0405.
        const quint16 version = quint16(uchar(head[4]) | uchar(head[5]) << 8);
        if (version >= 0x0404 && version <= 0x0406)
            return QStringLiteral("Lotus 1-2-3");
        if (version == 0x5120 || version == 0x5121 || version == 0x1001 || version == 0x1002 || version == 0x1007)
            return QStringLiteral("Quattro Pro");
    }
    if (starts("\x00\x00\x1A\x00", 4))
        return QStringLiteral("Lotus 1-2-3");
    if (starts("ID;P", 4))
        return QStringLiteral("SYLK");
    if (starts("TABLE\r\n0,1", 11) || starts("TABLE\n0,1", 10))
        return QStringLiteral("DIF");
    // Consulted only after the content signatures have failed. The suffix is lowered first, so
    // upper-case names match too.
    static const std::pair<const char *, const char *> bySuffix[] = {
        {"numbers", "Apple Numbers"}, {"wk1", "Lotus 1-2-3"}, {"wks", "Lotus 1-2-3"}, {"wk3", "Lotus 1-2-3"},
        {"wk4", "Lotus 1-2-3"}, {"123", "Lotus 1-2-3"}, {"wq1", "Quattro Pro"}, {"wq2", "Quattro Pro"},
        {"wb1", "Quattro Pro"}, {"wb2", "Quattro Pro"}, {"wb3", "Quattro Pro"}, {"qpw", "Quattro Pro"},
        {"slk", "SYLK"}, {"dif", "DIF"}, {"dbf", "dBASE"}, {"gnumeric", "Gnumeric"}, {"sxc", "OpenOffice.org 1.0 Calc"},
    };
    const QString suffix = QFileInfo(displayPath).suffix().toLower();
    for (const auto &[ext, name] : bySuffix) {
        if (suffix == QLatin1String(ext))
            return QString::fromUtf8(name);
    }
    return QString();
}

QString errnoReason(int err)
{
    // EACCES and EPERM share one message; any other code is shown with the system's text for it.
    switch (err) {
    case ENOENT: return QStringLiteral("文件不存在");
    case EACCES:
    case EPERM: return QStringLiteral("没有读取这个文件的权限");
    case EISDIR: return QStringLiteral("这是一个目录，不是文件");
    default: return QStringLiteral("无法读取文件（%1）").arg(systemErrorText(err));
    }
}

// Which of the zip-based formats an archive holds.
WorkbookReader::Format zipFormat(const QByteArray &path)
{
    // Only ZipArchive::Error is caught and turned into BookFailure; the BookFailure values thrown
    // inside the try pass through unchanged.
    try {
        const ZipArchive zip(path);
        if (zip.contains(QByteArrayLiteral("mimetype"))) {
            // Read with a 4096-byte cap. An archive with a mimetype entry is settled here: a
            // spreadsheet type gives Ods and anything else throws, so the later tests never see
            // it.
            const QByteArray type = zip.read(QByteArrayLiteral("mimetype"), 4096);
            if (type.startsWith("application/vnd.oasis.opendocument.spreadsheet"))
                return WorkbookReader::Format::Ods;
            if (type.startsWith("application/vnd.sun.xml.calc"))
                throw unsupported(QStringLiteral("OpenOffice.org 1.0 Calc"));
            throw BookFailure{QStringLiteral("这是 OpenDocument 文件，但不是电子表格")};
        }
        if (zip.contains(QByteArrayLiteral("[Content_Types].xml"))) {
            const QByteArray types = zip.read(QByteArrayLiteral("[Content_Types].xml"), 1 << 20);
            // isXlsbPackage is asked before the plain spreadsheetml test, so Xlsx is chosen only
            // when it declines.
            if (isXlsbPackage(zip, types))
                return WorkbookReader::Format::Xlsb;
            if (types.contains("spreadsheetml"))
                return WorkbookReader::Format::Xlsx;
        }
        if (zip.contains(QByteArrayLiteral("Index/Document.iwa")) || zip.contains(QByteArrayLiteral("Index.zip")))
            throw unsupported(QStringLiteral("Apple Numbers"));
    } catch (const ZipArchive::Error &e) {
        throw BookFailure{e.reason};
    }
    // Reached by any archive that none of the tests above claims.
    throw BookFailure{notAWorkbookReason()};
}

// A web page's table or an Excel 2003 XML workbook, by the first bytes of the
// file (which web systems name .xls); None for anything else.
WorkbookReader::Format markupFormat(QByteArrayView head, bool namedAsText)
{
    QByteArray ascii;  // the head in ASCII lower case, UTF-16 narrowed
    const bool le = head.startsWith("\xFF\xFE");
    const bool be = head.startsWith("\xFE\xFF");
    if (le || be) {
        // For UTF-16, each two-byte unit becomes one byte. A unit with a zero high byte keeps its
        // low byte, lowered; any other unit becomes a space. For example, little-endian '<' 0x00
        // gives '<'. A trailing odd byte is dropped.
        for (qsizetype i = 2; i + 1 < head.size(); i += 2) {
            const char c = le ? head[i] : head[i + 1];
            const char other = le ? head[i + 1] : head[i];
            ascii += other == 0 ? char(QChar::toLower(char16_t(uchar(c)))) : ' ';
        }
    } else {
        ascii = head.toByteArray().toLower();
    }
    qsizetype at = 0;
    // A UTF-8 byte order mark is skipped, then leading spaces, tabs and line breaks. The
    // contains() tests still search the whole head.
    if (ascii.startsWith("\xef\xbb\xbf"))
        at = 3;
    while (at < ascii.size() && (ascii[at] == ' ' || ascii[at] == '\t' || ascii[at] == '\r' || ascii[at] == '\n'))
        ++at;
    const QByteArrayView start = QByteArrayView(ascii).sliced(at);
    if (start.startsWith("<?xml") && ascii.contains("urn:schemas-microsoft-com:office:spreadsheet"))
        return WorkbookReader::Format::Xml2003;
    if (start.startsWith("<?xml") && ascii.contains("<?mso-application progid=\"excel.sheet\"?>"))
        return WorkbookReader::Format::Xml2003;
    // A flat OpenDocument spreadsheet: one XML file, read as an .ods's content.
    if (start.startsWith("<?xml") && ascii.contains("<office:document ")
        && ascii.contains("application/vnd.oasis.opendocument.spreadsheet"))
        return WorkbookReader::Format::Ods;
    if (start.startsWith("<!doctype html") || start.startsWith("<html"))
        return WorkbookReader::Format::Html;
    // Weaker signs count only for a file not named as separated text, whose
    // first cell might begin with "<".
    if (!namedAsText
        && (start.startsWith("<table") || start.startsWith("<head") || start.startsWith("<meta")
            || start.startsWith("<body") || (start.startsWith("<") && ascii.contains("<table"))))
        return WorkbookReader::Format::Html;
    return WorkbookReader::Format::None;
}

// The format by the file's first bytes; a text file named .csv is a text table.
WorkbookReader::Format detectFormat(const QByteArray &path, const QString &displayPath)
{
    // O_CLOEXEC keeps the descriptor from being inherited by a process started meanwhile.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw BookFailure{errnoReason(errno)};
    unsigned char head[4096] = {};
    ssize_t got = 0;
    int err = 0;
    // Reads until 4096 bytes or end of file. EINTR retries; any other error is kept and reported
    // after the descriptor is closed.
    while (got < ssize_t(sizeof head)) {
        const ssize_t n = ::read(fd, head + got, sizeof head - size_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (err)
        throw BookFailure{errnoReason(err)};
    if (got == 0)
        throw BookFailure{QStringLiteral("文件是空的")};
    static const unsigned char compound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Content signatures are tested before any name, so a binary workbook named .csv is still read
    // by its content.
    if (got >= 8 && std::memcmp(head, compound, 8) == 0)
        return WorkbookReader::Format::Xls;
    // Excel 2.x to 4.0: a bare record stream opening with its BOF record.
    if (got >= 4 && head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04)
        && head[3] == 0x00 && head[2] >= 4 && head[2] <= 16)
        return WorkbookReader::Format::Xls;
    if (got >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0)
        return zipFormat(path);
    // The name tests use the shown name, which can differ from path when the file is reached
    // through a descriptor.
    const bool namedAsText = displayPath.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
                             || displayPath.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)
                             || displayPath.endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive)
                             || displayPath.endsWith(QLatin1String(".tab"), Qt::CaseInsensitive);
    const QString other =
        unsupportedFormat(QByteArrayView(reinterpret_cast<const char *>(head), got), displayPath);
    // A name of separated text overrides a recognised unsupported format, and the file goes on to
    // the markup and text tests.
    if (!other.isEmpty() && !namedAsText)
        throw unsupported(other);
    const WorkbookReader::Format markup =
        markupFormat(QByteArrayView(reinterpret_cast<const char *>(head), got), namedAsText);
    if (markup != WorkbookReader::Format::None)
        return markup;
    // A text name makes the file Csv even when its content matches no other test.
    if (namedAsText)
        return WorkbookReader::Format::Csv;
    throw BookFailure{notAWorkbookReason()};
}

} // namespace

// ---------------------------------------------------------------------------

WorkbookReader::WorkbookReader() = default;

WorkbookReader::~WorkbookReader()
{
    close();
}

WorkbookReader::Format WorkbookReader::format() const
{
    return m_book ? m_book->format() : Format::None;
}

void WorkbookReader::open(const QString &path)
{
    open(path, path);
}

// close() runs first, so a failed open leaves nothing open and m_path empty; m_path is set only
// when no exception escapes.
void WorkbookReader::open(const QString &path, const QString &shownAs)
{
    close();
    const QByteArray bytes = encodeFileName(path);
    try {
        switch (detectFormat(bytes, shownAs)) {
        case Format::Xls: m_book = openXlsBook(bytes); break;
        case Format::Xlsx: m_book = std::make_unique<XlsxBook>(bytes); break;
        case Format::Xlsb: m_book = std::make_unique<XlsbBook>(bytes); break;
        case Format::Ods: m_book = std::make_unique<OdsBook>(bytes); break;
        case Format::Csv: m_book = std::make_unique<CsvBook>(bytes, shownAs); break;
        case Format::Html: m_book = openHtmlBook(bytes, shownAs); break;
        case Format::Xml2003: m_book = openXml2003Book(bytes); break;
        case Format::None: break;
        }
    } catch (const UnknownEncoding &) {
        // Encoding failures keep their own type so the caller can answer with a hint. Every other
        // failure caught here becomes a CommandError naming the path.
        throw UnknownTextEncoding(UnknownTextEncoding::messageFor(path));
    } catch (const BookFailure &e) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：%2。").arg(path, e.reason));
    } catch (const ZipArchive::Error &e) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：%2。").arg(path, e.reason));
    } catch (const std::bad_alloc &) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：内存不足。").arg(path));
    }
    m_path = path;
}

// Skips detection and reads the file as separated text; the messages and m_path use shownAs, not
// path.
void WorkbookReader::openText(const QString &path, const QString &shownAs)
{
    close();
    try {
        m_book = std::make_unique<CsvBook>(encodeFileName(path), shownAs);
    } catch (const UnknownEncoding &) {
        throw UnknownTextEncoding(UnknownTextEncoding::messageFor(shownAs));
    } catch (const BookFailure &e) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：%2。").arg(shownAs, e.reason));
    } catch (const std::bad_alloc &) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：内存不足。").arg(shownAs));
    }
    m_path = shownAs;
}

void WorkbookReader::closeSheet()
{
    // Drops everything derived from the sheet, including the lookup index built for its columns.
    m_index.reset();
    m_indexField = -1;
    m_fields.clear();
    m_uncomputed.clear();
    m_sheet = -1;
    m_sheetName.clear();
    m_rows = 0;
}

void WorkbookReader::close()
{
    closeSheet();
    m_book.reset();
    m_path.clear();
}

QStringList WorkbookReader::sheetNames() const
{
    return m_book ? m_book->sheetNames() : QStringList();
}

void WorkbookReader::openSheet(const QString &name, int headerRow)
{
    closeSheet();
    if (!m_book)
        throw CommandError(QStringLiteral("无法打开表页“%1”：没有打开的工作簿。").arg(name));
    // Sheets are found by name; if a name repeats, indexOf takes the first.
    const int index = int(m_book->sheetNames().indexOf(name));
    if (index < 0)
        throw CommandError(QStringLiteral("无法打开表页“%1”：工作簿“%2”中没有这个表页。")
                               .arg(name, m_path));
    QStringList fields;
    Area area;
    try {
        // Cleared so that the entries used below come only from this selection.
        m_book->uncomputed.clear();
        area = m_book->selectSheet(index);
        // A formula not yet computed still holds its place in the table.
        for (const auto &[row, col] : m_book->uncomputed)
            area.add(row, col);
        // Rows above the chosen header row are left out; the header is the
        // first row at or below it that holds a cell.
        const int from = std::max(headerRow, 1) - 1;
        if (!area.isEmpty() && from > area.top) {
            const int filled = m_book->firstFilledRow(from, area);
            // For example, headerRow 3 gives from 2, since rows count from 0 here. If area.top is
            // 0 and row 4 is the first holding text, top becomes 4.
            area.top = filled < 0 ? area.bottom + 1 : filled;
        }
        if (!area.isEmpty()) {
            for (int c = area.left; c <= area.right; ++c) {
                const QString text = m_book->text(area.top, c);
                // An empty header cell is named by its place within the area, F1 for the leftmost,
                // so every column has a name.
                fields << (text.isEmpty() ? QStringLiteral("F%1").arg(c - area.left + 1) : text);
            }
        }
    } catch (const BookFailure &e) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”中的表页“%2”：%3。")
                               .arg(m_path, name, e.reason));
    } catch (const std::bad_alloc &) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”中的表页“%2”：内存不足。").arg(m_path, name));
    }
    numberRepeatedNames(fields);
    m_fields = fields;
    // One counter per field. Only uncomputed cells strictly below the header row and inside the
    // columns count, because the header is not a record.
    m_uncomputed.assign(size_t(fields.size()), 0);
    if (!area.isEmpty()) {
        for (const auto &[row, col] : m_book->uncomputed) {
            if (row > area.top && row <= area.bottom && col >= area.left && col <= area.right)
                ++m_uncomputed[size_t(col - area.left)];
        }
    }
    m_top = area.top;
    m_left = area.left;
    // For example, an area whose top is 2 and bottom is 10 gives 8 records, rows 3 to 10.
    m_rows = area.isEmpty() ? 0 : area.bottom - area.top;
    m_sheet = index;
    m_sheetName = name;
}

void WorkbookReader::numberRepeatedNames(QStringList &fields)
{
    // A name met again is told apart by its count, "名称 (2)", so that
    // choosing it reads its own column. Each name's count goes on from where
    // it stopped, so a row of one name repeated costs no more than its length.
    const QSet<QString> given(fields.cbegin(), fields.cend());
    QSet<QString> seen;
    QHash<QString, int> next;
    for (QString &field : fields) {
        if (seen.contains(field)) {
            const QString base = field;
            int &n = next[base];
            n = std::max(n, 2);
            // For example, a, a, "a (2)" becomes a, "a (3)", "a (2)". The second a skips 2 because
            // "a (2)" is given, and the third name was never seen, so it stays.
            for (;; ++n) {
                field = QStringLiteral("%1 (%2)").arg(base).arg(n);
                if (!seen.contains(field) && !given.contains(field))
                    break;
            }
            ++n;
        }
        seen.insert(field);
    }
}

int WorkbookReader::Book::firstFilledRow(int row, const Area &area) const
{
    // The generic scan tests each cell of each row from the later of row and area.top; a Book can
    // replace it with a faster one.
    for (int r = std::max(row, area.top); r <= area.bottom; ++r) {
        for (int c = area.left; c <= area.right; ++c) {
            if (!text(r, c).isEmpty())
                return r;
        }
    }
    return -1;
}

int WorkbookReader::uncomputedCount(int field) const
{
    // Out-of-range fields, including any asked for before a sheet is open, count 0 rather than
    // throw.
    return field >= 0 && size_t(field) < m_uncomputed.size() ? m_uncomputed[size_t(field)] : 0;
}

qsizetype WorkbookReader::recordCount() const
{
    return m_sheet >= 0 ? m_rows : 0;
}

QString WorkbookReader::cellText(qsizetype record, int field) const
{
    // The bounds are checked here, so the Book's text() is asked only for rows and columns inside
    // the selected area.
    if (m_sheet < 0 || record < 0 || record >= m_rows || field < 0 || field >= m_fields.size())
        throw CommandError(QStringLiteral("读取工作簿“%1”时出错：没有这个单元格。").arg(m_path));
    try {
        return m_book->text(m_top + 1 + int(record), m_left + field);
    } catch (const BookFailure &e) {
        throw CommandError(QStringLiteral("读取工作簿“%1”的表页“%2”时出错：%3。")
                               .arg(m_path, m_sheetName, e.reason));
    }
}

bool WorkbookReader::viewsCells() const
{
    // When true, serving a column uses cellView instead of cellText, sparing a copy of each cell.
    return m_book && m_book->keepsTexts();
}

QStringView WorkbookReader::cellView(qsizetype record, int field) const
{
    if (m_sheet < 0 || record < 0 || record >= m_rows || field < 0 || field >= m_fields.size())
        throw CommandError(QStringLiteral("读取工作簿“%1”时出错：没有这个单元格。").arg(m_path));
    // Uses the same bounds check and row mapping as cellText.
    return m_book->textView(m_top + 1 + int(record), m_left + field);
}

qsizetype WorkbookReader::findRecord(const QString &field, const QString &key) const
{
    const int col = fieldIndex(m_fields, field);
    if (m_sheet < 0 || col < 0)
        return -1;
    // The index is built on first use and kept for one column. A lookup on another field rebuilds
    // it, and closeSheet() discards it.
    if (!m_index || m_indexField != col) {
        m_index = recordIndex(col);
        m_indexField = col;
    }
    return m_index->find(key);
}

QString WorkbookReader::fieldText(qsizetype record, const QString &field) const
{
    // Field names here are the ones after numberRepeatedNames, so a repeated header must be asked
    // for with its count.
    const int col = fieldIndex(m_fields, field);
    if (col < 0)
        throw CommandError(QStringLiteral("表页“%1”中没有字段“%2”。").arg(m_sheetName, field));
    return cellText(record, col);
}

/*
 * Opens a workbook in this process. detectFormat() reads the file's first bytes, and for zip
 * archives their member list, to choose one of the book types. WorkbookReader then shows one sheet
 * at a time as a record table: the first row of the sheet's area gives the field names and the
 * rows below give the records. Failures from the books arrive as BookFailure, ZipArchive::Error or
 * bad_alloc and leave as CommandError naming the file or the sheet.
 */
#include "platform/workbooks/workbookreader.h"
#include "core/errortext.h"

#include "core/errors.h"
#include "platform/fsnames.h"
#include "platform/workbooks/book.h"
#include "platform/workbooks/csvbook.h"
#include "platform/workbooks/odsbook.h"
#include "platform/workbooks/xlsbook.h"
#include "platform/workbooks/xlsxbook.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QSet>
#include <new>
#include <unistd.h>

// Shared reason texts, built once as function-local statics and returned by reference.
const QString &notAWorkbookReason()
{
    static const QString text = QStringLiteral("不是可读的工作簿（只能读取 .xls、.xlsx、.ods 和 .csv 格式）");
    return text;
}

const QString &damagedReason()
{
    static const QString text = QStringLiteral("文件已损坏或内容不完整");
    return text;
}

namespace {

// Used for errors from read as well as from open. Opening a directory read-only succeeds, and the
// read then fails with EISDIR.
QString errnoReason(int err)
{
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
    // An archive with a mimetype member is taken as OpenDocument, and a mimetype other than a
    // spreadsheet is refused outright. Failing that, a [Content_Types].xml that mentions
    // spreadsheetml means Xlsx. Both members are read only up to a size bound.
    try {
        const ZipArchive zip(path);
        if (zip.contains(QByteArrayLiteral("mimetype"))) {
            const QByteArray type = zip.read(QByteArrayLiteral("mimetype"), 4096);
            if (type.startsWith("application/vnd.oasis.opendocument.spreadsheet"))
                return WorkbookReader::Format::Ods;
            throw BookFailure{QStringLiteral("这是 OpenDocument 文件，但不是电子表格")};
        }
        if (zip.contains(QByteArrayLiteral("[Content_Types].xml"))) {
            const QByteArray types = zip.read(QByteArrayLiteral("[Content_Types].xml"), 1 << 20);
            if (types.contains("spreadsheetml"))
                return WorkbookReader::Format::Xlsx;
        }
    } catch (const ZipArchive::Error &e) {
        throw BookFailure{e.reason};
    }
    throw BookFailure{notAWorkbookReason()};
}

// The format by the file's first bytes; a text file named .csv is a text table.
WorkbookReader::Format detectFormat(const QByteArray &path, const QString &displayPath)
{
    // Reads up to eight bytes, resuming after short reads and EINTR. A read of 0 ends early for
    // short files.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw BookFailure{errnoReason(errno)};
    unsigned char head[8] = {};
    ssize_t got = 0;
    int err = 0;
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
    // A read error takes precedence over any bytes already read.
    if (err)
        throw BookFailure{errnoReason(err)};
    if (got == 0)
        throw BookFailure{QStringLiteral("文件是空的")};
    static const unsigned char compound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Xls is chosen only when all eight bytes match the table.
    if (got == 8 && std::memcmp(head, compound, 8) == 0)
        return WorkbookReader::Format::Xls;
    if (got >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0)
        return zipFormat(path);
    // Content that is not recognised is accepted as a text table only when the shown name ends in
    // .csv, in any case, so data.CSV passes. openText() skips this check altogether.
    if (displayPath.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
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

// path is the file actually read, and shownAs is the name used for detection and for the CSV sheet
// name. close() runs first, and m_path is set only on success, so a failure leaves no book open.
void WorkbookReader::open(const QString &path, const QString &shownAs)
{
    close();
    const QByteArray bytes = encodeFileName(path);
    try {
        switch (detectFormat(bytes, shownAs)) {
        case Format::Xls: m_book = openXlsBook(bytes); break;
        case Format::Xlsx: m_book = std::make_unique<XlsxBook>(bytes); break;
        case Format::Ods: m_book = std::make_unique<OdsBook>(bytes); break;
        case Format::Csv: m_book = std::make_unique<CsvBook>(bytes, shownAs); break;
        case Format::None: break;
        }
    } catch (const BookFailure &e) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：%2。").arg(path, e.reason));
    } catch (const ZipArchive::Error &e) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：%2。").arg(path, e.reason));
    } catch (const std::bad_alloc &) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：内存不足。").arg(path));
    }
    m_path = path;
}

// Reads the file as a text table with no format detection. Messages and m_path use shownAs rather
// than path.
void WorkbookReader::openText(const QString &path, const QString &shownAs)
{
    close();
    try {
        m_book = std::make_unique<CsvBook>(encodeFileName(path), shownAs);
    } catch (const BookFailure &e) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：%2。").arg(shownAs, e.reason));
    } catch (const std::bad_alloc &) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：内存不足。").arg(shownAs));
    }
    m_path = shownAs;
}

void WorkbookReader::closeSheet()
{
    m_index.reset();
    m_indexField = -1;
    m_fields.clear();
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

void WorkbookReader::openSheet(const QString &name)
{
    closeSheet();
    if (!m_book)
        throw CommandError(QStringLiteral("无法打开表页“%1”：没有打开的工作簿。").arg(name));
    const int index = int(m_book->sheetNames().indexOf(name));
    if (index < 0)
        throw CommandError(QStringLiteral("无法打开表页“%1”：工作簿“%2”中没有这个表页。")
                               .arg(name, m_path));
    QStringList fields;
    Area area;
    try {
        area = m_book->selectSheet(index);
        if (!area.isEmpty()) {
            for (int c = area.left; c <= area.right; ++c) {
                const QString text = m_book->text(area.top, c);
                // An empty header cell is named by its position in the area, so the third column
                // gets F3.
                fields << (text.isEmpty() ? QStringLiteral("F%1").arg(c - area.left + 1) : text);
            }
        }
    } catch (const BookFailure &e) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”中的表页“%2”：%3。")
                               .arg(m_path, name, e.reason));
    } catch (const std::bad_alloc &) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”中的表页“%2”：内存不足。").arg(m_path, name));
    }
    // A name met again is told apart by its count, "名称 (2)", so that
    // choosing it reads its own column.
    const QSet<QString> given(fields.cbegin(), fields.cend());
    QSet<QString> seen;
    for (QString &field : fields) {
        if (seen.contains(field)) {
            const QString base = field;
            for (int n = 2;; ++n) {
                field = QStringLiteral("%1 (%2)").arg(base).arg(n);
                if (!seen.contains(field) && !given.contains(field))
                    break;
            }
        }
        seen.insert(field);
    }
    m_fields = fields;
    m_top = area.top;
    m_left = area.left;
    // The header row is not a record. With top 0 and bottom 10, records are rows 1 to 10, so there
    // are 10 of them.
    m_rows = area.isEmpty() ? 0 : area.bottom - area.top;
    m_sheet = index;
    m_sheetName = name;
}

qsizetype WorkbookReader::recordCount() const
{
    return m_sheet >= 0 ? m_rows : 0;
}

QString WorkbookReader::cellText(qsizetype record, int field) const
{
    if (m_sheet < 0 || record < 0 || record >= m_rows || field < 0 || field >= m_fields.size())
        throw CommandError(QStringLiteral("读取工作簿“%1”时出错：没有这个单元格。").arg(m_path));
    try {
        // Record 0 is the row just under the header.
        return m_book->text(m_top + 1 + int(record), m_left + field);
    } catch (const BookFailure &e) {
        throw CommandError(QStringLiteral("读取工作簿“%1”的表页“%2”时出错：%3。")
                               .arg(m_path, m_sheetName, e.reason));
    }
}

qsizetype WorkbookReader::findRecord(const QString &field, const QString &key) const
{
    const int col = fieldIndex(m_fields, field);
    if (m_sheet < 0 || col < 0)
        return -1;
    // The index is built for one field at a time and kept until another field is searched or the
    // sheet closes.
    if (!m_index || m_indexField != col) {
        m_index = std::make_unique<RecordIndex>(*this, col);
        m_indexField = col;
    }
    return m_index->find(key);
}

QString WorkbookReader::fieldText(qsizetype record, const QString &field) const
{
    const int col = fieldIndex(m_fields, field);
    if (col < 0)
        throw CommandError(QStringLiteral("表页“%1”中没有字段“%2”。").arg(m_sheetName, field));
    return cellText(record, col);
}

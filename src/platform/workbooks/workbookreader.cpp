#include "platform/workbooks/workbookreader.h"

#include "core/celltext.h"
#include "core/errors.h"
#include "platform/workbooks/biffcells.h"
#include "platform/fsnames.h"

#include <freexl.h>
#include <ixion/address.hpp>
#include <ixion/cell_access.hpp>
#include <ixion/model_context.hpp>
#include <orcus/exception.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/spreadsheet/sheet.hpp>
#include <orcus/spreadsheet/styles.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <QDate>
#include <QTime>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace ss = orcus::spreadsheet;

namespace {

// Why a workbook, a sheet or a cell could not be read, in the user's words;
// the reader adds which file and sheet.
struct Failure {
    QString reason;
};

struct Area {
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;
    bool isEmpty() const { return bottom < top || right < left; }
    void add(int row, int col)
    {
        if (isEmpty()) {
            top = bottom = row;
            left = right = col;
            return;
        }
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, col);
        right = std::max(right, col);
    }
};

QString errnoReason(int err)
{
    switch (err) {
    case ENOENT: return QStringLiteral("文件不存在");
    case EACCES:
    case EPERM: return QStringLiteral("没有读取这个文件的权限");
    case EISDIR: return QStringLiteral("这是一个目录，不是文件");
    default: return QStringLiteral("无法读取文件（%1）").arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

const QString &notAWorkbook()
{
    static const QString text = QStringLiteral("不是可读的工作簿（只能读取 .xls、.xlsx 和 .ods 格式）");
    return text;
}

const QString &damaged()
{
    static const QString text = QStringLiteral("文件已损坏或内容不完整");
    return text;
}

// Reads the whole file; used only to explain a failure.
QByteArray readAll(const QByteArray &path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buf, n);
    }
    ::close(fd);
    return data;
}

// An Excel 2007+ workbook saved with a password is a compound file holding an
// "EncryptedPackage" stream instead of a zip archive.
bool isEncryptedPackage(const QByteArray &path)
{
    static const char16_t name[] = u"EncryptedPackage";
    const QByteArray utf16(reinterpret_cast<const char *>(name), sizeof name - sizeof(char16_t));
    return readAll(path).contains(utf16);
}

// ---------------------------------------------------------------------------
// Telling the format from the content

WorkbookReader::Format zipFormat(const QByteArray &path)
{
    try {
        orcus::zip_archive_stream_fd stream(path.constData());
        orcus::zip_archive zip(&stream);
        zip.load();
        bool hasMimetype = false;
        bool hasContentTypes = false;
        for (size_t i = 0; i < zip.get_file_entry_count(); ++i) {
            const std::string_view name = zip.get_file_entry_name(i);
            hasMimetype = hasMimetype || name == "mimetype";
            hasContentTypes = hasContentTypes || name == "[Content_Types].xml";
        }
        std::vector<unsigned char> buf;
        if (hasMimetype && zip.read_file_entry("mimetype", buf)) {
            const std::string_view type(reinterpret_cast<const char *>(buf.data()), buf.size());
            if (type.starts_with("application/vnd.oasis.opendocument.spreadsheet"))
                return WorkbookReader::Format::Ods;
            throw Failure{QStringLiteral("这是 OpenDocument 文件，但不是电子表格")};
        }
        if (hasContentTypes && zip.read_file_entry("[Content_Types].xml", buf)) {
            const std::string_view types(reinterpret_cast<const char *>(buf.data()), buf.size());
            if (types.find("spreadsheetml") != std::string_view::npos)
                return WorkbookReader::Format::Xlsx;
        }
    } catch (const Failure &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw Failure{QStringLiteral("内存不足")};
    } catch (...) {
        throw Failure{damaged()};
    }
    throw Failure{notAWorkbook()};
}

WorkbookReader::Format detectFormat(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure{errnoReason(errno)};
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
    if (err)
        throw Failure{errnoReason(err)};
    if (got == 0)
        throw Failure{QStringLiteral("文件是空的")};
    static const unsigned char compound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (got == 8 && std::memcmp(head, compound, 8) == 0)
        return WorkbookReader::Format::Xls;
    if (got >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0)
        return zipFormat(path);
    throw Failure{notAWorkbook()};
}

} // namespace

// ---------------------------------------------------------------------------
// The workbook behind the reader: one implementation per library.

class WorkbookReader::Book
{
public:
    virtual ~Book() = default;
    virtual Format format() const = 0;
    virtual QStringList sheetNames() const = 0;
    // Makes the sheet the one text() reads and returns the area holding cells.
    virtual Area selectSheet(int index) = 0;
    virtual QString text(int row, int col) const = 0;
};

namespace {

// ---------------------------------------------------------------------------
// Excel 97-2003 through FreeXL

QString freexlReason(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("文件不存在或无法读取");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("内存不足");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return notAWorkbook();
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("文件中没有 Excel 工作簿");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return QStringLiteral("文件使用了无法识别的字符集");
    default: return damaged() + QStringLiteral("（错误代码 %1）").arg(rc);
    }
}

class XlsBook final : public WorkbookReader::Book
{
public:
    explicit XlsBook(const QByteArray &path)
    {
        int rc = freexl_open(path.constData(), &m_handle);
        if (rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND && isEncryptedPackage(path))
            fail(QStringLiteral("文件有密码保护"));
        if (rc != FREEXL_OK)
            fail(freexlReason(rc));
        unsigned int info = 0;
        rc = freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info);
        if (rc != FREEXL_OK)
            fail(freexlReason(rc));
        if (info == FREEXL_BIFF_OBFUSCATED)
            fail(QStringLiteral("文件有密码保护"));
        unsigned int count = 0;
        rc = freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count);
        if (rc != FREEXL_OK)
            fail(freexlReason(rc));
        for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
            const char *name = nullptr;
            rc = freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name);
            if (rc != FREEXL_OK)
                fail(freexlReason(rc));
            m_names << QString::fromUtf8(name ? name : "");
        }
        // FreeXL reads formula cells as empty and booleans as numbers; what
        // the file stores for those cells comes from our own pass over it.
        const std::vector<biff::StoredSheet> stored = biff::storedCells(readAll(path));
        for (int i = 0; i < int(m_names.size()); ++i) {
            const biff::StoredSheet *match = nullptr;
            if (i < int(stored.size()) && stored[size_t(i)].name == m_names.at(i)) {
                match = &stored[size_t(i)];
            } else {
                for (const biff::StoredSheet &s : stored) {
                    if (s.name == m_names.at(i)) {
                        match = &s;
                        break;
                    }
                }
            }
            m_stored.push_back(match ? match->cells : decltype(match->cells){});
        }
    }

    ~XlsBook() override { freexl_close(m_handle); }

    WorkbookReader::Format format() const override { return WorkbookReader::Format::Xls; }
    QStringList sheetNames() const override { return m_names; }

    Area selectSheet(int index) override
    {
        int rc = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(m_handle, &rows, &cols);
        if (rc != FREEXL_OK)
            throw Failure{freexlReason(rc)};
        m_rows = rows;
        m_cols = cols;
        m_extra = size_t(index) < m_stored.size() ? &m_stored[size_t(index)] : nullptr;
        // FreeXL gives the counts from A1 on; the table starts at the first
        // row and column that hold a cell.
        Area area;
        FreeXL_CellValue v;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                rc = freexl_get_cell_value(m_handle, r, c, &v);
                if (rc != FREEXL_OK)
                    throw Failure{freexlReason(rc)};
                if (v.type != FREEXL_CELL_NULL)
                    area.add(int(r), int(c));
            }
        }
        if (m_extra) {
            for (const auto &[key, text] : *m_extra) {
                const unsigned int r = key >> 16;
                const unsigned int c = key & 0xFFFF;
                if (r < rows && c < cols)  // the sheet's own extent bounds a damaged record
                    area.add(int(r), int(c));
            }
        }
        return area;
    }

    QString text(int row, int col) const override
    {
        if (unsigned(row) >= m_rows || unsigned(col) >= m_cols)
            return QString();
        if (m_extra) {
            const auto it = m_extra->find(biff::cellKey(row, col));
            if (it != m_extra->end())
                return it->second;
        }
        FreeXL_CellValue v;
        const int rc = freexl_get_cell_value(m_handle, static_cast<unsigned int>(row),
                                             static_cast<unsigned short>(col), &v);
        if (rc != FREEXL_OK)
            throw Failure{freexlReason(rc)};
        switch (v.type) {
        case FREEXL_CELL_INT: return QString::number(v.value.int_value);
        case FREEXL_CELL_DOUBLE: return generalNumberText(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:      // "yyyy-mm-dd"
        case FREEXL_CELL_DATETIME:  // "yyyy-mm-dd hh:mm:ss"
        case FREEXL_CELL_TIME:      // "hh:mm:ss"
            return QString::fromUtf8(v.value.text_value ? v.value.text_value : "");
        default: return QString();
        }
    }

private:
    [[noreturn]] void fail(const QString &reason)
    {
        freexl_close(m_handle);
        m_handle = nullptr;
        throw Failure{reason};
    }

    const void *m_handle = nullptr;
    QStringList m_names;
    // Per sheet: formula results, booleans and error values by cell.
    std::vector<std::unordered_map<quint32, QString>> m_stored;
    const std::unordered_map<quint32, QString> *m_extra = nullptr;  // of the selected sheet
    unsigned int m_rows = 0;
    unsigned int m_cols = 0;
};

// ---------------------------------------------------------------------------
// Excel 2007+ and OpenDocument through orcus

// Cells that the file marks as dates (OpenDocument date cells, for one, whose
// style link orcus does not keep): sheet, row and column in one key.
using DateCells = std::unordered_map<quint64, NumberFormatKind>;

quint64 cellKey(int sheet, int row, int col)
{
    return (quint64(quint32(sheet)) << 40) | (quint64(quint32(row)) << 16) | quint64(quint16(col));
}

// Passes every cell on to the document and notes the cells given as dates.
class RecordingSheet final : public ss::iface::import_sheet
{
public:
    RecordingSheet(ss::iface::import_sheet *inner, int index, DateCells &dates)
        : m_inner(inner), m_index(index), m_dates(dates) {}

    ss::iface::import_sheet_view *get_sheet_view() override { return m_inner->get_sheet_view(); }
    ss::iface::import_sheet_properties *get_sheet_properties() override { return m_inner->get_sheet_properties(); }
    ss::iface::import_data_table *get_data_table() override { return m_inner->get_data_table(); }
    ss::iface::import_auto_filter *get_auto_filter() override { return m_inner->get_auto_filter(); }
    ss::iface::import_table *get_table() override { return m_inner->get_table(); }
    ss::iface::import_conditional_format *get_conditional_format() override { return m_inner->get_conditional_format(); }
    ss::iface::import_named_expression *get_named_expression() override { return m_inner->get_named_expression(); }
    ss::iface::import_array_formula *get_array_formula() override { return m_inner->get_array_formula(); }
    ss::iface::import_formula *get_formula() override { return m_inner->get_formula(); }

    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override
    {
        forget(row, col);
        m_inner->set_auto(row, col, s);
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override
    {
        forget(row, col);
        m_inner->set_string(row, col, sindex);
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override
    {
        forget(row, col);
        m_inner->set_value(row, col, value);
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override
    {
        forget(row, col);
        m_inner->set_bool(row, col, value);
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour,
                       int minute, double second) override
    {
        m_inner->set_date_time(row, col, year, month, day, hour, minute, second);
        const bool hasTime = hour != 0 || minute != 0 || second != 0;
        m_dates[cellKey(m_index, row, col)] = hasTime ? NumberFormatKind::DateTime
                                                      : NumberFormatKind::Date;
    }
    void set_format(ss::row_t row, ss::col_t col, size_t xf) override
    {
        m_inner->set_format(row, col, xf);
    }
    void set_format(ss::row_t r1, ss::col_t c1, ss::row_t r2, ss::col_t c2, size_t xf) override
    {
        m_inner->set_format(r1, c1, r2, c2, xf);
    }
    void fill_down_cells(ss::row_t row, ss::col_t col, ss::row_t size) override
    {
        m_inner->fill_down_cells(row, col, size);
    }
    ss::range_size_t get_sheet_size() const override { return m_inner->get_sheet_size(); }

    ss::iface::import_sheet *inner() const { return m_inner; }

private:
    void forget(ss::row_t row, ss::col_t col)
    {
        if (!m_dates.empty())
            m_dates.erase(cellKey(m_index, row, col));
    }

    ss::iface::import_sheet *m_inner;
    int m_index;
    DateCells &m_dates;
};

class RecordingFactory final : public ss::iface::import_factory
{
public:
    RecordingFactory(ss::import_factory &inner, DateCells &dates) : m_inner(inner), m_dates(dates) {}

    ss::iface::import_global_settings *get_global_settings() override { return m_inner.get_global_settings(); }
    ss::iface::import_shared_strings *get_shared_strings() override { return m_inner.get_shared_strings(); }
    ss::iface::import_named_expression *get_named_expression() override { return m_inner.get_named_expression(); }
    ss::iface::import_styles *get_styles() override { return m_inner.get_styles(); }
    ss::iface::import_reference_resolver *get_reference_resolver(ss::formula_ref_context_t cxt) override
    {
        return m_inner.get_reference_resolver(cxt);
    }
    ss::iface::import_pivot_cache_definition *create_pivot_cache_definition(ss::pivot_cache_id_t id) override
    {
        return m_inner.create_pivot_cache_definition(id);
    }
    ss::iface::import_pivot_cache_records *create_pivot_cache_records(ss::pivot_cache_id_t id) override
    {
        return m_inner.create_pivot_cache_records(id);
    }
    ss::iface::import_sheet *append_sheet(ss::sheet_t index, std::string_view name) override
    {
        return wrap(m_inner.append_sheet(index, name), int(index));
    }
    ss::iface::import_sheet *get_sheet(std::string_view name) override
    {
        ss::iface::import_sheet *s = m_inner.get_sheet(name);
        return s ? wrap(s, -1) : nullptr;
    }
    ss::iface::import_sheet *get_sheet(ss::sheet_t index) override
    {
        return wrap(m_inner.get_sheet(index), int(index));
    }
    void finalize() override { m_inner.finalize(); }

private:
    ss::iface::import_sheet *wrap(ss::iface::import_sheet *sheet, int index)
    {
        if (!sheet)
            return nullptr;
        for (RecordingSheet &s : m_sheets) {
            if (s.inner() == sheet)
                return &s;
        }
        if (index < 0)
            return sheet;  // a sheet the filter never appended; nothing to note
        m_sheets.emplace_back(sheet, index, m_dates);
        return &m_sheets.back();
    }

    ss::import_factory &m_inner;
    DateCells &m_dates;
    std::deque<RecordingSheet> m_sheets;  // stable addresses
};

// Cells of an OpenDocument sheet that the orcus import leaves out: booleans,
// percentages, currencies and times, and formula results other than numbers
// (a text result, for one, would read as an error). Positions are counted as
// the import counts them, so that they meet its cells.
using StoredCells = std::unordered_map<quint64, QString>;

QString durationText(QStringView iso)
{
    static const QRegularExpression re(
        QStringLiteral("^-?P(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:\\.\\d*)?)S)?)?$"));
    const QRegularExpressionMatch m = re.match(iso);
    if (!m.hasMatch())
        return iso.toString();
    const double seconds = m.capturedView(1).toLongLong() * 86400.0 + m.capturedView(2).toLongLong() * 3600.0
                           + m.capturedView(3).toLongLong() * 60.0 + m.capturedView(4).toDouble();
    const long long total = std::llround(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString isoDateText(QStringView iso)
{
    const QDate date = QDate::fromString(iso.left(10).toString(), Qt::ISODate);
    if (!date.isValid())
        return iso.toString();
    const QTime time = QTime::fromString(iso.mid(11, 8).toString(), Qt::ISODate);
    const QString dateText = date.toString(QStringLiteral("yyyy-MM-dd"));
    return time.isValid() && time != QTime(0, 0)
               ? dateText + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"))
               : dateText;
}

// The text of the paragraphs inside the current cell element, which it consumes.
QString paragraphsText(QXmlStreamReader &xml)
{
    static const QString textNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    QString out;
    int paragraphs = 0;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.namespaceUri() == textNs) {
                if (xml.name() == QLatin1String("p") && paragraphs++ > 0)
                    out += QLatin1Char('\n');
                else if (xml.name() == QLatin1String("s"))
                    out += QString(std::clamp(xml.attributes().value(textNs, QStringLiteral("c")).toInt(), 1, 1000),
                                   QLatin1Char(' '));
                else if (xml.name() == QLatin1String("tab"))
                    out += QLatin1Char('\t');
                else if (xml.name() == QLatin1String("line-break"))
                    out += QLatin1Char('\n');
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            out += xml.text();
            break;
        default:
            break;
        }
    }
    return out;
}

StoredCells odsDroppedCells(const QByteArray &path)
{
    StoredCells out;
    std::vector<unsigned char> content;
    try {
        orcus::zip_archive_stream_fd stream(path.constData());
        orcus::zip_archive zip(&stream);
        zip.load();
        if (!zip.read_file_entry("content.xml", content))
            return out;
    } catch (...) {
        return out;
    }
    QByteArrayView bytes(content.data(), qsizetype(content.size()));
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);  // the archive reader ends the text with a NUL
    // Most tables hold none of these; skip the second reading then.
    if (!bytes.contains("formula") && !bytes.contains("boolean") && !bytes.contains("percentage")
        && !bytes.contains("currency") && !bytes.contains("time-value"))
        return out;

    static const QString officeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    static const QString tableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    static const QString calcextNs =
        QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), bytes.size()));
    QStringList elements;  // qualified element names from the root
    int sheet = -1;
    qsizetype sheetDepth = -1;  // depth of the current sheet's table element
    qint64 row = 0;
    qint64 col = 0;
    qint64 rowRepeat = 1;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (xml.namespaceUri() == tableNs && xml.name() == QLatin1String("table-row") && sheetDepth >= 0)
                row += rowRepeat;
            if (sheetDepth >= 0 && elements.size() - 1 == sheetDepth)
                sheetDepth = -1;
            if (!elements.isEmpty())
                elements.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const bool parentIsSpreadsheet = !elements.isEmpty() && elements.last() == QLatin1String("office:spreadsheet");
        elements << (xml.namespaceUri() == officeNs ? QStringLiteral("office:") : QString()) + xml.name().toString();
        if (xml.namespaceUri() != tableNs)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("table") && parentIsSpreadsheet) {
            ++sheet;
            sheetDepth = elements.size() - 1;
            row = 0;
        } else if (xml.name() == QLatin1String("table-row") && sheetDepth >= 0) {
            col = 0;
            rowRepeat = std::max(1LL, a.value(tableNs, QStringLiteral("number-rows-repeated")).toLongLong());
        } else if (xml.name() == QLatin1String("table-cell") && sheetDepth >= 0) {
            const qint64 repeat = std::clamp(
                a.value(tableNs, QStringLiteral("number-columns-repeated")).toLongLong(), 1LL, 16384LL);
            const bool formula = !a.value(tableNs, QStringLiteral("formula")).isEmpty();
            const QStringView type = a.value(officeNs, QStringLiteral("value-type"));
            const bool imported = type == QLatin1String("float")
                                  || (!formula && (type == QLatin1String("string") || type == QLatin1String("date")));
            std::optional<QString> text;
            if (!imported) {
                if (type == QLatin1String("boolean")) {
                    text = a.value(officeNs, QStringLiteral("boolean-value")) == QLatin1String("true")
                               ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (type == QLatin1String("percentage") || type == QLatin1String("currency")) {
                    bool ok = false;
                    const double v = a.value(officeNs, QStringLiteral("value")).toDouble(&ok);
                    if (ok)
                        text = generalNumberText(v);
                } else if (type == QLatin1String("time")) {
                    text = durationText(a.value(officeNs, QStringLiteral("time-value")));
                } else if (type == QLatin1String("date")) {
                    text = isoDateText(a.value(officeNs, QStringLiteral("date-value")));
                } else if (type == QLatin1String("string")) {
                    const bool error = a.value(calcextNs, QStringLiteral("value-type")) == QLatin1String("error");
                    if (a.hasAttribute(officeNs, QStringLiteral("string-value")) && !error) {
                        text = a.value(officeNs, QStringLiteral("string-value")).toString();
                    } else {
                        text = paragraphsText(xml);
                        elements.removeLast();  // the cell's end was read with its text
                    }
                }
            }
            if (text) {
                for (qint64 i = 0; i < repeat && row < (1 << 20) && col + i < 16384; ++i)
                    out[cellKey(sheet, int(row), int(col + i))] = *text;
            }
            col += repeat;
        }
    }
    if (xml.hasError())
        out.clear();  // the import failed on it too, or read only part of it
    return out;
}

class OrcusBook final : public WorkbookReader::Book
{
public:
    OrcusBook(const QByteArray &path, WorkbookReader::Format format)
        : m_format(format), m_doc(ss::range_size_t{1048576, 16384})
    {
        try {
            ss::import_factory inner(m_doc);
            RecordingFactory factory(inner, m_dateCells);
            if (format == WorkbookReader::Format::Xlsx) {
                orcus::orcus_xlsx filter(&factory);
                filter.read_file(path.toStdString());
            } else {
                orcus::orcus_ods filter(&factory);
                filter.read_file(path.toStdString());
            }
            const orcus::date_time_t origin = m_doc.get_origin_date();
            m_origin = QDate(origin.year, origin.month, origin.day);
            if (!m_origin.isValid())
                m_origin = QDate(1899, 12, 30);
            const ss::styles &styles = m_doc.get_styles();
            for (size_t i = 0; i < styles.get_number_format_count(); ++i) {
                if (const ss::number_format_t *nf = styles.get_number_format(i)) {
                    const QString code = QString::fromUtf8(nf->format_string.data(),
                                                           qsizetype(nf->format_string.size()));
                    m_formatKinds.emplace(nf->identifier, numberFormatKind(code));
                }
            }
            for (size_t i = 0; i < m_doc.get_sheet_count(); ++i) {
                const std::string_view name = m_doc.get_sheet_name(ss::sheet_t(i));
                m_names << QString::fromUtf8(name.data(), qsizetype(name.size()));
            }
            if (format == WorkbookReader::Format::Ods)
                m_stored = odsDroppedCells(path);
        } catch (const std::bad_alloc &) {
            throw Failure{QStringLiteral("内存不足")};
        } catch (const orcus::zip_error &) {
            throw Failure{damaged() + QStringLiteral("（压缩内容无法解开）")};
        } catch (const orcus::general_error &) {
            throw Failure{damaged() + QStringLiteral("（内容无法解析）")};
        } catch (...) {
            throw Failure{damaged()};
        }
        if (m_names.isEmpty())
            throw Failure{QStringLiteral("文件中没有表页")};
    }

    WorkbookReader::Format format() const override { return m_format; }
    QStringList sheetNames() const override { return m_names; }

    Area selectSheet(int index) override
    {
        try {
            m_sheet = m_doc.get_sheet(ss::sheet_t(index));
            if (!m_sheet)
                throw Failure{QStringLiteral("表页不存在")};
            m_index = index;
            Area area;
            const ixion::abs_range_t range = m_sheet->get_data_range();
            if (range.valid()) {
                area.add(range.first.row, range.first.column);
                area.add(range.last.row, range.last.column);
            }
            for (const auto &[key, text] : m_stored) {
                if (int(key >> 40) == index)
                    area.add(int((key >> 16) & 0xFFFFFF), int(key & 0xFFFF));
            }
            return area;
        } catch (const Failure &) {
            throw;
        } catch (...) {
            throw Failure{damaged()};
        }
    }

    QString text(int row, int col) const override
    {
        if (!m_stored.empty()) {
            const auto it = m_stored.find(cellKey(m_index, row, col));
            if (it != m_stored.end())
                return it->second;
        }
        try {
            const ixion::cell_access cell =
                m_doc.get_model_context().get_cell_access(ixion::abs_address_t(m_index, row, col));
            switch (cell.get_value_type()) {
            case ixion::cell_value_t::string: {
                const std::string_view s = cell.get_string_value();
                return QString::fromUtf8(s.data(), qsizetype(s.size()));
            }
            case ixion::cell_value_t::numeric: {
                const double v = cell.get_numeric_value();
                if (!std::isfinite(v))
                    return QString();  // a formula stored without its result
                const NumberFormatKind kind = kindOf(row, col);
                return kind == NumberFormatKind::Number ? generalNumberText(v)
                                                        : serialDateText(v, m_origin, kind);
            }
            case ixion::cell_value_t::boolean:
                return cell.get_boolean_value() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            case ixion::cell_value_t::error: {
                const std::string_view e = ixion::get_formula_error_name(cell.get_error_value());
                return QString::fromLatin1(e.data(), qsizetype(e.size()));
            }
            default:
                return QString();
            }
        } catch (...) {
            throw Failure{QStringLiteral("单元格无法读取")};
        }
    }

private:
    NumberFormatKind kindOf(int row, int col) const
    {
        if (!m_dateCells.empty()) {
            const auto it = m_dateCells.find(cellKey(m_index, row, col));
            if (it != m_dateCells.end())
                return it->second;
        }
        // OpenDocument dates were all noted while reading; its style indexes
        // mean something else.
        if (m_format != WorkbookReader::Format::Xlsx)
            return NumberFormatKind::Number;
        const ss::cell_format_t *cf = m_doc.get_styles().get_cell_format(m_sheet->get_cell_format(row, col));
        if (!cf)
            return NumberFormatKind::Number;
        // In Excel 2007+ files the cell format holds the format's identifier.
        const auto it = m_formatKinds.find(cf->number_format);
        return it != m_formatKinds.end() ? it->second
                                         : builtinNumberFormatKind(int(cf->number_format));
    }

    WorkbookReader::Format m_format;
    ss::document m_doc;
    DateCells m_dateCells;
    StoredCells m_stored;  // what the import left out
    std::unordered_map<size_t, NumberFormatKind> m_formatKinds;
    QDate m_origin;
    QStringList m_names;
    const ss::sheet *m_sheet = nullptr;
    int m_index = -1;
};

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
    close();
    const QByteArray bytes = encodeFileName(path);
    try {
        const Format f = detectFormat(bytes);
        if (f == Format::Xls)
            m_book = std::make_unique<XlsBook>(bytes);
        else
            m_book = std::make_unique<OrcusBook>(bytes, f);
    } catch (const Failure &e) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：%2。").arg(path, e.reason));
    } catch (const std::bad_alloc &) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”：内存不足。").arg(path));
    }
    m_path = path;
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
                fields << (text.isEmpty() ? QStringLiteral("F%1").arg(c - area.left + 1) : text);
            }
        }
    } catch (const Failure &e) {
        throw CommandError(QStringLiteral("无法打开工作簿“%1”中的表页“%2”：%3。")
                               .arg(m_path, name, e.reason));
    }
    m_fields = fields;
    m_top = area.top;
    m_left = area.left;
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
        return m_book->text(m_top + 1 + int(record), m_left + field);
    } catch (const Failure &e) {
        throw CommandError(QStringLiteral("读取工作簿“%1”的表页“%2”时出错：%3。")
                               .arg(m_path, m_sheetName, e.reason));
    }
}

qsizetype WorkbookReader::findRecord(const QString &field, const QString &key) const
{
    const int col = fieldIndex(m_fields, field);
    if (m_sheet < 0 || col < 0)
        return -1;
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

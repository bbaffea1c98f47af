#include "workbooks/xlsbook.h"

#include "core/celltext.h"
#include "workbooks/biffcells.h"

#include <freexl.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The whole file, for our own pass over its records and to explain a failure.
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

QString freexlReason(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("文件不存在或无法读取");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("内存不足");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return notAWorkbookReason();
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("文件中没有 Excel 工作簿");
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return QStringLiteral("文件使用了无法识别的字符集");
    default: return damagedReason() + QStringLiteral("（错误代码 %1）").arg(rc);
    }
}

// What our own reading leaves to FreeXL: an old workbook in a compound file
// that is neither BIFF5/8 nor an Excel 2.x-4.0 worksheet.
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
        if (!m_handle)
            fail(damagedReason());  // FreeXL gives up on some records without saying so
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
            throw BookFailure{freexlReason(rc)};
        m_rows = rows;
        m_cols = cols;
        // FreeXL gives the counts from A1 on; the table starts at the first
        // row and column that hold a cell.
        Area area;
        FreeXL_CellValue v;
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                rc = freexl_get_cell_value(m_handle, r, c, &v);
                if (rc != FREEXL_OK)
                    throw BookFailure{freexlReason(rc)};
                if (v.type != FREEXL_CELL_NULL)
                    area.add(int(r), int(c));
            }
        }
        return area;
    }

    QString text(int row, int col) const override
    {
        if (unsigned(row) >= m_rows || unsigned(col) >= m_cols)
            return QString();
        FreeXL_CellValue v;
        const int rc = freexl_get_cell_value(m_handle, static_cast<unsigned int>(row),
                                             static_cast<unsigned short>(col), &v);
        if (rc != FREEXL_OK)
            throw BookFailure{freexlReason(rc)};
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
        throw BookFailure{reason};
    }

    const void *m_handle = nullptr;
    QStringList m_names;
    unsigned int m_rows = 0;
    unsigned int m_cols = 0;
};

} // namespace

class BiffBook final : public WorkbookReader::Book
{
public:
    explicit BiffBook(biff::Workbook &&book) : m_book(std::move(book))
    {
        for (const biff::Sheet &s : m_book.sheets)
            m_names << s.name;
        if (m_names.isEmpty())
            throw BookFailure{QStringLiteral("文件中没有表页")};
    }

    WorkbookReader::Format format() const override { return WorkbookReader::Format::Xls; }
    QStringList sheetNames() const override { return m_names; }
    Area selectSheet(int index) override
    {
        if (index < 0 || size_t(index) >= m_book.sheets.size())
            throw BookFailure{QStringLiteral("表页不存在")};
        m_selected = &m_book.sheets[size_t(index)].cells;
        uncomputed = m_book.sheets[size_t(index)].uncomputed;
        return m_selected->area();
    }
    QString text(int row, int col) const override { return m_selected ? m_selected->text(row, col) : QString(); }
    int firstFilledRow(int row, const Area &) const override { return m_selected ? m_selected->firstFilledRow(row) : -1; }

private:
    biff::Workbook m_book;
    QStringList m_names;
    const SheetCells *m_selected = nullptr;
};

std::unique_ptr<WorkbookReader::Book> openXlsBook(const QByteArray &path)
{
    biff::Workbook book = biff::readWorkbook(readAll(path));
    // An Excel 4 worksheet names no sheet: it is the file, as spreadsheets show it.
    for (biff::Sheet &s : book.sheets) {
        if (s.name.isEmpty())
            s.name = QFileInfo(QFile::decodeName(path)).completeBaseName();
        if (s.name.isEmpty())
            s.name = QStringLiteral("Sheet1");
    }
    switch (book.status) {
    case biff::Status::Ok: return std::make_unique<BiffBook>(std::move(book));
    case biff::Status::NotBiff8: return std::make_unique<XlsBook>(path);
    case biff::Status::OldBundle:
        throw BookFailure{QStringLiteral("这是 Excel 4.0 的多表页工作簿（或图表、宏表），无法读取；"
                                         "请在电子表格程序中另存为 .xlsx")};
    case biff::Status::Encrypted: throw BookFailure{QStringLiteral("文件有密码保护")};
    case biff::Status::NoWorkbook: throw BookFailure{QStringLiteral("文件中没有 Excel 工作簿")};
    case biff::Status::Damaged: break;
    }
    throw BookFailure{damagedReason()};
}

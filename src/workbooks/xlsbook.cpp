/*
 * Opens a .xls file: reads the whole file into memory, passes the bytes to biff::readWorkbook,
 * names any unnamed sheet, then either wraps the parsed workbook in BiffBook or throws a
 * BookFailure chosen by the parse status. BiffBook owns the parsed sheets and serves cell text
 * from whichever sheet selectSheet last picked. Before any selection it reports empty text and no
 * filled row (-1).
 */
#include "workbooks/xlsbook.h"

#include "workbooks/biffcells.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The whole file, for our own pass over its records and to explain a failure.
QByteArray readAll(const QByteArray &path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened yields an empty array rather than an error here.
    if (fd < 0)
        return data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read cut short by a signal is retried; any other error, like end of file, stops the
        // loop and keeps the bytes read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buf, n);
    }
    ::close(fd);
    return data;
}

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
        // The pointer aims into m_book, which this object owns, so it stays valid as long as the
        // BiffBook does.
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
    // An Excel 2-4 worksheet names no sheet; LibreOffice calls it Sheet1, and
    // so do we: the path may be a descriptor's, whose number names nothing.
    for (biff::Sheet &s : book.sheets) {
        if (s.name.isEmpty())
            s.name = QStringLiteral("Sheet1");
    }
    switch (book.status) {
    case biff::Status::Ok: return std::make_unique<BiffBook>(std::move(book));
    case biff::Status::OldBundle:
        throw BookFailure{QStringLiteral("这是 Excel 4.0 的多表页工作簿（或图表、宏表），无法读取；"
                                         "请在电子表格程序中另存为 .xlsx")};
    case biff::Status::Encrypted: throw BookFailure{QStringLiteral("文件有密码保护")};
    case biff::Status::NoWorkbook: throw BookFailure{QStringLiteral("文件中没有 Excel 工作簿")};
    // Damaged leaves the switch and ends in the throw below, with the text damagedReason() gives.
    case biff::Status::Damaged: break;
    }
    throw BookFailure{damagedReason()};
}

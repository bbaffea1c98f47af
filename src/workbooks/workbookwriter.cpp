#include "workbooks/workbookwriter.h"
#include "core/errortext.h"

#include "core/listexport.h"
#include "workbooks/xlsformat.h"
#include "workbooks/zipcheck.h"

#include <QByteArray>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kXlsxMaxRows = 1048576;

QString osReason(int err)
{
    return systemErrorText(err);
}

// Characters an .xlsx text cannot hold as they are: they travel as "_xHHHH_".
// Tab and line feed stay as they are (Office rejects them escaped).
bool needsXlsxEscape(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF;
}

// The text as an .xlsx cell stores it. Readers turn every "_xHHHH_" into the
// character U+HHHH, so a text that would read as one keeps its underscore as
// "_x005F_", and the characters above are written as such sequences.
QString xlsxText(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *p = text.constData();
    const auto isHex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    // An underscore that, as written, would start an escape sequence.
    const auto startsEscape = [&](qsizetype i) {
        return p[i] == u'_' && i + 6 < n && p[i + 1] == u'x' && isHex(p[i + 2]) && isHex(p[i + 3])
               && isHex(p[i + 4]) && isHex(p[i + 5]) && (p[i + 6] == u'_' || needsXlsxEscape(p[i + 6]));
    };
    qsizetype i = 0;
    while (i < n && !needsXlsxEscape(p[i]) && !startsEscape(i))
        ++i;
    if (i == n)
        return text;
    QString out = text.left(i);
    for (; i < n; ++i) {
        if (needsXlsxEscape(p[i]) || startsEscape(i)) {
            out += QLatin1String("_x")
                   + QString::number(p[i].unicode(), 16).toUpper().rightJustified(4, u'0')
                   + QLatin1Char('_');
        } else {
            out += p[i];
        }
    }
    return out;
}

// Counts the cells and rows in the sheet's XML as it is read back.
class SheetTally
{
public:
    void feed(const char *p, size_t n)
    {
        // A tag cut at the edge of a piece is completed by the next one: the
        // last bytes of each piece wait for the next.
        const size_t take = std::min(n, sizeof m_buf - m_carry);
        std::memcpy(m_buf + m_carry, p, take);
        count(m_buf, m_carry + take, m_carry, m_carry);
        count(p, n, n, 0);
        const size_t keep = kTag - 1;
        if (n >= keep) {
            std::memcpy(m_buf, p + n - keep, keep);
            m_carry = keep;
        } else {  // a tiny piece: the carried bytes move up
            const size_t total = m_carry + take;
            m_carry = std::min(total, keep);
            std::memmove(m_buf, m_buf + total - m_carry, m_carry);
        }
    }
    quint64 cells = 0;
    quint64 rows = 0;

private:
    static constexpr size_t kTag = 5;  // "<row " is the longest tag looked for

    // Counts the tags that start before limit, end past minEnd and lie
    // within p[0, n): the carried bytes count only tags they had cut.
    void count(const char *p, size_t n, size_t limit, size_t minEnd)
    {
        const char *end = p + n;
        const char *stop = p + std::min(limit, n);
        for (const char *q = p; q < stop;) {
            q = static_cast<const char *>(std::memchr(q, '<', size_t(stop - q)));
            if (!q)
                break;
            const size_t at = size_t(q - p);
            if (end - q >= 3 && at + 3 > minEnd && q[1] == 'c' && q[2] == ' ')
                ++cells;
            else if (end - q >= 5 && at + 5 > minEnd && q[1] == 'r' && q[2] == 'o' && q[3] == 'w'
                     && q[4] == ' ')
                ++rows;
            ++q;
        }
    }

    char m_buf[2 * kTag] = {};
    size_t m_carry = 0;
};

} // namespace

WorkbookWriter::Format WorkbookWriter::formatFor(const QString &path)
{
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? Format::Xlsx : Format::Xls;
}

QString WorkbookWriter::limitReason(const TextBlock &block, Format format)
{
    if (format == Format::Xls && block.rows > xls::kMaxRows) {
        return QStringLiteral("列表有 %1 行（含表头），超过了 .xls 格式每个工作表 %2 行的上限。"
                              "请改存为 .xlsx 文件（文件名以 .xlsx 结尾）。")
            .arg(block.rows)
            .arg(xls::kMaxRows);
    }
    if (format == Format::Xlsx && block.rows > kXlsxMaxRows) {
        return QStringLiteral("列表有 %1 行（含表头），超过了 .xlsx 格式每个工作表 %2 行的上限。")
            .arg(block.rows)
            .arg(kXlsxMaxRows);
    }
    for (size_t i = 0; i < block.cells.size(); ++i) {
        if (block.cells[i].size() > xls::kMaxTextLength) {
            return QStringLiteral("第 %1 行第 %2 列的文字超过了单元格 %3 个字符的上限。")
                .arg(i / size_t(block.cols) + 1)
                .arg(i % size_t(block.cols) + 1)
                .arg(xls::kMaxTextLength);
        }
    }
    return {};
}

QByteArray WorkbookWriter::xlsFile(const TextBlock &block, const std::function<void(int)> &progress)
{
    int done = 0;
    return xls::workbookFile(block, sheetName(), [&] {
        if (progress)
            progress(done);
        done = std::min(done + 4096, block.rows);
    });
}

bool WorkbookWriter::writeXlsx(const QByteArray &path, const QByteArray &stageDirIn, const TextBlock &block,
                               QString *reason, const std::function<void(int)> &progress)
{
    // The library does not check its writes to the staged sheet: what it
    // finally wrote is read back below.
    QByteArray stageDir = stageDirIn;
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = stageDir.data();
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    if (!wb) {
        *reason = QStringLiteral("无法创建工作簿");
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, WorkbookWriter::sheetName().toUtf8().constData());
    lxw_error err = ws ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    quint64 cells = 0, rows = 0;
    for (int row = 0; row < block.rows && err == LXW_NO_ERROR; ++row) {
        bool any = false;
        for (int col = 0; col < block.cols && err == LXW_NO_ERROR; ++col) {
            const QString &text = block.at(row, col);
            if (text.isEmpty())
                continue;
            err = worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col),
                                         xlsxText(wellFormedText(text)).toUtf8().constData(), nullptr);
            ++cells;
            any = true;
        }
        rows += any;
        if (progress && row % 4096 == 4095)
            progress(row + 1);
    }
    if (progress)
        progress(block.rows);
    errno = 0;
    const lxw_error closed = workbook_close(wb);
    if (err == LXW_NO_ERROR)
        err = closed;
    if (err != LXW_NO_ERROR) {
        *reason = errno ? osReason(errno) : QStringLiteral("无法写出工作簿（代码 %1）").arg(int(err));
        return false;
    }
    SheetTally tally;
    if (!readZipMember(path, "xl/worksheets/sheet1.xml",
                       [&tally](const char *p, size_t n) { tally.feed(p, n); }, reason))
        return false;
    if (tally.cells != cells || tally.rows != rows) {
        *reason = QStringLiteral("写出的文件不完整（可能磁盘已满）");
        return false;
    }
    return true;
}


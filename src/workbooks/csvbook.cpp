#include "workbooks/csvbook.h"
#include "core/errortext.h"

#include "workbooks/tablewire.h"

#include <QFileInfo>
#include <algorithm>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A text table far larger than any correspondence list.
constexpr qint64 kMaxCsvBytes = qint64(256) << 20;

} // namespace

std::optional<QString> CsvBook::decode(QByteArrayView view)
{
    const auto whole = [](QStringDecoder &decoder, QByteArrayView bytes) -> std::optional<QString> {
        QString text = decoder.decode(bytes);
        if (decoder.hasError() || text.contains(QChar(0)))
            return std::nullopt;
        return text;
    };
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(view.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        return whole(utf16, view.sliced(2));
    }
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    if (auto text = whole(utf8, view))
        return text;
    QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
    if (gb.isValid())
        return whole(gb, view);
    return std::nullopt;
}

QByteArray CsvBook::readFile(const QByteArray &path, qint64 maxBytes)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw BookFailure{QStringLiteral("无法读取文件（%1）").arg(systemErrorText(errno))};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > maxBytes) {
        ::close(fd);
        throw BookFailure{QStringLiteral("文件超过 %1 MB，不予读取").arg(maxBytes >> 20)};
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size) + 1);
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw BookFailure{QStringLiteral("无法读取文件（%1）").arg(systemErrorText(err))};
        }
        if (n == 0)
            break;
        if (bytes.size() + n > maxBytes) {
            ::close(fd);
            throw BookFailure{QStringLiteral("文件超过 %1 MB，不予读取").arg(maxBytes >> 20)};
        }
        bytes.append(buf, n);
    }
    ::close(fd);
    return bytes;
}

QChar CsvBook::separator(QStringView text)
{
    int counts[3] = {};
    const QChar candidates[3] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted)
            for (int i = 0; i < 3; ++i)
                counts[i] += c == candidates[i];
    }
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (counts[i] > counts[best])
            best = i;
    }
    return candidates[best];
}

CsvBook::CsvBook(const QByteArray &path, const QString &displayPath)
    : m_name(QFileInfo(displayPath).completeBaseName())
{
    std::optional<QString> decoded;
    {
        const QByteArray bytes = readFile(path, kMaxCsvBytes);
        decoded = decode(bytes);
    }
    if (!decoded)
        throw UnknownEncoding{};
    // Cells are pieces of the decoded text, not texts of their own: a fresh
    // helper pays for every page of memory it touches.
    m_text = std::move(*decoded);
    const QString &text = m_text;
    // Files named as tab-separated are split at tabs alone.
    const bool tabNamed = displayPath.endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive)
                          || displayPath.endsWith(QLatin1String(".tab"), Qt::CaseInsensitive);
    const QChar sep = tabNamed ? QChar(u'\t') : separator(text);
    // At most one cell per separator or line break, and room for them all
    // from the start: growing copies every cell and touches fresh pages again.
    {
        const auto *u = reinterpret_cast<const char16_t *>(text.utf16());
        const char16_t sepUnit = sep.unicode();
        size_t bound = 1;
        for (qsizetype k = 0; k < text.size(); ++k)
            bound += u[k] == sepUnit || u[k] == u'\n' || u[k] == u'\r';
        m_cells.reserve(std::min<size_t>(bound, kMaxCells));
    }
    // RFC 4180: a field in quotes may hold separators, line breaks and
    // doubled quotes; a line ends with CR LF, LF or CR.
    int row = 0;
    int col = 0;
    qsizetype begin = -1;      // the field's text so far, a piece of m_text
    qsizetype length = 0;
    QString joined;            // or, once a doubled quote split it, its own text
    bool split = false;
    bool quoted = false;       // inside quotes
    bool wasQuoted = false;    // the field began with a quote
    bool fieldStarted = false;
    bool lineHasFields = false;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const auto take = [&](qsizetype from, qsizetype n) {
        if (n <= 0)
            return;
        if (split) {
            joined.append(reinterpret_cast<const QChar *>(p + from), n);
        } else if (begin < 0 || begin + length == from) {
            if (begin < 0)
                begin = from;
            length += n;
        } else {  // not contiguous: from here on the field is its own text
            joined = QString(reinterpret_cast<const QChar *>(p + begin), length);
            joined.append(reinterpret_cast<const QChar *>(p + from), n);
            split = true;
        }
    };
    const auto endField = [&] {
        if (split) {
            addCell(row, col, m_own.size(), joined.size(), true);
            m_own += joined;
        } else if (length > 0 || wasQuoted) {
            addCell(row, col, std::max<qsizetype>(begin, 0), length, false);
        }
        begin = -1;
        length = 0;
        joined.clear();
        split = false;
        wasQuoted = fieldStarted = false;
        ++col;
        lineHasFields = true;
    };
    const auto endLine = [&] {
        if (lineHasFields || fieldStarted || length > 0 || split)
            endField();
        ++row;
        col = 0;
        lineHasFields = false;
    };
    // Runs of plain characters are taken whole, not one character at a time.
    const char16_t s = sep.unicode();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (quoted) {
            qsizetype j = i;
            while (j < n && p[j] != u'"')
                ++j;
            take(i, j - i);
            if (j + 1 < n && p[j + 1] == u'"') {
                take(j, 1);  // the first of the two quotes
                i = j + 2;
            } else {
                quoted = false;
                i = j + 1;
            }
            continue;
        }
        const char16_t c = p[i];
        if (c == u'"' && !fieldStarted) {
            quoted = wasQuoted = fieldStarted = true;
            ++i;
        } else if (c == s) {
            endField();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                ++i;
            endLine();
            ++i;
        } else {
            qsizetype j = i + 1;
            while (j < n && p[j] != s && p[j] != u'\r' && p[j] != u'\n')
                ++j;
            take(i, j - i);
            fieldStarted = true;
            i = j;
        }
    }
    if (fieldStarted || lineHasFields || length > 0 || split)
        endLine();
    m_own.squeeze();
    m_rowStart = rowStarts(m_cells, m_area);
}

void CsvBook::addCell(int row, int col, qsizetype at, qsizetype length, bool own)
{
    if (row >= kMaxRows || col >= kMaxColumns)
        return;  // past what a sheet can hold, as in the workbooks
    if (m_cells.size() >= kMaxCells)
        throw BookFailure{QStringLiteral("表页中的单元格超过 %1 个").arg(kMaxCells)};
    if (length > tablewire::kMaxText)
        length = tablewire::kMaxText;  // no cell of a spreadsheet holds more
    m_cells.push_back({cellKey(row, col), quint32(at), quint32(length) | (own ? kOwn : 0u)});
    m_area.add(row, col);
}

QStringView CsvBook::textView(int row, int col) const
{
    const Cell *c = findCell(m_cells, m_rowStart, m_area, row, col);
    if (!c)
        return QStringView();
    const QString &from = (c->length & kOwn) ? m_own : m_text;
    return QStringView(from.constData() + c->at, qsizetype(c->length & ~kOwn));
}

int CsvBook::firstFilledRow(int row, const Area &) const
{
    return ::firstFilledRow(m_cells, row, [](const Cell &c) { return (c.length & ~kOwn) != 0; });
}

Area CsvBook::selectSheet(int index)
{
    if (index != 0)
        throw BookFailure{QStringLiteral("表页不存在")};
    return m_area;
}

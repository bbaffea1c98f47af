/*
 * Reads a delimited text table into memory as a one-sheet book. The constructor reads the whole
 * file under a size cap, decodes it, picks the separator from the first line and splits fields
 * with a quote-aware scan. Each non-empty or quoted field is stored in m_cells by row and column.
 * selectSheet() then hands out the area of m_cells, and only index 0 exists.
 */
#include "platform/workbooks/csvbook.h"
#include "core/errortext.h"

#include <QFileInfo>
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

QString CsvBook::decode(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    // A leading UTF-8 byte-order mark is dropped before decoding.
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    // Strict UTF-8 is tried first. Text with any invalid sequence is decoded as GB18030 when that
    // codec is available, and otherwise the UTF-8 result is returned as it is.
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    if (gb.isValid())
        return gb.decode(view);
    return text;
}

// Counts each candidate outside quotes on the first line only. Ties go to the earlier candidate,
// so a line with none of them gives a comma. Example: a;b,c;d counts two semicolons and one comma
// and gives ';'.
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
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw BookFailure{QStringLiteral("无法读取文件（%1）").arg(systemErrorText(errno))};
    struct stat st {};
    // The size is checked from fstat and again while reading, because the file can grow between
    // the two.
    if (::fstat(fd, &st) != 0 || st.st_size > kMaxCsvBytes) {
        ::close(fd);
        throw BookFailure{QStringLiteral("文件超过 %1 MB，不予读取").arg(kMaxCsvBytes >> 20)};
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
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
        if (bytes.size() + n > kMaxCsvBytes) {
            ::close(fd);
            throw BookFailure{QStringLiteral("文件超过 %1 MB，不予读取").arg(kMaxCsvBytes >> 20)};
        }
        bytes.append(buf, n);
    }
    ::close(fd);

    const QString text = decode(bytes);
    // The raw bytes are released before parsing, so the file is not held twice.
    bytes.clear();
    const QChar sep = separator(text);
    // RFC 4180: a field in quotes may hold separators, line breaks and
    // doubled quotes; a line ends with CR LF, LF or CR.
    int row = 0;
    int col = 0;
    QString field;
    bool quoted = false;       // inside quotes
    bool wasQuoted = false;    // the field began with a quote
    bool fieldStarted = false;
    bool lineHasFields = false;
    // An empty unquoted field is not stored, while a quoted "" is stored as an empty cell. So a,,b
    // stores only columns 0 and 2.
    const auto endField = [&] {
        if (!field.isEmpty() || wasQuoted)
            m_cells.add(row, col, field);
        field.clear();
        wasQuoted = fieldStarted = false;
        ++col;
        lineHasFields = true;
    };
    // A blank line stores nothing but still advances row, so rows follow the file's lines.
    // Example: "a", an empty line, then "b" puts b in row 2.
    const auto endLine = [&] {
        if (lineHasFields || fieldStarted || !field.isEmpty())
            endField();
        ++row;
        col = 0;
        lineHasFields = false;
    };
    // Runs of plain characters are taken whole, not one character at a time.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t s = sep.unicode();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Takes everything up to the next quote. A doubled quote adds one quote and stays inside
        // the quotes, and a single quote ends them. Text after the closing quote, as in "ab"c, is
        // appended to the same field as plain characters.
        if (quoted) {
            qsizetype j = i;
            while (j < n && p[j] != u'"')
                ++j;
            field.append(reinterpret_cast<const QChar *>(p + i), j - i);
            if (j + 1 < n && p[j + 1] == u'"') {
                field += QLatin1Char('"');
                i = j + 2;
            } else {
                quoted = false;
                i = j + 1;
            }
            continue;
        }
        const char16_t c = p[i];
        // Only a quote at the very start of a field opens quoting; a quote later on is kept as an
        // ordinary character.
        if (c == u'"' && !fieldStarted) {
            quoted = wasQuoted = fieldStarted = true;
            ++i;
        } else if (c == s) {
            endField();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            // CR LF counts as a single line break.
            if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                ++i;
            endLine();
            ++i;
        } else {
            qsizetype j = i + 1;
            while (j < n && p[j] != s && p[j] != u'\r' && p[j] != u'\n')
                ++j;
            field.append(reinterpret_cast<const QChar *>(p + i), j - i);
            fieldStarted = true;
            i = j;
        }
    }
    // A last line without a trailing break is still stored.
    if (fieldStarted || lineHasFields || !field.isEmpty())
        endLine();
    m_cells.finish();
}

Area CsvBook::selectSheet(int index)
{
    // Only one sheet exists, so any index other than 0 fails.
    if (index != 0)
        throw BookFailure{QStringLiteral("表页不存在")};
    return m_cells.area();
}

/*
 * RowWriter turns each OutRow into a table line, a JSON object line or a CSV line, by the format
 * fixed at construction. It collects them in one buffer that goes to the stream when it nears a
 * megabyte, on flush and on destruction. After the first failed write or fflush, m_failed stays
 * set and later buffered text is discarded rather than written. flush reports this failure.
 * appendJsonString and the CSV field quoting keep text as UTF-8 and escape only what each format
 * requires.
 */
#include "cli/clioutput.h"

#include "core/filenamebytes.h"

namespace {

// A character in U+DC80..U+DCFF makes jsonRow add the name's exact bytes in base64.
bool holdsRawBytes(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            return true;
    }
    return false;
}

void appendCsvField(QByteArray &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // A field is quoted only when it holds a comma, quote or line break. Inner quotes are doubled,
    // so a"b,c becomes "a""b,c".
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r')) {
        out += bytes;
        return;
    }
    out += '"';
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

void appendJsonString(QByteArray &out, QStringView text)
{
    out += '"';
    const QByteArray bytes = text.toUtf8();
    for (const char ch : bytes) {
        // The cast keeps UTF-8 bytes at or above 0x80 from becoming negative and being caught by c
        // < 0x20, so multibyte characters pass through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

RowWriter::RowWriter(CommandLine::Output format, FILE *to, const QString &cwd)
    : m_format(format), m_to(to), m_cwd(cwd.endsWith(QLatin1Char('/')) ? cwd : cwd + QLatin1Char('/'))
{
    m_buf.reserve(1 << 20);
}

RowWriter::~RowWriter()
{
    // A failure here cannot be reported, so callers that care call flush themselves first.
    flush();
}

bool RowWriter::flush()
{
    if (!m_buf.isEmpty() && !m_failed) {
        if (std::fwrite(m_buf.constData(), 1, size_t(m_buf.size()), m_to) != size_t(m_buf.size()))
            m_failed = true;
    }
    m_buf.clear();
    // fflush runs even with an empty buffer, so text the stream itself still holds is pushed out
    // and its failure counted.
    if (std::fflush(m_to) != 0)
        m_failed = true;
    return !m_failed;
}

void RowWriter::row(const OutRow &r)
{
    switch (m_format) {
    case CommandLine::Table:
        tableRow(r);
        break;
    case CommandLine::Json:
        jsonRow(r);
        break;
    case CommandLine::Csv:
        csvRow(r);
        break;
    }
    // The buffer is written once it is within 4096 bytes of the 1 MiB reserved at construction, so
    // it normally stays within that capacity.
    if (m_buf.size() >= (1 << 20) - 4096) {
        if (!m_failed && std::fwrite(m_buf.constData(), 1, size_t(m_buf.size()), m_to) != size_t(m_buf.size()))
            m_failed = true;
        m_buf.clear();
    }
}

void RowWriter::tableRow(const OutRow &r)
{
    // Files of the working folder by name, others by their whole path.
    QString old = r.dir.startsWith(m_cwd) ? r.dir.mid(m_cwd.size()) + r.oldName : r.dir + r.oldName;
    m_buf += displayFileName(old).toUtf8();
    if (!r.newName.isEmpty()) {
        m_buf += " \xe2\x86\x92 ";  // →
        m_buf += displayFileName(r.newName).toUtf8();
    }
    m_buf += "  ";
    m_buf += r.status.toUtf8();
    if (!r.reason.isEmpty()) {
        m_buf += "（";
        m_buf += displayFileName(r.reason).toUtf8();
        m_buf += "）";
    }
    m_buf += '\n';
}

void RowWriter::jsonRow(const OutRow &r)
{
    m_buf += "{\"old\":";
    appendJsonString(m_buf, displayFileName(r.oldName));
    m_buf += ",\"new\":";
    // An unchanged file repeats its old name, so every object has a usable new name. csvRow does
    // the same.
    appendJsonString(m_buf, displayFileName(r.newName.isEmpty() ? r.oldName : r.newName));
    m_buf += ",\"dir\":";
    appendJsonString(m_buf, displayFileName(r.dir));
    m_buf += ",\"status\":";
    appendJsonString(m_buf, r.status);
    if (!r.reason.isEmpty()) {
        m_buf += ",\"reason\":";
        appendJsonString(m_buf, displayFileName(r.reason));
    }
    // Names that are not UTF-8 also as their exact bytes.
    const auto raw = [this](const char *key, const QString &name) {
        if (!holdsRawBytes(name))
            return;
        m_buf += ",\"";
        m_buf += key;
        m_buf += "\":\"";
        m_buf += encodeFileName(name).toBase64();
        m_buf += '"';
    };
    raw("old_base64", r.oldName);
    raw("new_base64", r.newName.isEmpty() ? r.oldName : r.newName);
    raw("dir_base64", r.dir);
    m_buf += "}\n";
}

void RowWriter::csvRow(const OutRow &r)
{
    if (!m_headed) {
        // The header is written once per writer, before its first CSV row.
        m_buf += "dir,old,new,status,reason\n";
        m_headed = true;
    }
    appendCsvField(m_buf, displayFileName(r.dir));
    m_buf += ',';
    appendCsvField(m_buf, displayFileName(r.oldName));
    m_buf += ',';
    appendCsvField(m_buf, displayFileName(r.newName.isEmpty() ? r.oldName : r.newName));
    m_buf += ',';
    appendCsvField(m_buf, r.status);
    m_buf += ',';
    appendCsvField(m_buf, displayFileName(r.reason));
    m_buf += '\n';
}

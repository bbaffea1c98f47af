#include "core/namerules.h"

#include "core/filenamebytes.h"
#include "core/renamelist.h"

#include <QStringDecoder>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <algorithm>
#include <memory>
#include <utility>

// ---- find and replace ----

NameReplacer::NameReplacer(const ReplaceRule &rule)
    : m_rule(rule)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!rule.caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    // Plain text goes through the same matcher, escaped.
    m_re = QRegularExpression(rule.regex ? rule.find : QRegularExpression::escape(rule.find),
                              options);
    if (!m_re.isValid())
        m_error = QStringLiteral("%1（位置 %2）").arg(m_re.errorString()).arg(m_re.patternErrorOffset());
}

QString NameReplacer::expand(const QRegularExpressionMatch &m) const
{
    const QString &r = m_rule.replacement;
    if (!m_rule.regex)
        return r;
    const int groups = m_re.captureCount();
    QString out;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        const bool escape = c == QLatin1Char('\\') || c == QLatin1Char('$');
        if (!escape || i + 1 >= r.size()) {
            out += c;
            continue;
        }
        const QChar next = r.at(i + 1);
        if (next == c) {  // "\\" and "$$" stand for the character itself
            out += c;
            ++i;
            continue;
        }
        if (!next.isDigit() || next.unicode() > '9') {
            out += c;
            continue;
        }
        // Two digits when that group exists ("$12" with twelve groups), else one.
        int n = next.unicode() - '0';
        qsizetype used = 1;
        if (i + 2 < r.size() && r.at(i + 2).unicode() >= '0' && r.at(i + 2).unicode() <= '9') {
            const int two = n * 10 + (r.at(i + 2).unicode() - '0');
            if (two <= groups) {
                n = two;
                used = 2;
            }
        }
        if (n <= groups)
            out += m.captured(n);
        else
            out += r.mid(i, used + 1);  // no such group: kept as typed
        i += used;
    }
    return out;
}

std::optional<QString> NameReplacer::apply(const QString &name) const
{
    if (!isValid() || m_rule.find.isEmpty())
        return std::nullopt;
    QString out;
    qsizetype copied = 0;
    bool found = false;
    QRegularExpressionMatchIterator it = m_re.globalMatch(name);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        found = true;
        out += QStringView(name).mid(copied, m.capturedStart() - copied);
        out += expand(m);
        copied = m.capturedEnd();
        if (m_rule.firstOnly)
            break;
    }
    if (!found)
        return std::nullopt;
    out += QStringView(name).mid(copied);
    return out;
}

int applyReplace(RenameList &list, const NameReplacer &replacer, int firstRow, int lastRow)
{
    const int rows = list.RowCount() - 1;
    if (!replacer.isValid() || rows < 1)
        return 0;
    if (firstRow > lastRow)
        std::swap(firstRow, lastRow);
    firstRow = std::clamp(firstRow, 1, rows);
    lastRow = std::clamp(lastRow, 1, rows);
    int written = 0;
    for (int r = firstRow; r <= lastRow; ++r) {
        if (const auto name = replacer.apply(list.Cells(ColOldName, r))) {
            list.setCellQuiet(ColNewName, r, *name);
            ++written;
        }
    }
    list.cellsChanged(firstRow, lastRow, ColNewName, ColNewName);
    return written;
}

// ---- letter case ----

namespace {

icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// Underscores and dots join words for the word break rules ("foo_bar",
// "a.b"), but in a file name they separate them.
bool splitsWordInName(char16_t c)
{
    return c == u'_' || c == u'.';
}

// Pieces of one word-break segment, split at the file-name separators.
void titleSegment(const icu::UnicodeString &text, int32_t from, int32_t to, icu::UnicodeString &out)
{
    int32_t start = from;
    for (int32_t i = from; i <= to; ++i) {
        if (i < to && !splitsWordInName(text.charAt(i)))
            continue;
        if (i > start) {
            icu::UnicodeString piece(text, start, i - start);
            // The piece is one word: its first letter takes the title-case
            // mapping (ß -> Ss, ﬁ -> Fi), the rest the lower-case one.
            piece.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING);
            out.append(piece);
        }
        if (i < to)
            out.append(text.charAt(i));
        start = i + 1;
    }
}

QString titleCase(const QString &name)
{
    const icu::UnicodeString text = toIcu(name);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !words) {
        icu::UnicodeString copy(text);
        return fromIcu(copy.toTitle(nullptr, icu::Locale::getRoot()));
    }
    words->setText(text);
    icu::UnicodeString out;
    int32_t from = words->first();
    for (int32_t to = words->next(); to != icu::BreakIterator::DONE; from = to, to = words->next())
        titleSegment(text, from, to, out);
    return fromIcu(out);
}

} // namespace

QString changeCase(const QString &name, CaseMode mode)
{
    // ICU's root-locale mappings: full mappings (ß -> SS) and the context of
    // final sigma, which per-character mapping cannot see.
    icu::UnicodeString text = toIcu(name);
    switch (mode) {
    case CaseMode::Upper:
        return fromIcu(text.toUpper(icu::Locale::getRoot()));
    case CaseMode::Lower:
        return fromIcu(text.toLower(icu::Locale::getRoot()));
    case CaseMode::Title:
        break;
    }
    return titleCase(name);
}

int applyCase(RenameList &list, CaseMode mode)
{
    const int rows = list.RowCount() - 1;
    int changed = 0;
    for (int r = 1; r <= rows; ++r) {
        QString source = list.Cells(ColNewName, r);
        if (source.isEmpty())
            source = list.Cells(ColOldName, r);
        const QString result = changeCase(source, mode);
        if (result != list.Cells(ColNewName, r) && result != list.Cells(ColOldName, r))
            ++changed;
        list.setCellQuiet(ColNewName, r, result);
    }
    if (rows > 0)
        list.cellsChanged(1, rows, ColNewName, ColNewName);
    return changed;
}

// ---- repair of garbled names ----

namespace {

// Code page 437 above 0x7F, the code page zip archives default to for names.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Windows-1252 at 0x80..0x9F (0 where it has no character; Latin-1 then
// gives the control character of the same value).
const char16_t kCp1252C1[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

enum class Misreading { Cp437, Latin1 };

// The bytes that, read in the misreading's code page, gave text; nothing when
// a character has no byte there. Characters below 0x80 are their own byte.
std::optional<QByteArray> misreadBytes(const QString &text, Misreading how)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        const char16_t *table = how == Misreading::Cp437 ? kCp437High : kCp1252C1;
        const int size = how == Misreading::Cp437 ? 128 : 32;
        const char16_t *hit = std::find(table, table + size, c);
        if (hit != table + size) {
            out.append(char(0x80 + (hit - table)));
        } else if (how == Misreading::Latin1 && c <= 0xFF) {
            out.append(char(c));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// True when bytes are ASCII and double-byte characters from the encoding's
// common set only: GB2312 (both bytes A1..FE, lead up to F7), Big5's symbols
// and frequent characters (lead A1..C6), Shift-JIS symbols, kana and level-1
// kanji (lead 81..84 and 88..98) plus half-width kana.
bool commonByteForm(const QByteArray &bytes, LegacyEncoding encoding)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (encoding == LegacyEncoding::ShiftJIS && lead >= 0xA1 && lead <= 0xDF) {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            return false;
        const unsigned char trail = s[i + 1];
        bool ok = false;
        switch (encoding) {
        case LegacyEncoding::GB18030:
            ok = lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
            break;
        case LegacyEncoding::Big5:
            ok = lead >= 0xA1 && lead <= 0xC6
                && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
            break;
        case LegacyEncoding::ShiftJIS:
            ok = ((lead >= 0x81 && lead <= 0x84) || (lead >= 0x88 && lead <= 0x98))
                && trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
            break;
        }
        if (!ok)
            return false;
        i += 2;
    }
    return true;
}

bool isCjkLetter(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F);
}

// The ranges a repaired name may use: printable ASCII, Latin letters and
// signs, general and CJK punctuation, kana, the common ideographs, full-width
// and half-width forms.
bool isAllowedInRepair(char32_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0x17F) || (c >= 0x1CD && c <= 0x1DC)
        || (c >= 0x2010 && c <= 0x203B) || (c >= 0x3000 && c <= 0x303F) || isCjkLetter(c)
        || (c >= 0xFF01 && c <= 0xFF65);
}

const char *codecName(LegacyEncoding encoding)
{
    switch (encoding) {
    case LegacyEncoding::Big5:
        return "Big5";
    case LegacyEncoding::ShiftJIS:
        return "Shift_JIS";
    case LegacyEncoding::GB18030:
        break;
    }
    return "GB18030";
}

std::optional<QString> decodeLegacy(const QByteArray &bytes, LegacyEncoding encoding)
{
    if (!commonByteForm(bytes, encoding))
        return std::nullopt;
    QStringDecoder decoder(codecName(encoding), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    bool cjk = false;
    for (const char32_t c : text.toUcs4()) {
        if (!isAllowedInRepair(c))
            return std::nullopt;
        cjk = cjk || isCjkLetter(c);
    }
    if (!cjk)
        return std::nullopt;
    return text;
}

bool holdsRawBytes(const QString &name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
    });
}

} // namespace

std::optional<QString> repairName(const QString &name, LegacyEncoding encoding)
{
    if (holdsRawBytes(name))
        return decodeLegacy(encodeFileName(name), encoding);
    const bool plainAscii = std::all_of(name.begin(), name.end(),
                                        [](QChar c) { return c.unicode() < 0x80; });
    if (plainAscii)
        return std::nullopt;
    for (const Misreading how : {Misreading::Cp437, Misreading::Latin1}) {
        const auto bytes = misreadBytes(name, how);
        if (!bytes)
            continue;
        if (auto repaired = decodeLegacy(*bytes, encoding); repaired && *repaired != name)
            return repaired;
    }
    return std::nullopt;
}

RepairCount applyRepair(RenameList &list, LegacyEncoding encoding)
{
    const int rows = list.RowCount() - 1;
    RepairCount count;
    for (int r = 1; r <= rows; ++r) {
        if (const auto repaired = repairName(list.Cells(ColOldName, r), encoding)) {
            list.setCellQuiet(ColNewName, r, *repaired);
            ++count.repaired;
        } else {
            ++count.leftAlone;
        }
    }
    if (rows > 0)
        list.cellsChanged(1, rows, ColNewName, ColNewName);
    return count;
}

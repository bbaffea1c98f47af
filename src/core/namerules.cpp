#include "core/namerules.h"

#include "core/filenamebytes.h"
#include "core/renamelist.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <algorithm>
#include <cstring>
#include <limits>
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

int applyReplace(RenameList &list, const NameReplacer &replacer, int firstRow, int lastRow,
                 std::vector<int> *writtenRows)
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
            if (writtenRows)
                writtenRows->push_back(r);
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

// Code page 850, the Western European DOS code page, above 0x7F.
const char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Windows-1252 at 0x80..0x9F (0 where it has no character; Latin-1 then
// gives the control character of the same value).
const char16_t kCp1252C1[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

enum class Misreading { Cp437, Cp850, Latin1 };

// The bytes that, read in the misreading's code page, gave text; nothing when
// a character has no byte there. Characters below 0x80 are their own byte.
// Latin1 stands for Windows-1252 as well: the two agree but at 0x80..0x9F.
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
        const char16_t *table = how == Misreading::Cp437   ? kCp437High
                                : how == Misreading::Cp850 ? kCp850High
                                                           : kCp1252C1;
        const int size = how == Misreading::Latin1 ? 32 : 128;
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

const char *codecName(LegacyEncoding encoding)
{
    switch (encoding) {
    case LegacyEncoding::Big5:
        return "Big5";
    case LegacyEncoding::ShiftJIS:
        return "Shift_JIS";
    case LegacyEncoding::GB18030:
    case LegacyEncoding::Auto:
        break;
    }
    return "GB18030";
}

std::optional<QString> decodeStrict(const QByteArray &bytes, const char *codec)
{
    QStringDecoder decoder(codec, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return text;
}

bool holdsRawBytes(const QString &name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
    });
}

bool isAscii(const QString &name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Valid UTF-8 that holds at least one character beyond ASCII.
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) < 0x80; }))
        return std::nullopt;
    return decodeStrict(bytes, "UTF-8");
}

constexpr int kUnit = 8;  // costs are in 1/8 nat, as the model stores them

struct Candidate {
    QString text;
    int routeCost;  // how much rarer this way of garbling is than the commonest
    bool legacy;    // read in the legacy encoding (not UTF-8)
    LegacyEncoding encoding;
    RepairRoute route;
};

// The ways the name may have been garbled through one legacy encoding,
// undone: each is a possible original name. Routes without a legacy
// encoding are added under encoding as well; the caller keeps one of each.
void addRepairCandidates(const QString &name, LegacyEncoding encoding, LegacyEncoding reported,
                         std::vector<Candidate> &out)
{
    int routeCost = 0;
    bool legacy = true;
    RepairRoute route = RepairRoute::LegacyBytes;
    auto add = [&](std::optional<QString> text) {
        if (text && *text != name
            && std::none_of(out.begin(), out.end(), [&](const Candidate &c) { return c.text == *text; }))
            out.push_back({*text, routeCost, legacy, legacy ? encoding : reported, route});
    };
    if (holdsRawBytes(name)) {
        // Bytes that are not UTF-8: written in the legacy encoding, or in a
        // Western single-byte code page.
        const QByteArray bytes = encodeFileName(name);
        add(decodeStrict(bytes, codecName(encoding)));
        legacy = false;
        route = RepairRoute::WesternBytes;
        add(decodeStrict(bytes, "windows-1252"));
        return;
    }
    if (isAscii(name))
        return;
    // Legacy bytes that happen to be valid UTF-8 too ("ůɫϵ" is 暖色系 in GBK):
    // rarer the longer the name, so weighed as the rarest way.
    routeCost = 4 * kUnit;
    route = RepairRoute::LegacyAsUtf8;
    add(decodeStrict(name.toUtf8(), codecName(encoding)));
    for (const Misreading how : {Misreading::Latin1, Misreading::Cp437, Misreading::Cp850}) {
        // Latin-1 and Windows-1252 misreadings are the common ones, then the
        // zip archives' CP437; CP850 least.
        routeCost = how == Misreading::Latin1 ? 0 : how == Misreading::Cp437 ? kUnit : 2 * kUnit;
        const auto bytes = misreadBytes(name, how);
        if (!bytes)
            continue;
        route = RepairRoute::LegacyBytes;
        add(decodeStrict(*bytes, codecName(encoding)));
        if (how == Misreading::Latin1) {
            legacy = false;
            route = RepairRoute::Utf8AsLatin1;
            add(decodeUtf8(*bytes));
            legacy = true;
        }  // UTF-8 read as Latin-1 or Windows-1252, then stored as UTF-8
    }
}

constexpr int kRawByteCost = 20 * kUnit;       // a byte no encoding was applied to
constexpr int kUnknownLetterCost = 15 * kUnit; // an ideograph the model has never seen
constexpr int kAlphabetLetterCost = 4 * kUnit; // a letter of an alphabet it holds no words of (Greek, Arabic)
constexpr int kHangulCost = 8 * kUnit;         // a Hangul syllable
constexpr int kCjkSymbolCost = 10 * kUnit;     // ① ★ ℃ Ⅱ 、 【 and the like
constexpr int kLatinSymbolCost = 11 * kUnit;   // © ° ½ ¶ and the like
constexpr int kOtherCost = 16 * kUnit;         // controls, box drawing, private use
constexpr int kHalfWidthKanaCost = 3 * kUnit;  // on top of the full-width kana's cost
constexpr int kKanaInChineseCost = 5 * kUnit;  // kana in a name written in GBK or Big5

bool isCjkSymbol(char32_t c)
{
    return (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x203B) || (c >= 0x2100 && c <= 0x2199)
        || (c >= 0x2200 && c <= 0x22FF && c != 0x2219) || (c >= 0x2460 && c <= 0x24FF)
        || (c >= 0x25A0 && c <= 0x25FF) || (c >= 0x2600 && c <= 0x266F) || (c >= 0x3000 && c <= 0x303F)
        || (c >= 0x309B && c <= 0x309E) || c == 0x30FB || c == 0x30FC || (c >= 0x3200 && c <= 0x33FF)
        || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF65) || (c >= 0xFFE0 && c <= 0xFFE5)
        || c == 0x00A7 || c == 0x00B0 || c == 0x00B1 || c == 0x00D7 || c == 0x00F7 || c == 0x00A8
        || c == 0x00B4 || c == 0x00B6 || c == 0x2032 || c == 0x2033 || c == 0x203E;
}

bool isOtherAlphabet(char32_t c, QChar::Script script)
{
    return QChar::isLetter(c) && c < 0xFF00 && script != QChar::Script_Han && script != QChar::Script_Latin
        && script != QChar::Script_Common && script != QChar::Script_Inherited
        && script != QChar::Script_Hiragana && script != QChar::Script_Katakana
        && script != QChar::Script_Hangul && script != QChar::Script_Bopomofo;
}

// Scripts whose letters make words by themselves, as against Han and kana.
bool isAlphabet(QChar::Script script)
{
    return script != QChar::Script_Han && script != QChar::Script_Common && script != QChar::Script_Inherited
        && script != QChar::Script_Hiragana && script != QChar::Script_Katakana && script != QChar::Script_Hangul
        && script != QChar::Script_Bopomofo && script != QChar::Script_Unknown;
}

constexpr int kLoneLetterCost = 4 * kUnit;     // a letter beyond ASCII with no letter of its script beside it
constexpr int kScriptSwitchCost = 6 * kUnit;   // a Latin letter next to a Greek one, and the like

// What a letter beyond ASCII costs for its place: words are runs of letters
// of one script, so a lone accented letter ("Ö]Ö]") or a mix of alphabets
// inside a word ("ũҩ") is unlikely in a real name.
int alphabetContextCost(const QList<uint> &text, qsizetype at)
{
    const char32_t c = text[at];
    const QChar::Script script = QChar::script(c);
    if (!isAlphabet(script) || c >= 0xFF00)
        return 0;
    int cost = 0;
    bool company = false;
    for (const qsizetype n : {at - 1, at + 1}) {
        if (n < 0 || n >= text.size() || !QChar::isLetter(text[n]))
            continue;
        const QChar::Script other = QChar::script(text[n]);
        if (other == script)
            company = true;
        else if (isAlphabet(other))
            cost += kScriptSwitchCost;
    }
    return company ? cost : cost + kLoneLetterCost;
}

// Half-width katakana as the full-width kana it stands for.
char32_t fullWidthKana(char32_t c)
{
    static const char16_t kTable[] = u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
                                     u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
    return kTable[c - 0xFF61];
}

} // namespace

NameModel::NameModel()
{
    QFile f(QStringLiteral(":/namemodel.bin"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    m_data = f.readAll();
    const auto *p = reinterpret_cast<const uchar *>(m_data.constData());
    if (m_data.size() < 16 || std::memcmp(p, "NSLM", 4) != 0 || qFromLittleEndian<quint32>(p + 4) != 1)
        return;
    const quint32 chars = qFromLittleEndian<quint32>(p + 8);
    const quint32 pairs = qFromLittleEndian<quint32>(p + 12);
    if (qsizetype(16 + chars * 6 + pairs * 5) != m_data.size())
        return;
    m_chars.resize(chars);
    for (quint32 i = 0; i < chars; ++i)
        m_chars[i] = qFromLittleEndian<quint32>(p + 16 + 4 * i);
    m_unigram = p + 16 + 4 * chars;
    m_backoff = m_unigram + chars;
    m_pairKeys.resize(pairs);
    const uchar *keys = m_backoff + chars;
    for (quint32 i = 0; i < pairs; ++i)
        m_pairKeys[i] = qFromLittleEndian<quint32>(keys + 4 * i);
    m_pairCost = keys + 4 * pairs;
}

const NameModel &NameModel::instance()
{
    static const NameModel model;
    return model;
}

int NameModel::indexOf(char32_t c) const
{
    const auto it = std::lower_bound(m_chars.begin(), m_chars.end(), quint32(c));
    return it != m_chars.end() && *it == c ? int(it - m_chars.begin()) : -1;
}

NameModel::Cost NameModel::cost(const QString &name) const
{
    Cost total;
    auto add = [&total](char32_t c, int cost) {
        total.all += cost;
        if (c >= 0x80)
            total.beyondAscii += cost;
    };
    int prev = -1;
    const QList<uint> text = name.toUcs4();
    for (qsizetype at = 0; at < text.size(); ++at) {
        char32_t c = text[at];
        if (c >= 0x80 && QChar::isLetter(c))
            add(c, alphabetContextCost(text, at));
        if (c < 0x80 && !QChar::isLetter(c)) {  // digits, spaces, signs: the same in every reading
            prev = -1;
            continue;
        }
        if (c >= 0xDC80 && c <= 0xDCFF) {
            add(c, kRawByteCost);
            prev = -1;
            continue;
        }
        int extra = 0;
        if (c >= 0xFF66 && c <= 0xFF9F) {
            c = fullWidthKana(c);
            extra = kHalfWidthKanaCost;
        } else if (c < 0x530 && QChar::isUpper(c)) {
            c = QChar::toLower(c);  // the model holds Latin, Greek, Cyrillic letters in lower case
        }
        const QChar::Script script = QChar::script(c);
        if (isOtherAlphabet(c, script)) {
            // Greek, Cyrillic, Arabic...: no words of them in the model, so
            // each letter weighs as one of a small alphabet.
            add(c, kAlphabetLetterCost);
            prev = -1;
            continue;
        }
        const int i = indexOf(c);
        if (i < 0) {
            add(c, script == QChar::Script_Hangul ? kHangulCost
                   : QChar::isLetter(c) ? kUnknownLetterCost
                   : isCjkSymbol(c)   ? kCjkSymbolCost
                   : (c >= 0xA1 && c <= 0xFF) ? kLatinSymbolCost
                                              : kOtherCost);
            prev = -1;
            continue;
        }
        int here = m_unigram[i];
        if (prev >= 0) {
            const quint32 key = quint32(prev) << 16 | quint32(i);
            const auto it = std::lower_bound(m_pairKeys.begin(), m_pairKeys.end(), key);
            here = it != m_pairKeys.end() && *it == key ? m_pairCost[it - m_pairKeys.begin()]
                                                        : m_backoff[prev] + m_unigram[i];
        }
        add(c, here + extra);
        prev = i;
    }
    return total;
}

namespace {

// How much cheaper, in 1/8 nats, a repair must be than the name as it is,
// and the most a repaired character beyond ASCII may cost on average.
constexpr int kMargin = 8 * kUnit;
constexpr int kMostPerCharacter = 14 * kUnit;

} // namespace

std::optional<Repair> repairNameDetailed(const QString &name, LegacyEncoding choice)
{
    std::vector<Candidate> candidates;
    if (choice == LegacyEncoding::Auto) {
        for (const LegacyEncoding e : {LegacyEncoding::GB18030, LegacyEncoding::Big5, LegacyEncoding::ShiftJIS})
            addRepairCandidates(name, e, choice, candidates);
    } else {
        addRepairCandidates(name, choice, choice, candidates);
    }
    if (candidates.empty())
        return std::nullopt;
    const NameModel &model = NameModel::instance();
    if (!model.isValid())
        return std::nullopt;
    const int asIs = model.cost(name).all;
    NameModel::Cost best{std::numeric_limits<int>::max(), 0};
    const Candidate *bestCandidate = nullptr;
    for (const Candidate &c : candidates) {
        // Read in a Chinese or Japanese encoding, a name gives Chinese or
        // Japanese, not only signs (óó in CP437 is ⅱ in GBK).
        if (c.legacy && std::none_of(c.text.begin(), c.text.end(), [](QChar ch) {
                return ch.script() == QChar::Script_Han || ch.script() == QChar::Script_Hiragana
                    || ch.script() == QChar::Script_Katakana;
            }))
            continue;
        const bool chinese = c.encoding != LegacyEncoding::ShiftJIS;
        NameModel::Cost cost = model.cost(c.text);
        // Kana, Greek and Cyrillic are in GBK, Big5 and Shift-JIS, but the
        // names written in them hardly use them.
        const int kana = !c.legacy ? 0 : int(std::count_if(c.text.begin(), c.text.end(), [chinese](QChar ch) {
            return (chinese && ch.unicode() >= 0x3041 && ch.unicode() <= 0x30FA)
                || (ch.unicode() >= 0x370 && ch.unicode() < 0x530);
        }));
        cost.all += c.routeCost + kana * kKanaInChineseCost;
        cost.beyondAscii += kana * kKanaInChineseCost;
        if (cost.all < best.all) {
            best = cost;
            bestCandidate = &c;
        }
    }
    if (!bestCandidate)
        return std::nullopt;
    const QString *bestText = &bestCandidate->text;
    // A '?' beside a repaired character stands for one lost on the way: what
    // is left is no name to trust.
    for (qsizetype i = 0; i < bestText->size(); ++i) {
        if (bestText->at(i) != QLatin1Char('?') && bestText->at(i) != QChar::ReplacementCharacter)
            continue;
        if ((i > 0 && bestText->at(i - 1).unicode() >= 0x80)
            || (i + 1 < bestText->size() && bestText->at(i + 1).unicode() >= 0x80))
            return std::nullopt;
    }
    const qsizetype wide = std::count_if(bestText->begin(), bestText->end(),
                                         [](QChar c) { return c.unicode() >= 0x80 && !c.isLowSurrogate(); });
    if (best.all + kMargin > asIs || best.beyondAscii > kMostPerCharacter * std::max<qsizetype>(wide, 1))
        return std::nullopt;
    return Repair{*bestText, bestCandidate->encoding, bestCandidate->route};
}

std::optional<QString> repairName(const QString &name, LegacyEncoding encoding)
{
    if (auto r = repairNameDetailed(name, encoding))
        return std::move(r->name);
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

// The repair of names garbled by a wrong encoding: every way the name may
// have been garbled is undone, and the reading the name model finds far more
// plausible than the name as it is, and plausible in itself, is taken.
#include "core/namerules.h"

#include "core/filenamebytes.h"
#include "core/renamelist.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>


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


// Code pages a name may really be in. The first three are the legacy
// encodings the user can choose; the others stand for names of languages
// the program does not repair, so that they are recognised and left alone.
enum Codec { CodecGb18030, CodecBig5, CodecShiftJis, CodecCp949, CodecCp1251, CodecCp1253, CodecWestern,
             CodecUtf8, CodecCount };

const char *const kCodecNames[CodecCount] = {"GB18030", "Big5", "Shift_JIS", "CP949",
                                             "windows-1251", "windows-1253", "windows-1252", "UTF-8"};

Codec codecOf(LegacyEncoding encoding)
{
    switch (encoding) {
    case LegacyEncoding::Big5:
        return CodecBig5;
    case LegacyEncoding::ShiftJIS:
        return CodecShiftJis;
    case LegacyEncoding::GB18030:
    case LegacyEncoding::Auto:
        break;
    }
    return CodecGb18030;
}

// Converters are costly to open: each thread keeps its own.
struct Converters {
    QStringDecoder decoders[CodecCount];
    QStringEncoder encoders[CodecCount];
    Converters()
    {
        for (int i = 0; i < CodecCount; ++i) {
            decoders[i] = QStringDecoder(kCodecNames[i], QStringDecoder::Flag::Stateless);
            encoders[i] = QStringEncoder(kCodecNames[i], QStringEncoder::Flag::Stateless);
        }
    }
};

Converters &converters()
{
    thread_local Converters c;
    return c;
}

// The text the bytes are in the code page, only where every byte is read and
// writing the text gives the same bytes again: a converter that skips an
// unassigned pair must not pass for a reading. The converters' own error
// flags add up over calls, so the round trip is the test.
std::optional<QString> decodeExact(const QByteArray &bytes, Codec codec)
{
    Converters &c = converters();
    QStringDecoder &decoder = c.decoders[codec];
    QStringEncoder &encoder = c.encoders[codec];
    if (!decoder.isValid() || !encoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (text.contains(QChar::ReplacementCharacter) || QByteArray(encoder.encode(text)) != bytes)
        return std::nullopt;
    return text;
}

// The text's bytes in the code page, where it has every character.
std::optional<QByteArray> encodeExact(const QString &text, Codec codec)
{
    Converters &c = converters();
    QStringDecoder &decoder = c.decoders[codec];
    QStringEncoder &encoder = c.encoders[codec];
    if (!decoder.isValid() || !encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (QString(decoder.decode(bytes)) != text)
        return std::nullopt;
    return bytes;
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

bool allAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) < 0x80; });
}

// Bytes that are UTF-8 of characters beyond U+07FF (Chinese, Japanese) with
// a byte or two lost: no legacy encoding wrote them, whatever they decode to.
bool looksLikeBrokenUtf8(const QByteArray &bytes)
{
    int wide = 0, stray = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar b = uchar(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        auto cont = [&](qsizetype k) { return k < bytes.size() && (uchar(bytes[k]) & 0xC0) == 0x80; };
        if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
            ++wide;
            i += 3;
        } else {
            ++stray;
            ++i;
        }
    }
    return wide >= 2 && stray <= 3;
}

constexpr int kUnit = 8;  // costs are in 1/8 nat, as the model stores them

enum class Kind {
    Legacy,   // read through a legacy encoding the user may choose
    Unicode,  // UTF-8 read back; no legacy encoding, or one only as a misreading
    Western,  // Windows-1252 bytes of a Western name
    Foreign,  // a code page the program does not repair: the name stays
};

struct Candidate {
    QString text;
    int routeCost;  // how much rarer this way of garbling is than the commonest
    Kind kind;
    Codec codec;    // the code page the text was read in, or written to (Utf8AsLegacy)
    RepairRoute route;
};

// Someone who repairs names expects Chinese or Japanese more than Korean,
// Russian or Greek.
constexpr int kForeignCost = 3 * kUnit;

// The ways the name may have been garbled, undone: each is a possible
// original name.
std::vector<Candidate> repairCandidates(const QString &name, const QString &nfc)
{
    std::vector<Candidate> out;
    auto add = [&](std::optional<QString> text, int routeCost, Kind kind, Codec codec, RepairRoute route) {
        if (!text || *text == name || *text == nfc || isAscii(*text))
            return;
        for (Candidate &c : out) {
            if (c.text == *text) {  // the cheaper way to the same text stands for both
                if (routeCost < c.routeCost)
                    c = {*text, routeCost, kind, codec, route};
                return;
            }
        }
        out.push_back({*text, routeCost, kind, codec, route});
    };
    const Codec legacy[] = {CodecGb18030, CodecBig5, CodecShiftJis};
    const Codec foreign[] = {CodecCp949, CodecCp1251, CodecCp1253};
    if (holdsRawBytes(name)) {
        // Bytes that are not UTF-8: written in a legacy encoding, or in a
        // Western or other single-byte code page.
        const QByteArray bytes = encodeFileName(name);
        if (looksLikeBrokenUtf8(bytes))
            return out;
        for (const Codec c : legacy)
            add(decodeExact(bytes, c), 0, Kind::Legacy, c, RepairRoute::LegacyBytes);
        for (const Codec c : foreign)
            add(decodeExact(bytes, c), kForeignCost, Kind::Foreign, c, RepairRoute::LegacyBytes);
        add(decodeExact(bytes, CodecWestern), 0, Kind::Western, CodecWestern, RepairRoute::WesternBytes);
        return out;
    }
    // Legacy bytes that happen to be valid UTF-8 too ("һЩ" is 一些 in GBK):
    // rarer the longer the name, so weighed as the rarest way.
    const QByteArray utf8 = name.toUtf8();
    for (const Codec c : legacy)
        add(decodeExact(utf8, c), 4 * kUnit, Kind::Legacy, c, RepairRoute::LegacyAsUtf8);
    for (const Misreading how : {Misreading::Latin1, Misreading::Cp437, Misreading::Cp850}) {
        // Latin-1 and Windows-1252 misreadings are the common ones, then the
        // zip archives' CP437; CP850 least.
        const int routeCost = how == Misreading::Latin1 ? 0 : how == Misreading::Cp437 ? kUnit : 2 * kUnit;
        const auto bytes = misreadBytes(nfc, how);
        if (!bytes)
            continue;
        if (!looksLikeBrokenUtf8(*bytes)) {
            for (const Codec c : legacy)
                add(decodeExact(*bytes, c), routeCost, Kind::Legacy, c, RepairRoute::LegacyBytes);
            for (const Codec c : foreign)
                add(decodeExact(*bytes, c), routeCost + kForeignCost, Kind::Foreign, c, RepairRoute::LegacyBytes);
        }
        if (how != Misreading::Cp850)
            add(decodeExact(*bytes, CodecUtf8), routeCost, Kind::Unicode, CodecUtf8,
                how == Misreading::Latin1 ? RepairRoute::Utf8AsLatin1 : RepairRoute::Utf8AsCp437);
    }
    // UTF-8 read as a legacy encoding and written again as UTF-8 (测试 -> 娴嬭瘯).
    for (const Codec c : legacy) {
        if (const auto bytes = encodeExact(nfc, c); bytes && !allAscii(*bytes))
            add(decodeExact(*bytes, CodecUtf8), kUnit, Kind::Unicode, c, RepairRoute::Utf8AsLegacy);
    }
    return out;
}

constexpr int kRawByteCost = 20 * kUnit;       // a byte no encoding was applied to
constexpr int kUnknownLetterCost = 15 * kUnit; // an ideograph or syllable the model has never seen
constexpr int kAlphabetLetterCost = 4 * kUnit; // a letter of an alphabet it holds no words of (Greek, Arabic)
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

constexpr int kCamelCost = 6 * kUnit;  // a capital after a small letter, beyond ASCII
constexpr int kCaseCost = 6 * kUnit;   // a small letter after two capitals, beyond ASCII

// Capitals and small letters in a word follow few patterns (word, Word,
// WORD); text read in a wrong code page mixes them at random ("ЗаСМ"). Only
// pairs with a letter beyond ASCII are judged: ASCII names use camel case
// freely. Hangul beside Han in one word is a misreading too.
int wordShapeCost(const QList<uint> &text, qsizetype at)
{
    if (at == 0 || !QChar::isLetter(text[at - 1]))
        return 0;
    const char32_t c = text[at];
    const char32_t p = text[at - 1];
    int cost = 0;
    if (c >= 0x80 || p >= 0x80) {
        if (QChar::isUpper(c) && QChar::isLower(p))
            cost += kCamelCost;
        else if (QChar::isLower(c) && QChar::isUpper(p) && at >= 2 && QChar::isUpper(text[at - 2]))
            cost += kCaseCost;
    }
    const QChar::Script sc = QChar::script(c), sp = QChar::script(p);
    if ((sc == QChar::Script_Han && sp == QChar::Script_Hangul) || (sc == QChar::Script_Hangul && sp == QChar::Script_Han))
        cost += kScriptSwitchCost;
    return cost;
}

// The commonest Chinese family names, simplified and traditional: a name of
// two or three characters that starts with one is a person's name, which
// text counts do not show.
bool isCommonSurname(char32_t c)
{
    static const std::vector<char32_t> names = [] {
        const QList<uint> all = QStringLiteral(
            "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈"
            "姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤"
            "張劉陳楊黃趙吳孫馬鄭謝許韓馮鄧蕭蔣葉蘇呂盧鍾譚陸賈韋鄒閻賀顧龔萬錢嚴湯羅歐").toUcs4();
        std::vector<char32_t> v(all.begin(), all.end());
        std::sort(v.begin(), v.end());
        return v;
    }();
    return std::binary_search(names.begin(), names.end(), c);
}

constexpr int kSurnameCost = 5 * kUnit;  // a family name opening a short name

// Whether the Han character at opens a run of two or three Han characters.
bool opensShortHanRun(const QList<uint> &text, qsizetype at)
{
    auto han = [&](qsizetype i) { return i >= 0 && i < text.size() && QChar::script(text[i]) == QChar::Script_Han; };
    if (han(at - 1) || !han(at + 1))
        return false;
    return !han(at + 2) || !han(at + 3);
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
        if (QChar::isLetter(c))
            add(c, wordShapeCost(text, at));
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
        const int i = indexOf(c);
        if (i < 0 && isOtherAlphabet(c, script)) {
            // Arabic, Hebrew...: no words of them in the model, so each
            // letter weighs as one of a small alphabet.
            add(c, kAlphabetLetterCost);
            prev = -1;
            continue;
        }
        if (i < 0) {
            add(c, QChar::isLetter(c) ? kUnknownLetterCost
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
        if (prev < 0 && isCommonSurname(c) && opensShortHanRun(text, at))
            here = std::min(here, kSurnameCost);
        add(c, here + extra);
        prev = i;
    }
    return total;
}

namespace {

// Letters beyond ASCII that are no accented ASCII letter, and what they are
// spelled with in plain letters.
const char *plainSpelling(char32_t c)
{
    switch (c) {
    case 0xDF: return "ss";
    case 0xE6: return "ae";
    case 0x153: return "oe";
    case 0xF8: return "o";
    case 0xFE: return "th";
    case 0xF0: return "d";
    case 0x111: return "d";
    case 0x142: return "l";
    case 0x131: return "i";
    case 0x14B: return "ng";
    case 0x127: return "h";
    case 0x138: return "k";
    case 0x133: return "ij";
    case 0x140: return "l";
    case 0x167: return "t";
    case 0x1E9E: return "ss";
    default: return nullptr;
    }
}

// What a sign beyond ASCII costs in a Western name: the ones names use
// (° ± × € £ § « » – — ‘ ’ “ ” … © ® ™ and the no-break space) less than
// the rest of Latin-1's (¹ · ¬ ¯ ´ ¸ ¨ ¦ ¤ ¶ ¿), and nothing when the
// character is no Western sign at all.
int westernSignCost(char32_t c)
{
    switch (c) {
    case 0xA0: case 0xA7: case 0xA9: case 0xAB: case 0xAE: case 0xB0: case 0xB1: case 0xB5: case 0xBB: case 0xD7:
    case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x2026:
    case 0x20AC: case 0xA3: case 0x2122:
        return 6 * kUnit;
    default:
        break;
    }
    if ((c >= 0xA1 && c <= 0xBF) || c == 0xF7 || (c >= 0x2010 && c <= 0x2030) || c == 0x2039 || c == 0x203A
        || c == 0x2212)
        return 11 * kUnit;
    return 0;
}

constexpr int kMarkCost = 5 * kUnit / 2;       // an accent on a letter
constexpr int kMarkAfterMarkCost = 4 * kUnit;  // on top, for an accented letter after another
constexpr int kPlainSpellingCost = 3 * kUnit;  // ß æ ø þ ð ł and the like
constexpr int kRareLatinCost = 8 * kUnit;      // ɛ ʃ ǝ and other letters of a few languages

// The cost of the name as text in Latin letters of any language: its letters
// stripped of their accents are weighed by the model, each accent by a flat
// price, so that a language the model never saw pays no more than one it
// knows. Nothing when the name holds letters of another script.
std::optional<int> latinCost(const QString &nfc, const NameModel &model)
{
    const QList<uint> text = nfc.toUcs4();
    QString plain;
    plain.reserve(text.size() + 4);
    int cost = 0;
    bool lastMarked = false;
    int capitalsBefore = 0;  // capitals in a row just before, in this word
    bool wordHasWide = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        char32_t c = text[at];
        bool marked = false;
        const bool letter = QChar::isLetter(c);
        if (c >= 0x80) {
            if (letter && QChar::script(c) == QChar::Script_Latin) {
                char32_t base = c;
                int marks = 0;
                for (QString d = QChar::decomposition(base); !d.isEmpty() && QChar::decompositionTag(base) == QChar::Canonical;
                     d = QChar::decomposition(base)) {
                    marks += int(d.toUcs4().size()) - 1;
                    base = d.toUcs4().first();
                }
                const char32_t lower = QChar::toLower(base);
                if (lower < 0x80) {
                    plain += QChar(char16_t(lower));
                    cost += marks * kMarkCost;
                } else if (const char *spelled = plainSpelling(lower)) {
                    plain += QLatin1String(spelled);
                    cost += kPlainSpellingCost + marks * kMarkCost;
                } else {
                    plain += QLatin1Char(' ');
                    cost += kRareLatinCost;
                }
                marked = true;
                wordHasWide = true;
            } else if (QChar::category(c) == QChar::Mark_NonSpacing) {
                cost += kMarkCost;  // left over after composing
                continue;
            } else if (const int sign = westernSignCost(c)) {
                plain += QLatin1Char(' ');
                cost += sign;
                marked = true;
            } else {
                return std::nullopt;
            }
        } else {
            plain += QChar(char16_t(c));
        }
        if (marked && lastMarked)
            cost += kMarkAfterMarkCost;
        lastMarked = marked;
        if (!letter) {
            capitalsBefore = 0;
            wordHasWide = false;
            continue;
        }
        if (QChar::isUpper(c)) {
            if (capitalsBefore == 0 && at > 0 && QChar::isLower(text[at - 1]) && (c >= 0x80 || text[at - 1] >= 0x80))
                cost += kCamelCost;
            ++capitalsBefore;
        } else {
            if (capitalsBefore >= 2 && (wordHasWide || c >= 0x80))
                cost += kCaseCost;
            capitalsBefore = 0;
        }
    }
    return cost + model.cost(plain).all;
}

bool isKana(char32_t c)
{
    return (c >= 0x3041 && c <= 0x30FA) || (c >= 0xFF66 && c <= 0xFF9F);
}

// A name read through a Chinese or Japanese encoding holds Chinese or
// Japanese: every character beyond ASCII is one the model knows, kana, or a
// sign such names use; Greek, Cyrillic, box drawing and the like in them
// are the bytes of something else.
bool readsAsCjk(const QString &text, const NameModel &model)
{
    bool cjk = false;
    for (const uint c : text.toUcs4()) {
        if (c < 0x80)
            continue;
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Han) {
            if (!model.knows(c))
                return false;
            cjk = true;
        } else if (isKana(c) || c == 0x30FC || c == 0xFF70) {
            cjk = true;
        } else if (!isCjkSymbol(c)) {
            return false;
        }
    }
    return cjk;
}

// How much cheaper, in 1/8 nats, a repair must be than the name as it is,
// and the most a repaired character beyond ASCII may cost on average.
constexpr int kMargin = 8 * kUnit;
constexpr int kMostPerCharacter = 14 * kUnit;

LegacyEncoding encodingOf(Codec codec, LegacyEncoding choice)
{
    switch (codec) {
    case CodecGb18030:
        return LegacyEncoding::GB18030;
    case CodecBig5:
        return LegacyEncoding::Big5;
    case CodecShiftJis:
        return LegacyEncoding::ShiftJIS;
    default:
        return choice;
    }
}

} // namespace

std::optional<Repair> repairNameDetailed(const QString &name, LegacyEncoding choice)
{
    const bool raw = holdsRawBytes(name);
    if (!raw && isAscii(name))
        return std::nullopt;
    const NameModel &model = NameModel::instance();
    if (!model.isValid())
        return std::nullopt;
    // Decided on the composed form: macOS writes names decomposed.
    const QString nfc = raw ? name : name.normalized(QString::NormalizationForm_C);
    const std::vector<Candidate> candidates = repairCandidates(name, nfc);
    if (candidates.empty())
        return std::nullopt;
    int asIs = model.cost(nfc).all;
    if (!raw) {
        if (const auto latin = latinCost(nfc, model))
            asIs = std::min(asIs, *latin);
    }
    const Candidate *best = nullptr;
    NameModel::Cost bestCost{std::numeric_limits<int>::max(), 0};
    for (const Candidate &c : candidates) {
        const bool cjk = c.kind == Kind::Legacy;
        if (cjk && !readsAsCjk(c.text, model))
            continue;
        NameModel::Cost cost = model.cost(c.text);
        if (c.kind == Kind::Western) {
            if (const auto latin = latinCost(c.text, model))
                cost.all = std::min(cost.all, *latin);
        }
        if (cjk && c.codec != CodecShiftJis) {
            // Kana are in GBK and Big5, but the names written in them hardly use them.
            const int kana = int(std::count_if(c.text.begin(), c.text.end(), [](QChar ch) { return isKana(ch.unicode()); }));
            cost.all += kana * kKanaInChineseCost;
            cost.beyondAscii += kana * kKanaInChineseCost;
        }
        cost.all += c.routeCost;
        if (cost.all < bestCost.all) {
            bestCost = cost;
            best = &c;
        }
    }
    if (!best || best->kind == Kind::Foreign)
        return std::nullopt;
    // With an encoding chosen, a name that reads best in another stays.
    if (choice != LegacyEncoding::Auto && best->codec <= CodecShiftJis && best->codec != codecOf(choice))
        return std::nullopt;
    const QString &text = best->text;
    // A '?' beside a repaired character stands for one lost on the way: what
    // is left is no name to trust.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('?'))
            continue;
        if ((i > 0 && text.at(i - 1).unicode() >= 0x80) || (i + 1 < text.size() && text.at(i + 1).unicode() >= 0x80))
            return std::nullopt;
    }
    const qsizetype wide = std::count_if(text.begin(), text.end(),
                                         [](QChar c) { return c.unicode() >= 0x80 && !c.isLowSurrogate(); });
    if (bestCost.all + kMargin > asIs || bestCost.beyondAscii > kMostPerCharacter * std::max<qsizetype>(wide, 1))
        return std::nullopt;
    return Repair{text, encodingOf(best->codec, choice), best->route};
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

#include "workbooks/biffcells.h"

#include "workbooks/numberformat.h"

#include <QStringView>

#include <QDate>
#include <QHash>
#include <QStringDecoder>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace biff {

namespace {

// Little-endian fields; every caller checks the size first.
quint8 u8(QByteArrayView d, qsizetype at)
{
    return quint8(d[at]);
}

quint16 u16(QByteArrayView d, qsizetype at)
{
    return quint16(u8(d, at) | (u8(d, at + 1) << 8));
}

quint32 u32(QByteArrayView d, qsizetype at)
{
    return quint32(u16(d, at)) | (quint32(u16(d, at + 2)) << 16);
}

double f64(QByteArrayView d, qsizetype at)
{
    const quint64 bits = quint64(u32(d, at)) | (quint64(u32(d, at + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// ---------------------------------------------------------------------------
// The compound-file container around the workbook stream

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kLastSector = 0xFFFFFFFA;  // numbers from here on are markers

// Every count and sector number in the container comes from the file, so
// none is trusted: a chain visits each sector at most once, a sector listed
// twice is refused, and nothing is allocated beyond the file's own size.
class Container
{
public:
    explicit Container(QByteArrayView file) : m_file(file) {}

    // The stream called name (letter case ignored), or nothing.
    std::optional<QByteArray> stream(const QString &name)
    {
        if (!loadFat())
            return std::nullopt;
        const std::optional<QByteArray> dir = regularChain(m_firstDir, -1);
        if (!dir || dir->size() < 128)
            return std::nullopt;
        const QByteArrayView root(dir->constData(), 128);
        for (qsizetype at = 0; at + 128 <= dir->size(); at += 128) {
            const QByteArrayView e(dir->constData() + at, 128);
            const int nameBytes = u16(e, 64);
            if (u8(e, 66) != 2 || nameBytes < 2 || nameBytes > 64)
                continue;  // not a stream
            const QString entryName = QString::fromUtf16(
                reinterpret_cast<const char16_t *>(e.data()), nameBytes / 2 - 1);
            if (entryName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = u32(e, 116);
            const qint64 size = u32(e, 120);
            if (size >= m_miniCutoff)
                return regularChain(start, size);
            // A small stream lives in the mini stream, whose sectors the root
            // entry's chain holds.
            const std::optional<QByteArray> miniFatBytes = regularChain(m_firstMiniFat, -1);
            const std::optional<QByteArray> ministream = regularChain(u32(root, 116), u32(root, 120));
            if (!miniFatBytes || !ministream)
                return std::nullopt;
            std::vector<quint32> miniFat(size_t(miniFatBytes->size() / 4));
            for (size_t i = 0; i < miniFat.size(); ++i)
                miniFat[i] = u32(*miniFatBytes, qsizetype(i) * 4);
            return chain(miniFat, *ministream, 0, 64, start, size);
        }
        return std::nullopt;
    }

private:
    qsizetype sectorSize() const { return qsizetype(1) << m_shift; }
    // Sectors the file really holds after its header block.
    qsizetype sectorCount() const { return std::max<qsizetype>(0, m_file.size() / sectorSize() - 1); }

    // Sector n of the file starts after the header block, which is one sector long.
    std::optional<QByteArray> regularChain(quint32 start, qint64 size) const
    {
        return chain(m_fat, m_file, sectorSize(), sectorSize(), start, size);
    }

    bool loadFat()
    {
        static const char signature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
        if (m_file.size() < 512 || std::memcmp(m_file.data(), signature, 8) != 0)
            return false;
        m_shift = u16(m_file, 0x1E);
        if (m_shift != 9 && m_shift != 12)
            return false;
        m_firstDir = u32(m_file, 0x30);
        m_miniCutoff = u32(m_file, 0x38);
        m_firstMiniFat = u32(m_file, 0x3C);
        const qsizetype perSector = sectorSize() / 4;
        const qsizetype sectors = sectorCount();
        // The allocation table's own sectors: up to 109 named in the header,
        // the rest in a chain of further sectors. Each names a sector of the
        // file that no other entry names.
        std::vector<bool> used(size_t(sectors), false);
        std::vector<quint32> fatSectors;
        const auto take = [&](quint32 s) {
            if (s >= kLastSector)
                return true;  // a free entry
            if (qsizetype(s) >= sectors || used[s])
                return false;
            used[s] = true;
            fatSectors.push_back(s);
            return true;
        };
        for (int i = 0; i < 109; ++i) {
            if (!take(u32(m_file, 0x4C + 4 * i)))
                return false;
        }
        for (quint32 next = u32(m_file, 0x44); next < kLastSector;) {
            if (qsizetype(next) >= sectors || used[next])
                return false;  // out of the file, or a loop
            used[next] = true;
            const qsizetype at = (qsizetype(next) + 1) * sectorSize();
            for (qsizetype i = 0; i < perSector - 1; ++i) {
                if (!take(u32(m_file, at + 4 * i)))
                    return false;
            }
            next = u32(m_file, at + 4 * (perSector - 1));
        }
        m_fat.reserve(fatSectors.size() * size_t(perSector));
        for (quint32 s : fatSectors) {
            const qsizetype at = (qsizetype(s) + 1) * sectorSize();
            for (qsizetype i = 0; i < perSector; ++i)
                m_fat.push_back(u32(m_file, at + 4 * i));
        }
        return !m_fat.empty();
    }

    // The sectors of a chain joined, cut to size (-1: as long as the chain);
    // nothing when the chain is broken, too short, runs out of the data or
    // comes back to a sector it has been through.
    static std::optional<QByteArray> chain(const std::vector<quint32> &table, QByteArrayView data,
                                           qsizetype base, qsizetype sectorSize, quint32 start,
                                           qint64 size)
    {
        const qsizetype sectors = std::max<qsizetype>(0, (data.size() - base) / sectorSize);
        if (size > qint64(sectors) * sectorSize)
            return std::nullopt;  // more than the data can hold
        std::vector<bool> seen(std::min(table.size(), size_t(sectors)), false);
        QByteArray out;
        if (size > 0)
            out.reserve(qsizetype(size));
        for (quint32 s = start; s != kEndOfChain; s = table[s]) {
            if (s >= seen.size() || seen[s])
                return std::nullopt;
            seen[s] = true;
            out.append(data.data() + base + qsizetype(s) * sectorSize, sectorSize);
            if (size >= 0 && out.size() >= size)
                break;
        }
        if (size >= 0) {
            if (out.size() < size)
                return std::nullopt;
            out.truncate(qsizetype(size));
        }
        return out;
    }

    QByteArrayView m_file;
    int m_shift = 9;
    quint32 m_firstDir = kEndOfChain;
    quint32 m_miniCutoff = 4096;
    quint32 m_firstMiniFat = kEndOfChain;
    std::vector<quint32> m_fat;
};

// ---------------------------------------------------------------------------
// The BIFF8 records of the workbook stream

enum : quint16 {
    kFormula = 0x0006,
    kRString = 0x00D6,
    kMulRk = 0x00BD,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kRk = 0x027E,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kXf = 0x00E0,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kFormat = 0x041E,
    kSharedFormula = 0x04BC,
    kBof = 0x0809,
    kCodePage = 0x0042,
};

struct Record {
    quint16 type = 0;
    QByteArrayView data;
};

class Records
{
public:
    Records(QByteArrayView stream, qsizetype at) : m_stream(stream), m_at(at) {}

    // The next whole record; false at the end of the stream or at a record
    // cut short.
    bool next(Record &r)
    {
        if (m_at < 0 || m_at + 4 > m_stream.size())
            return false;
        const quint16 length = u16(m_stream, m_at + 2);
        if (m_at + 4 + length > m_stream.size())
            return false;
        r.type = u16(m_stream, m_at);
        r.data = m_stream.sliced(m_at + 4, length);
        m_at += 4 + length;
        return true;
    }

    // The type of the record that next() returns next, or 0.
    quint16 peek() const
    {
        return m_at >= 0 && m_at + 4 <= m_stream.size() ? u16(m_stream, m_at) : 0;
    }

private:
    QByteArrayView m_stream;
    qsizetype m_at;
};

// count characters from at: one byte each (Latin-1) or UTF-16LE; the
// characters actually present, as far as the record holds them.
QString characters(QByteArrayView d, qsizetype at, qsizetype count, bool wide, qsizetype *taken)
{
    const qsizetype available = std::max<qsizetype>(0, (d.size() - at) / (wide ? 2 : 1));
    const qsizetype n = std::min(count, available);
    *taken = n;
    if (n == 0)
        return QString();
    if (wide)
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(d.data() + at), n);
    return QString::fromLatin1(d.data() + at, n);
}

// A string whose characters may run on into CONTINUE records, each of which
// starts with its own one-byte/two-byte flag.
QString unicodeString(const Record &first, Records &more, qsizetype countSize)
{
    const QByteArrayView d = first.data;
    if (d.size() < countSize + 1)
        return QString();
    const qsizetype count = countSize == 1 ? u8(d, 0) : u16(d, 0);
    const quint8 flags = u8(d, countSize);
    qsizetype at = countSize + 1;
    // Rich-text runs and phonetic data, when flagged, come before the characters.
    if (flags & 0x08)
        at += 2;
    if (flags & 0x04)
        at += 4;
    qsizetype taken = 0;
    QString text = characters(d, at, count, flags & 0x01, &taken);
    Record r;
    while (text.size() < count && more.peek() == kContinue && more.next(r) && !r.data.isEmpty()) {
        text += characters(r.data, 1, count - text.size(), u8(r.data, 0) & 0x01, &taken);
        if (taken == 0)
            break;
    }
    return text;
}

// The 8-bit text of Excel 95 and before, in the workbook's code page.
class CodePage
{
public:
    void set(quint16 page)
    {
        QByteArray name;
        switch (page) {
        case 367: case 1252: case 0x8001: name = "windows-1252"; break;
        case 0x8000: case 10000: name = "macintosh"; break;
        case 932: name = "Shift_JIS"; break;
        case 936: name = "GBK"; break;
        case 949: name = "windows-949"; break;
        case 950: name = "Big5"; break;
        case 1200: return;  // UTF-16 is BIFF8's, not a byte code page
        default: name = (page >= 1250 && page <= 1258 ? "windows-" : "cp") + QByteArray::number(page); break;
        }
        auto decoder = std::make_shared<QStringDecoder>(name.constData(), QStringDecoder::Flag::Stateless);
        if (decoder->isValid())
            m_decoder = std::move(decoder);
    }

    QString text(QByteArrayView bytes) const
    {
        if (!m_decoder)
            return QString::fromLatin1(bytes);
        return m_decoder->decode(bytes);
    }

private:
    // Western Windows text until the workbook names its page.
    std::shared_ptr<QStringDecoder> m_decoder =
        std::make_shared<QStringDecoder>("windows-1252", QStringDecoder::Flag::Stateless);
};

// A BIFF5 string: its byte count in countSize bytes at at, then the bytes,
// as far as the record holds them.
QString byteString(QByteArrayView d, qsizetype at, qsizetype countSize, const CodePage &page)
{
    if (d.size() < at + countSize)
        return QString();
    const qsizetype count = countSize == 1 ? u8(d, at) : u16(d, at);
    at += countSize;
    return page.text(d.sliced(at, std::min(count, d.size() - at)));
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

// An RK value: a number packed into 30 bits, possibly an integer, possibly
// to be divided by 100.
double rkValue(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100 : v;
}

struct Globals {
    bool biff5 = false;  // Excel 5 and 95: 8-bit text in the code page
    CodePage codePage;
    QDate origin{1899, 12, 30};
    std::vector<quint16> xfFormat;       // number format of each cell format
    QHash<quint16, QString> formatCodes;  // the workbook's own number formats
    std::vector<QString> strings;         // the shared strings
    struct Sheet {
        QString name;
        quint32 offset = 0;
        quint8 type = 0;  // 0: worksheet
    };
    std::vector<Sheet> sheets;
    mutable QHash<quint16, NumberFormat> styles;  // by format id, as met

    const NumberFormat &format(quint16 xf) const
    {
        static const NumberFormat general;
        if (xf >= xfFormat.size())
            return general;
        const quint16 id = xfFormat[xf];
        auto it = styles.constFind(id);
        if (it == styles.constEnd()) {
            const auto code = formatCodes.constFind(id);
            it = styles.insert(id, NumberFormat(code != formatCodes.constEnd() ? *code : builtinNumberFormatCode(id)));
        }
        return *it;
    }

    QString numberText(double v, quint16 xf) const
    {
        if (!std::isfinite(v))
            return QString();
        return format(xf).text(v, origin);
    }

    // A text cell, as a text section of its format places it.
    QString stringText(const QString &text, quint16 xf) const
    {
        if (xf >= xfFormat.size())
            return text;
        return format(xf).text(text);
    }
};

// The shared-string table: its strings run on through CONTINUE records, where
// the characters of a string may break off and go on with a flag byte of
// their own.
std::vector<QString> sharedStrings(QByteArrayView sst, Records &records)
{
    std::vector<QByteArrayView> parts{sst};
    Record r;
    while (records.peek() == kContinue && records.next(r))
        parts.push_back(r.data);
    std::vector<QString> out;
    if (sst.size() < 8)
        return out;
    const quint32 unique = u32(sst, 4);
    size_t part = 0;
    qsizetype at = 8;
    const auto available = [&]() { return parts[part].size() - at; };
    const auto nextPart = [&]() {
        if (part + 1 >= parts.size())
            return false;
        ++part;
        at = 0;
        return true;
    };
    // Skips n bytes that carry no flag byte where they break off.
    const auto skip = [&](qint64 n) {
        while (n > 0) {
            const qint64 step = std::min<qint64>(n, available());
            at += step;
            n -= step;
            if (n > 0 && !nextPart())
                return false;
        }
        return true;
    };
    while (out.size() < unique) {
        if (available() <= 0 && !nextPart())
            break;
        if (available() < 3)
            break;
        const QByteArrayView d = parts[part];
        const qsizetype count = u16(d, at);
        const quint8 flags = u8(d, at + 2);
        at += 3;
        quint16 runs = 0;
        quint32 phonetic = 0;
        if (flags & 0x08) {
            if (available() < 2)
                break;
            runs = u16(d, at);
            at += 2;
        }
        if (flags & 0x04) {
            if (available() < 4)
                break;
            phonetic = u32(d, at);
            at += 4;
        }
        QString text;
        bool wide = flags & 0x01;
        while (text.size() < count) {
            qsizetype taken = 0;
            text += characters(parts[part], at, count - text.size(), wide, &taken);
            at += taken * (wide ? 2 : 1);
            if (text.size() >= count)
                break;
            if (!nextPart() || available() < 1)
                break;
            wide = u8(parts[part], 0) & 0x01;
            at = 1;
        }
        out.push_back(text);
        if (!skip(qint64(runs) * 4) || !skip(phonetic))
            break;
    }
    return out;
}

std::optional<Globals> readGlobals(QByteArrayView stream)
{
    Records records(stream, 0);
    Record r;
    if (!records.next(r) || r.type != kBof || r.data.size() < 4
        || (u16(r.data, 0) != 0x0600 && u16(r.data, 0) != 0x0500) || u16(r.data, 2) != 0x0005)
        return std::nullopt;  // not a BIFF5 or BIFF8 workbook globals block
    Globals g;
    g.biff5 = u16(r.data, 0) == 0x0500;
    while (records.next(r) && r.type != kEof) {
        if (g.biff5) {
            switch (r.type) {
            case kCodePage:
                if (r.data.size() >= 2)
                    g.codePage.set(u16(r.data, 0));
                continue;
            case kFormat:
                if (r.data.size() >= 3)
                    g.formatCodes.insert(u16(r.data, 0), byteString(r.data, 2, 1, g.codePage));
                continue;
            case kBoundSheet:
                if (r.data.size() >= 7)
                    g.sheets.push_back({byteString(r.data, 6, 1, g.codePage), u32(r.data, 0), u8(r.data, 5)});
                continue;
            case kSst:
                continue;  // no shared strings before BIFF8
            default:
                break;
            }
        }
        switch (r.type) {
        case kFilePass:
            return std::nullopt;  // encrypted
        case kDateMode:
            if (r.data.size() >= 2 && u16(r.data, 0) != 0)
                g.origin = QDate(1904, 1, 1);
            break;
        case kFormat:
            if (r.data.size() >= 2) {
                Record rest{r.type, r.data.sliced(2)};
                g.formatCodes.insert(u16(r.data, 0), unicodeString(rest, records, 2));
            }
            break;
        case kXf:
            if (r.data.size() >= 4)
                g.xfFormat.push_back(u16(r.data, 2));
            break;
        case kSst:
            g.strings = sharedStrings(r.data, records);
            break;
        case kBoundSheet:
            if (r.data.size() >= 8) {
                Record rest{r.type, r.data.sliced(6)};
                g.sheets.push_back({unicodeString(rest, records, 1), u32(r.data, 0), u8(r.data, 5)});
            }
            break;
        default:
            break;
        }
    }
    return g;
}

// Whether a formula's parsed tokens end in a text: a string, "&" or a
// function that gives text. Writers that do not calculate store such a
// formula with the number 0 as its result. Unknown tokens: not text.
bool isTextFormula(QByteArrayView rpn, bool biff5)
{
    enum { Other, Text } last = Other;
    qsizetype i = 0;
    while (i < rpn.size()) {
        const quint8 ptg = quint8(rpn[i++]);
        const auto need = [&](qsizetype n) { return i + n <= rpn.size(); };
        qsizetype size = -1;
        bool text = false;
        if (ptg >= 0x03 && ptg <= 0x16) {
            size = 0;
            text = ptg == 0x08;  // concatenation
            if (ptg == 0x15) {   // parentheses keep the type inside them
                text = last == Text;
            }
        } else {
            switch (ptg) {
            case 0x01: case 0x02: size = 4; break;
            case 0x17:  // a string constant
                if (!need(biff5 ? 1 : 2))
                    return false;
                size = biff5 ? 1 + qsizetype(quint8(rpn[i]))
                             : 2 + qsizetype(quint8(rpn[i])) * ((quint8(rpn[i + 1]) & 1) ? 2 : 1);
                text = true;
                break;
            case 0x19: {  // attributes: spaces and jumps keep the type, a sum is a number
                if (!need(3))
                    return false;
                const quint8 grbit = quint8(rpn[i]);
                const quint16 w = quint16(quint8(rpn[i + 1]) | (quint8(rpn[i + 2]) << 8));
                size = 3 + ((grbit & 0x04) ? 2 * (qsizetype(w) + 1) : 0);
                text = (grbit & 0x10) ? false : last == Text;
                break;
            }
            case 0x1C: case 0x1D: size = 1; break;
            case 0x1E: size = 2; break;
            case 0x1F: size = 8; break;
            default:
                break;
            }
            if (ptg >= 0x20 && ptg < 0x80) {
                switch (ptg & 0x1F) {
                case 0x00: size = 7; break;
                case 0x01: size = 2; break;
                case 0x02: size = 3; break;
                case 0x03: case 0x04: case 0x0A: case 0x0C: size = 4; break;
                case 0x05: case 0x0B: case 0x0D: size = 8; break;
                case 0x06: case 0x07: case 0x08: size = 6; break;
                case 0x09: size = 2; break;
                case 0x19: case 0x1A: case 0x1C: size = 6; break;
                case 0x1B: case 0x1D: size = 10; break;
                default: return false;
                }
                if (biff5) {
                    // narrower cell references, wider names and 3-D references
                    switch (ptg & 0x1F) {
                    case 0x03: size = 14; break;
                    case 0x04: case 0x0A: case 0x0C: size = 3; break;
                    case 0x05: case 0x0B: case 0x0D: size = 6; break;
                    case 0x19: size = 24; break;
                    case 0x1A: case 0x1C: size = 17; break;
                    case 0x1B: case 0x1D: size = 20; break;
                    default: break;
                    }
                }
                if ((ptg & 0x1F) == 0x01 || (ptg & 0x1F) == 0x02) {
                    if (!need(size))
                        return false;
                    const qsizetype at = (ptg & 0x1F) == 0x01 ? i : i + 1;
                    const quint16 fn = quint16(quint8(rpn[at]) | (quint8(rpn[at + 1]) << 8)) & 0x7FFF;
                    static const quint16 textFunctions[] = {13, 14, 30, 31, 48, 111, 112, 113, 114, 115,
                                                            116, 118, 119, 120, 130, 162, 207, 208, 209,
                                                            210, 214, 215, 336};
                    text = std::find(std::begin(textFunctions), std::end(textFunctions), fn)
                           != std::end(textFunctions);
                }
            }
        }
        if (size < 0 || !need(size))
            return false;
        i += size;
        last = text ? Text : Other;
    }
    return last == Text;
}

void readSheet(QByteArrayView stream, const Globals &g, quint32 offset, SheetCells &cells,
               std::vector<std::pair<int, int>> &uncomputed)
{
    Records records(stream, qsizetype(offset));
    Record r;
    if (!records.next(r) || r.type != kBof)
        return;
    int depth = 1;  // charts inside a sheet bring blocks of their own
    bool stringPending = false;
    int pendingRow = 0;
    int pendingCol = 0;
    quint16 pendingXf = 0;
    const auto cellAt = [](const Record &rec, int &row, int &col) {
        row = u16(rec.data, 0);
        col = u16(rec.data, 2);
    };
    int row = 0;
    int col = 0;
    while (depth > 0 && records.next(r)) {
        if (r.type != kString && r.type != kSharedFormula && r.type != kArray && r.type != kTable)
            stringPending = false;
        if (depth > 1 && r.type != kBof && r.type != kEof)
            continue;  // inside an embedded chart
        switch (r.type) {
        case kBof:
            ++depth;
            break;
        case kEof:
            --depth;
            break;
        case kNumber:
            if (r.data.size() >= 14) {
                cellAt(r, row, col);
                cells.add(row, col, g.numberText(f64(r.data, 6), u16(r.data, 4)));
            }
            break;
        case kRk:
            if (r.data.size() >= 10) {
                cellAt(r, row, col);
                cells.add(row, col, g.numberText(rkValue(u32(r.data, 6)), u16(r.data, 4)));
            }
            break;
        case kMulRk:
            if (r.data.size() >= 6) {
                cellAt(r, row, col);
                for (qsizetype at = 4; at + 6 <= r.data.size() - 2; at += 6, ++col)
                    cells.add(row, col, g.numberText(rkValue(u32(r.data, at + 2)), u16(r.data, at)));
            }
            break;
        case kLabelSst:
            if (r.data.size() >= 10) {
                cellAt(r, row, col);
                const quint32 index = u32(r.data, 6);
                if (index < g.strings.size())
                    cells.add(row, col, g.stringText(g.strings[index], u16(r.data, 4)));
            }
            break;
        case kLabel:
        case kRString:
            if (g.biff5 && r.data.size() >= 8) {
                cellAt(r, row, col);
                cells.add(row, col, g.stringText(byteString(r.data, 6, 2, g.codePage), u16(r.data, 4)));
            } else if (r.data.size() >= 8) {
                cellAt(r, row, col);
                // An empty text may come without its flag byte.
                const Record rest{r.type, r.data.sliced(6)};
                cells.add(row, col, g.stringText(u16(r.data, 6) == 0 ? QString() : unicodeString(rest, records, 2),
                                                 u16(r.data, 4)));
            }
            break;
        case kFormula: {
            if (r.data.size() < 20)
                break;
            cellAt(r, row, col);
            if (u16(r.data, 12) != 0xFFFF) {
                if (r.data.size() >= 22
                    && isTextFormula(r.data.sliced(22).first(std::min<qsizetype>(u16(r.data, 20), r.data.size() - 22)),
                                     g.biff5)) {
                    if (uncomputed.size() < kMaxCells)
                        uncomputed.emplace_back(row, col);
                    break;
                }
                cells.add(row, col, g.numberText(f64(r.data, 6), u16(r.data, 4)));
                break;
            }
            switch (u8(r.data, 6)) {
            case 0:  // a text, in the STRING record that follows
                stringPending = true;
                pendingRow = row;
                pendingCol = col;
                pendingXf = u16(r.data, 4);
                break;
            case 1:
                cells.add(row, col, u8(r.data, 8) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                break;
            case 2:
                cells.add(row, col, errorText(u8(r.data, 8)));
                break;
            default:  // the empty text
                cells.add(row, col, QString());
                break;
            }
            break;
        }
        case kString:
            if (stringPending)
                cells.add(pendingRow, pendingCol,
                          g.stringText(g.biff5 ? byteString(r.data, 0, 2, g.codePage) : unicodeString(r, records, 2),
                                       pendingXf));
            stringPending = false;
            break;
        case kBoolErr:
            if (r.data.size() >= 8) {
                cellAt(r, row, col);
                if (u8(r.data, 7))
                    cells.add(row, col, errorText(u8(r.data, 6)));
                else
                    cells.add(row, col, u8(r.data, 6) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            }
            break;
        default:
            break;
        }
    }
    cells.finish();
}

// ---------------------------------------------------------------------------
// Excel 2.x, 3.0 and 4.0 worksheets: a bare record stream, one sheet, 8-bit
// text in the code page, and number formats numbered by their place.

// Whether a record opens a BIFF2, BIFF3 or BIFF4 stream: 2, 3 or 4, else 0.
int oldBiffVersion(quint16 type)
{
    switch (type) {
    case 0x0009: return 2;
    case 0x0209: return 3;
    case 0x0409: return 4;
    default: return 0;
    }
}

class OldWorksheet
{
public:
    explicit OldWorksheet(int version) : m_version(version) {}

    void read(Records &records, SheetCells &cells)
    {
        Record r;
        bool stringPending = false;
        int pendingRow = 0;
        int pendingCol = 0;
        quint16 pendingFormat = 0;
        while (records.next(r) && r.type != kEof) {
            const QByteArrayView d = r.data;
            if (r.type == (m_version == 2 ? 0x0007 : 0x0207)) {  // STRING: the text of the formula before
                if (stringPending)
                    cells.add(pendingRow, pendingCol,
                              text(byteString(d, 0, m_version == 2 ? 1 : 2, m_codePage), pendingFormat));
                stringPending = false;
                continue;
            }
            // An array or table formula's own record may come between.
            if (r.type != 0x0021 && r.type != 0x0221 && r.type != 0x0036 && r.type != 0x0037
                && r.type != 0x0236)
                stringPending = false;
            switch (r.type) {
            case kCodePage:
                if (d.size() >= 2)
                    m_codePage.set(u16(d, 0));
                break;
            case kDateMode:
                if (d.size() >= 2)
                    m_origin = u16(d, 0) ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
                break;
            case 0x001E:  // FORMAT, BIFF2 and BIFF3: the code alone
                if (d.size() >= 1)
                    m_codes.push_back(byteString(d, 0, 1, m_codePage));
                break;
            case 0x041E:  // FORMAT, BIFF4: a field no reader trusts, then the code
                if (d.size() >= 3)
                    m_codes.push_back(byteString(d, 2, 1, m_codePage));
                break;
            case 0x0043:  // XF, BIFF2: the format in the low six bits of its third byte
                if (d.size() >= 3)
                    m_xfFormat.push_back(u8(d, 2) & 0x3F);
                break;
            case 0x0243:  // XF, BIFF3 and BIFF4: the format in its second byte
            case 0x0443:
                if (d.size() >= 2)
                    m_xfFormat.push_back(u8(d, 1));
                break;
            case 0x0044:  // IXFE: the XF of the next BIFF2 cell, when above 62
                if (d.size() >= 2)
                    m_ixfe = u16(d, 0);
                break;
            default:
                break;
            }
            if (m_version == 2) {
                if (d.size() < 7)
                    continue;
                const int row = u16(d, 0);
                const int col = u16(d, 2);
                switch (r.type) {
                case 0x0002:  // INTEGER
                    if (d.size() >= 9)
                        cells.add(row, col, number(u16(d, 7), biff2Format(d)));
                    break;
                case 0x0003:  // NUMBER
                    if (d.size() >= 15)
                        cells.add(row, col, number(f64(d, 7), biff2Format(d)));
                    break;
                case 0x0004:  // LABEL
                    if (d.size() >= 8)
                        cells.add(row, col, text(byteString(d, 7, 1, m_codePage), biff2Format(d)));
                    break;
                case 0x0005:  // BOOLERR
                    if (d.size() >= 9)
                        cells.add(row, col, boolErr(u8(d, 7), u8(d, 8)));
                    break;
                case 0x0006:  // FORMULA
                    if (d.size() >= 15 && formula(d, 7, row, col, biff2Format(d), cells)) {
                        stringPending = true;
                        pendingRow = row;
                        pendingCol = col;
                        pendingFormat = biff2Format(d);
                    }
                    break;
                default:
                    break;
                }
                continue;
            }
            if (d.size() < 6)
                continue;
            const int row = u16(d, 0);
            const int col = u16(d, 2);
            const quint16 format = xfFormat(u16(d, 4));
            switch (r.type) {
            case kNumber:
                if (d.size() >= 14)
                    cells.add(row, col, number(f64(d, 6), format));
                break;
            case kRk:
                if (d.size() >= 10)
                    cells.add(row, col, number(rkValue(u32(d, 6)), format));
                break;
            case kLabel:
            case kRString:
                if (d.size() >= 8)
                    cells.add(row, col, text(byteString(d, 6, 2, m_codePage), format));
                break;
            case kBoolErr:
                if (d.size() >= 8)
                    cells.add(row, col, boolErr(u8(d, 6), u8(d, 7)));
                break;
            case 0x0206:  // FORMULA, BIFF3
            case 0x0406:  // FORMULA, BIFF4
                if (d.size() >= 14 && formula(d, 6, row, col, format, cells)) {
                    stringPending = true;
                    pendingRow = row;
                    pendingCol = col;
                    pendingFormat = format;
                }
                break;
            default:
                break;
            }
        }
        cells.finish();
    }

private:
    // A BIFF2 cell's number format: through its XF when the file has XF
    // records, else the format named in its own attribute field.
    quint16 biff2Format(QByteArrayView d) const
    {
        if (m_xfFormat.empty())
            return u8(d, 5) & 0x3F;
        const quint16 xf = u8(d, 4) & 0x3F;
        return xfFormat(xf == 63 ? m_ixfe : xf);
    }

    quint16 xfFormat(quint16 xf) const { return xf < m_xfFormat.size() ? m_xfFormat[xf] : 0; }

    const NumberFormat &format(quint16 index)
    {
        auto it = m_formats.constFind(index);
        if (it == m_formats.constEnd())
            it = m_formats.insert(index, NumberFormat(index < m_codes.size() ? m_codes[index] : QString()));
        return *it;
    }

    QString number(double v, quint16 index)
    {
        return std::isfinite(v) ? format(index).text(v, m_origin) : QString();
    }

    QString text(const QString &s, quint16 index) { return format(index).text(s); }

    static QString boolErr(quint8 value, quint8 isError)
    {
        if (isError)
            return errorText(value);
        return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }

    // A formula's stored result at at; true when its text follows in a
    // STRING record.
    bool formula(QByteArrayView d, qsizetype at, int row, int col, quint16 index, SheetCells &cells)
    {
        if (u16(d, at + 6) != 0xFFFF) {
            cells.add(row, col, number(f64(d, at), index));
            return false;
        }
        switch (u8(d, at)) {
        case 0: return true;
        case 1: cells.add(row, col, u8(d, at + 2) ? QStringLiteral("TRUE") : QStringLiteral("FALSE")); break;
        case 2: cells.add(row, col, errorText(u8(d, at + 2))); break;
        default: cells.add(row, col, QString()); break;
        }
        return false;
    }

    int m_version;
    CodePage m_codePage;
    QDate m_origin{1899, 12, 30};
    std::vector<QString> m_codes;  // by their place in the file
    std::vector<quint16> m_xfFormat;
    quint16 m_ixfe = 0;
    QHash<quint16, NumberFormat> m_formats;
};

// An Excel 2.x to 4.0 worksheet stream; a workbook of that age (its sheets
// bundled in one stream) or a chart is not read here.
void readOldWorksheet(QByteArrayView stream, Workbook &out)
{
    Records records(stream, 0);
    Record r;
    if (!records.next(r) || r.data.size() < 4 || !oldBiffVersion(r.type)) {
        out.status = Status::Damaged;
        return;
    }
    if (u16(r.data, 2) != 0x0010) {
        out.status = Status::OldBundle;
        return;
    }
    out.sheets.push_back({QString(), {}});
    OldWorksheet(oldBiffVersion(r.type)).read(records, out.sheets.back().cells);
    out.status = Status::Ok;
}

// Whether the file names a stream called name in UTF-16, as a directory entry does.
bool namesStream(QByteArrayView file, const char16_t *name)
{
    const QByteArray utf16(reinterpret_cast<const char *>(name),
                           qsizetype(std::char_traits<char16_t>::length(name) * 2));
    return file.contains(utf16);
}

} // namespace

Workbook readWorkbook(const QByteArray &file)
{
    Workbook out;
    {
        // Excel 2.x to 4.0 wrote a worksheet as a bare record stream.
        Records records(file, 0);
        Record r;
        if (records.next(r) && oldBiffVersion(r.type)) {
            readOldWorksheet(file, out);
            return out;
        }
    }
    Container container(file);
    std::optional<QByteArray> stream = container.stream(QStringLiteral("Workbook"));
    if (!stream)
        stream = container.stream(QStringLiteral("Book"));  // Excel 5 and 95
    if (!stream) {
        if (namesStream(file, u"Workbook"))
            out.status = Status::Damaged;
        else if (namesStream(file, u"EncryptedPackage"))
            out.status = Status::Encrypted;
        else if (namesStream(file, u"Book"))
            out.status = Status::Damaged;  // named, yet its sectors lead nowhere
        else if (namesStream(file, u"Root Entry"))
            out.status = Status::NoWorkbook;  // a whole directory naming other streams
        else
            out.status = Status::Damaged;
        return out;
    }
    {
        Records records(*stream, 0);
        Record r;
        if (records.next(r) && oldBiffVersion(r.type)) {
            readOldWorksheet(*stream, out);
            return out;
        }
        if (r.type != kBof || r.data.size() < 4) {
            out.status = Status::Damaged;
            return out;
        }
        // Only Excel 5 and later put a workbook in a compound file, and they
        // name no other version: anything else is damage, not an older kind.
        if (u16(r.data, 0) != 0x0600 && u16(r.data, 0) != 0x0500) {
            out.status = Status::Damaged;
            return out;
        }
    }
    Records scan(*stream, 0);
    Record r;
    while (scan.next(r) && r.type != kEof) {
        if (r.type == kFilePass) {
            out.status = Status::Encrypted;
            return out;
        }
    }
    const std::optional<Globals> g = readGlobals(*stream);
    if (!g) {
        out.status = Status::Damaged;
        return out;
    }
    for (const Globals::Sheet &s : g->sheets) {
        if (s.type != 0)
            continue;  // charts and macro sheets hold no table
        out.sheets.push_back({s.name, {}});
        readSheet(*stream, *g, s.offset, out.sheets.back().cells, out.sheets.back().uncomputed);
    }
    out.status = Status::Ok;
    return out;
}

} // namespace biff

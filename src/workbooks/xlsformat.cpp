#include "workbooks/xlsformat.h"

#include "core/listexport.h"

#include <QHashFunctions>
#include <QtEndian>
#include <cstring>
#include <vector>

QString wellFormedText(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *p = text.constData();
    qsizetype i = 0;
    // Most texts are fine: copy only when something has to change.
    for (; i < n; ++i) {
        if (!p[i].isSurrogate())
            continue;
        if (p[i].isHighSurrogate() && i + 1 < n && p[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        break;
    }
    if (i == n)
        return text;
    QString out = text;
    QChar *q = out.data();
    for (; i < n; ++i) {
        if (!q[i].isSurrogate())
            continue;
        if (q[i].isHighSurrogate() && i + 1 < n && q[i + 1].isLowSurrogate())
            ++i;
        else
            q[i] = QChar::ReplacementCharacter;
    }
    return out;
}

namespace xls {
namespace {

// Record identifiers of BIFF8.
enum : quint16 {
    RecEof = 0x000A,
    RecCodePage = 0x0042,
    RecWindow1 = 0x003D,
    RecFont = 0x0031,
    RecContinue = 0x003C,
    RecDefColWidth = 0x0055,
    RecBoundSheet = 0x0085,
    RecDbCell = 0x00D7,
    RecXf = 0x00E0,
    RecSst = 0x00FC,
    RecLabelSst = 0x00FD,
    RecExtSst = 0x00FF,
    RecDimensions = 0x0200,
    RecRow = 0x0208,
    RecIndex = 0x020B,
    RecWindow2 = 0x023E,
    RecStyle = 0x0293,
    RecBof = 0x0809,
};

// Largest data part of one record; longer contents go on in CONTINUE records.
const int kMaxRecordData = 8224;
const int kRowsPerBlock = 32;
const int kCellXf = 15;  // the first cell format after the 15 style formats

// Compound-file constants (512-byte sectors, version 3).
const quint32 kFreeSect = 0xFFFFFFFF;
const quint32 kEndOfChain = 0xFFFFFFFE;
const quint32 kFatSect = 0xFFFFFFFD;
const quint32 kDifSect = 0xFFFFFFFC;
const quint32 kNoStream = 0xFFFFFFFF;
const int kSector = 512;
const int kHeaderDifat = 109;
const int kMiniStreamCutoff = 4096;

// A little-endian byte sink. Positions count from `base`, so that they are
// positions in the workbook stream while the file header sits in front.
class Sink
{
public:
    explicit Sink(qsizetype base = 0) : m_base(base) { m_d.resize(base); }

    QByteArray &bytes() { return m_d; }
    quint32 pos() const { return quint32(m_d.size() - m_base); }

    void u8(quint8 v) { m_d.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_d.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_d.append(b, 4);
    }
    void zeros(qsizetype n) { m_d.append(n, '\0'); }
    void raw(const char *p, qsizetype n) { m_d.append(p, n); }
    void utf16(const QChar *p, qsizetype n)
    {
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            m_d.append(reinterpret_cast<const char *>(p), n * 2);
        } else {
            for (qsizetype i = 0; i < n; ++i)
                u16(p[i].unicode());
        }
    }

    // A record whose length is filled in by end().
    quint32 begin(quint16 id)
    {
        const quint32 at = pos();
        u16(id);
        u16(0);
        return at;
    }
    void end(quint32 recordPos)
    {
        const quint32 len = pos() - recordPos - 4;
        Q_ASSERT(len <= quint32(kMaxRecordData));
        qToLittleEndian(quint16(len), m_d.data() + m_base + recordPos + 2);
    }
    void patch32(quint32 at, quint32 v) { qToLittleEndian(v, m_d.data() + m_base + at); }

private:
    QByteArray m_d;
    qsizetype m_base;
};

// A short text as used by fonts and sheet names: 8-bit length, UTF-16.
void shortText(Sink &s, const QString &text)
{
    s.u8(quint8(text.size()));
    s.u8(0x01);
    s.utf16(text.constData(), text.size());
}

void bof(Sink &s, quint16 type)
{
    const quint32 r = s.begin(RecBof);
    s.u16(0x0600);  // BIFF8
    s.u16(type);
    s.u16(0x0DBB);  // build
    s.u16(0x07CC);  // year
    s.u32(0x00000041);  // written on Windows, BIFF8-era features
    s.u32(0x00000006);  // lowest version that can read it: BIFF8
    s.end(r);
}

void eof(Sink &s)
{
    s.u16(RecEof);
    s.u16(0);
}

void font(Sink &s)
{
    const quint32 r = s.begin(RecFont);
    s.u16(240);     // 12 points, in twips
    s.u16(0);       // regular
    s.u16(0x7FFF);  // automatic colour
    s.u16(400);     // normal weight
    s.u16(0);       // no super- or subscript
    s.u8(0);        // no underline
    s.u8(0);        // family not specified
    s.u8(134);      // GB2312 character set
    s.u8(0);
    shortText(s, QStringLiteral("宋体"));
    s.end(r);
}

void xf(Sink &s, bool style)
{
    const quint32 r = s.begin(RecXf);
    s.u16(0);  // font 0
    s.u16(0);  // number format 0: General
    s.u16(style ? 0xFFF5 : 0x0001);  // locked; a style has no parent, a cell the Normal style
    s.u8(0x20);                       // bottom aligned
    s.u8(0);
    s.u8(0);
    s.u8(style ? 0xF4 : 0x00);
    s.u32(0);           // no borders
    s.u32(0);
    s.u16(0x20C0);      // automatic pattern colours
    s.end(r);
}

// The shared string table and the index of each cell's string in it.
struct StringTable {
    std::vector<QString> strings;
    std::vector<quint32> cellIndex;  // per cell of the block; kNone for an empty cell
    quint32 total = 0;
    static constexpr quint32 kNone = 0xFFFFFFFF;
};

// Finds equal texts fast: open addressing over the indexes of the strings
// collected so far (QHash spends most of the export's time here).
class Interner
{
public:
    explicit Interner(std::vector<QString> &strings) : m_strings(strings) { rehash(1024); }

    quint32 indexOf(const QString &text)
    {
        const size_t h = qHash(QStringView(text));
        size_t i = h & m_mask;
        while (const quint32 slot = m_slots[i]) {
            if (m_hashes[slot - 1] == h && m_strings[slot - 1] == text)
                return slot - 1;
            i = (i + 1) & m_mask;
        }
        m_strings.push_back(text);
        m_hashes.push_back(h);
        m_slots[i] = quint32(m_strings.size());
        if (m_strings.size() * 2 > m_slots.size())
            rehash(m_slots.size() * 2);
        return quint32(m_strings.size() - 1);
    }

private:
    void rehash(size_t size)
    {
        m_slots.assign(size, 0);
        m_mask = size - 1;
        for (size_t k = 0; k < m_hashes.size(); ++k) {
            size_t i = m_hashes[k] & m_mask;
            while (m_slots[i])
                i = (i + 1) & m_mask;
            m_slots[i] = quint32(k + 1);
        }
    }

    std::vector<QString> &m_strings;
    std::vector<size_t> m_hashes;
    std::vector<quint32> m_slots;  // string index + 1; 0 is free
    size_t m_mask = 0;
};

StringTable collectStrings(const TextBlock &block)
{
    StringTable t;
    Interner interner(t.strings);
    t.cellIndex.resize(block.cells.size(), StringTable::kNone);
    const QString *prevRow = nullptr;
    for (int row = 0; row < block.rows; ++row) {
        const QString *cells = block.cells.data() + size_t(row) * size_t(block.cols);
        for (int col = 0; col < block.cols; ++col) {
            const QString &text = cells[col];
            if (text.isEmpty())
                continue;
            const size_t at = size_t(row) * size_t(block.cols) + size_t(col);
            ++t.total;
            // Neighbouring rows often hold the same text (directory, extension,
            // outcome): reuse the row above's string without hashing.
            if (prevRow && prevRow[col] == text) {
                t.cellIndex[at] = t.cellIndex[at - size_t(block.cols)];
                continue;
            }
            t.cellIndex[at] = interner.indexOf(wellFormedText(text));
        }
        prevRow = cells;
    }
    return t;
}

// SST and EXTSST: the table goes on in CONTINUE records. A string that does not
// fit the rest of a record starts a new one, so only strings longer than a
// record are split, and into as few pieces as can be: some readers (FreeXL)
// take at most two. A split never parts a string's header from its first
// character, nor the two halves of a surrogate pair (readers decode each
// piece on its own).
void sharedStrings(Sink &s, const StringTable &t)
{
    const quint32 unique = quint32(t.strings.size());
    const quint32 perBucket = std::max<quint32>(8, (unique + 127) / 128);
    std::vector<std::pair<quint32, quint16>> buckets;

    quint32 rec = s.begin(RecSst);
    s.u32(t.total);
    s.u32(unique);
    const auto room = [&] { return int(kMaxRecordData) - int(s.pos() - rec - 4); };
    const auto next = [&] {
        s.end(rec);
        rec = s.begin(RecContinue);
    };

    for (quint32 i = 0; i < unique; ++i) {
        const QString &str = t.strings[i];
        const QChar *p = str.constData();
        const qsizetype n = str.size();
        if (i > 0 && 3 + 2 * n > room())
            next();
        if (i % perBucket == 0)
            buckets.emplace_back(s.pos(), quint16(s.pos() - rec));
        s.u16(quint16(n));
        s.u8(0x01);  // UTF-16, no rich text, no phonetic data
        qsizetype done = 0;
        while (done < n) {
            qsizetype take = std::min<qsizetype>(room() / 2, n - done);
            if (take > 0 && done + take < n && p[done + take - 1].isHighSurrogate())
                --take;
            if (take == 0) {
                next();
                s.u8(0x01);  // the rest of the string, UTF-16 again
                continue;
            }
            s.utf16(p + done, take);
            done += take;
        }
    }
    s.end(rec);

    const quint32 ext = s.begin(RecExtSst);
    s.u16(quint16(perBucket));
    for (const auto &[streamPos, offset] : buckets) {
        s.u32(streamPos);
        s.u16(offset);
        s.u16(0);
    }
    s.end(ext);
}

// The worksheet: INDEX, column width, DIMENSIONS, the cells in blocks of 32
// rows each closed by DBCELL, WINDOW2.
void worksheet(Sink &s, const TextBlock &block, const StringTable &t,
               const std::function<void()> &tick)
{
    const auto cellAt = [&](int row, int col) {
        return t.cellIndex[size_t(row) * size_t(block.cols) + size_t(col)];
    };
    std::vector<int> firstCol(size_t(block.rows), -1), lastCol(size_t(block.rows), -1);
    int rwMic = -1, rwMac = 0;
    for (int row = 0; row < block.rows; ++row) {
        for (int col = 0; col < block.cols; ++col) {
            if (cellAt(row, col) == StringTable::kNone)
                continue;
            if (firstCol[size_t(row)] < 0)
                firstCol[size_t(row)] = col;
            lastCol[size_t(row)] = col;
        }
        if (firstCol[size_t(row)] >= 0) {
            if (rwMic < 0)
                rwMic = row;
            rwMac = row + 1;
        }
    }
    if (rwMic < 0)
        rwMic = 0;
    // One DBCELL for every block of 32 rows from the first row with cells on.
    const int blocks = rwMac > 0 ? (rwMac - 1) / kRowsPerBlock - rwMic / kRowsPerBlock + 1 : 0;

    bof(s, 0x0010);
    const quint32 index = s.begin(RecIndex);
    s.u32(0);
    s.u32(quint32(rwMic));
    s.u32(quint32(rwMac));
    const quint32 defColWidthField = s.pos();
    s.u32(0);
    const quint32 dbCellFields = s.pos();
    s.zeros(qsizetype(blocks) * 4);
    s.end(index);

    s.patch32(defColWidthField, s.pos());
    const quint32 dcw = s.begin(RecDefColWidth);
    s.u16(8);
    s.end(dcw);

    // The whole block, also where its last rows hold nothing.
    const quint32 dim = s.begin(RecDimensions);
    s.u32(0);
    s.u32(quint32(block.rows));
    s.u16(0);
    s.u16(quint16(block.cols));
    s.u16(0);
    s.end(dim);

    std::vector<quint32> firstCellPos;
    for (int b = 0; b < blocks; ++b) {
        const int from = std::max(rwMic, (rwMic / kRowsPerBlock + b) * kRowsPerBlock);
        const int to = std::min(rwMac, (rwMic / kRowsPerBlock + b + 1) * kRowsPerBlock);
        quint32 firstRowPos = 0;
        bool any = false;
        for (int row = from; row < to; ++row) {
            if (firstCol[size_t(row)] < 0)
                continue;
            if (!any)
                firstRowPos = s.pos();
            any = true;
            const quint32 r = s.begin(RecRow);
            s.u16(quint16(row));
            s.u16(quint16(firstCol[size_t(row)]));
            s.u16(quint16(lastCol[size_t(row)] + 1));
            s.u16(0x00FF);  // default height
            s.u16(0);
            s.u16(0);
            s.u16(0x0100);
            s.u16(kCellXf);
            s.end(r);
        }
        firstCellPos.clear();
        for (int row = from; row < to; ++row) {
            if (firstCol[size_t(row)] < 0)
                continue;
            firstCellPos.push_back(s.pos());
            for (int col = firstCol[size_t(row)]; col <= lastCol[size_t(row)]; ++col) {
                const quint32 isst = cellAt(row, col);
                if (isst == StringTable::kNone)
                    continue;
                char cell[14];
                qToLittleEndian(quint16(RecLabelSst), cell);
                qToLittleEndian(quint16(10), cell + 2);
                qToLittleEndian(quint16(row), cell + 4);
                qToLittleEndian(quint16(col), cell + 6);
                qToLittleEndian(quint16(kCellXf), cell + 8);
                qToLittleEndian(isst, cell + 10);
                s.raw(cell, sizeof cell);
            }
            if (tick && row % 4096 == 4095)
                tick();
        }
        const quint32 dbcell = s.begin(RecDbCell);
        s.patch32(dbCellFields + quint32(b) * 4, dbcell);
        s.u32(any ? dbcell - firstRowPos : 0);
        quint32 prev = firstRowPos + 20;  // the end of the block's first ROW record
        for (quint32 at : firstCellPos) {
            s.u16(quint16(at - prev));
            prev = at;
        }
        s.end(dbcell);
    }

    const quint32 w2 = s.begin(RecWindow2);
    s.u16(0x06B6);  // grid, headers, zeros, automatic grid colour, outline symbols, selected, shown
    s.u16(0);       // first visible row
    s.u16(0);       // first visible column
    s.u16(0x0040);  // automatic header colour
    s.u16(0);
    s.u16(0);
    s.u16(0);
    s.u16(0);
    s.u16(0);
    s.end(w2);
    eof(s);
}

// The compound file around the workbook stream, which starts at file offset 512
// in `file` and fills whole sectors from sector 0 on.
void container(QByteArray &file, quint32 streamSize)
{
    const quint32 streamSectors = (streamSize + kSector - 1) / kSector;
    const quint32 perSector = kSector / 4;
    // FAT and DIFAT sectors count themselves: grow until everything is covered.
    quint32 fatSectors = 1, difatSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 needFat = (total + perSector - 1) / perSector;
        const quint32 needDifat = needFat > kHeaderDifat
                                      ? (needFat - kHeaderDifat + perSector - 2) / (perSector - 1)
                                      : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const quint32 dirSector = streamSectors;
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    Sink s(0);
    QByteArray &out = s.bytes();
    out = std::move(file);
    out.append(qsizetype(streamSectors) * kSector + kSector - out.size(), '\0');

    // Directory: the root storage and the Workbook stream, two unused entries.
    const auto entry = [&](const QString &name, quint8 type, quint32 child, quint32 start,
                           quint32 size) {
        const qsizetype at = out.size();
        s.utf16(name.constData(), name.size());
        s.zeros(64 - (out.size() - at));
        s.u16(quint16(name.isEmpty() ? 0 : (name.size() + 1) * 2));
        s.u8(type);
        s.u8(type ? 1 : 0);  // black
        s.u32(kNoStream);
        s.u32(kNoStream);
        s.u32(child);
        s.zeros(16 + 4 + 8 + 8);  // class id, state, creation and change times
        s.u32(start);
        s.u32(size);
        s.u32(0);
    };
    entry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    entry(QStringLiteral("Workbook"), 2, kNoStream, 0, streamSize);
    entry(QString(), 0, kNoStream, 0, 0);
    entry(QString(), 0, kNoStream, 0, 0);

    for (quint32 i = 0; i < fatSectors * perSector; ++i) {
        quint32 v = kFreeSect;
        if (i < streamSectors)
            v = i + 1 < streamSectors ? i + 1 : kEndOfChain;
        else if (i == dirSector)
            v = kEndOfChain;
        else if (i >= firstFat && i < firstFat + fatSectors)
            v = kFatSect;
        else if (i >= firstDifat && i < firstDifat + difatSectors)
            v = kDifSect;
        s.u32(v);
    }
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (quint32 k = 0; k < perSector - 1; ++k) {
            const quint32 fat = kHeaderDifat + d * (perSector - 1) + k;
            s.u32(fat < fatSectors ? firstFat + fat : kFreeSect);
        }
        s.u32(d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }

    Sink h(0);
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    h.bytes().append(reinterpret_cast<const char *>(signature), 8);
    h.zeros(16);       // class id
    h.u16(0x003E);     // minor version
    h.u16(0x0003);     // major version 3: 512-byte sectors
    h.u16(0xFFFE);     // little-endian
    h.u16(9);          // sector shift
    h.u16(6);          // mini sector shift
    h.zeros(6);
    h.u32(0);          // directory sectors: not counted in version 3
    h.u32(fatSectors);
    h.u32(dirSector);
    h.u32(0);          // transactions
    h.u32(kMiniStreamCutoff);
    h.u32(kEndOfChain);  // no mini FAT
    h.u32(0);
    h.u32(difatSectors ? firstDifat : kEndOfChain);
    h.u32(difatSectors);
    for (quint32 i = 0; i < kHeaderDifat; ++i)
        h.u32(i < fatSectors ? firstFat + i : kFreeSect);
    Q_ASSERT(h.bytes().size() == kSector);
    std::memcpy(out.data(), h.bytes().constData(), kSector);
    file = std::move(out);
}

} // namespace

QByteArray workbookFile(const TextBlock &block, const QString &sheetName,
                        const std::function<void()> &tick)
{
    Q_ASSERT(block.rows <= kMaxRows && block.cols <= kMaxCols);
    const StringTable strings = collectStrings(block);
    if (tick)
        tick();

    // The stream is built behind room for the file header.
    Sink s(kSector);
    // Everything in one allocation: strings, cells, row records and the
    // container's tables (about 1/128 of the file) with room to spare.
    qsizetype textBytes = 0;
    for (const QString &str : strings.strings)
        textBytes += 3 + 2 * str.size();
    const qsizetype estimate = textBytes + textBytes / 2048 * 5 + qsizetype(strings.total) * 14
                               + qsizetype(block.rows) * 24 + 65536;
    s.bytes().reserve(estimate + estimate / 64 + 4 * kSector);

    bof(s, 0x0005);
    {
        const quint32 r = s.begin(RecCodePage);
        s.u16(1200);  // texts are UTF-16
        s.end(r);
    }
    {
        const quint32 r = s.begin(RecWindow1);
        s.u16(0);
        s.u16(0);
        s.u16(0x3A98);  // window size, in twips
        s.u16(0x2328);
        s.u16(0x0038);  // scroll bars and sheet tabs shown
        s.u16(0);       // active sheet
        s.u16(0);       // first visible tab
        s.u16(1);       // selected sheets
        s.u16(600);     // tab bar ratio
        s.end(r);
    }
    for (int i = 0; i < 4; ++i)
        font(s);
    for (int i = 0; i < 16; ++i)
        xf(s, i < kCellXf);
    {
        const quint32 r = s.begin(RecStyle);
        s.u16(0x8000);  // built-in style on XF 0
        s.u8(0);        // Normal
        s.u8(0xFF);
        s.end(r);
    }
    const quint32 sheet = s.begin(RecBoundSheet);
    const quint32 sheetPosField = s.pos();
    s.u32(0);
    s.u8(0);  // visible
    s.u8(0);  // worksheet
    shortText(s, sheetName);
    s.end(sheet);
    sharedStrings(s, strings);
    eof(s);

    s.patch32(sheetPosField, s.pos());
    worksheet(s, block, strings, tick);

    // Streams below the cutoff belong in the mini stream; padding keeps this one
    // in ordinary sectors.
    if (s.pos() < quint32(kMiniStreamCutoff))
        s.zeros(kMiniStreamCutoff - s.pos());
    const quint32 streamSize = s.pos();
    QByteArray file = std::move(s.bytes());
    container(file, streamSize);
    return file;
}

} // namespace xls

/*
 * Parses the ABIF container from bytes held in memory. parse keeps the bytes, reads the version
 * and the directory entry at offset 6, and then reads as many 28-byte entries as both the claimed
 * count and the remaining bytes allow. Each typed reader finds an entry by its four-character name
 * and number, takes its bytes through data, and returns nothing unless type, element size and byte
 * count all agree. readAbifTrace calls these readers for each tag it keeps, so a missing or
 * damaged tag empties only its own field.
 */
#include "core/abif.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr qint64 HeaderSize = 34;   // "ABIF", version, one directory entry
constexpr qint64 EntrySize = 28;

quint16 be16(const char *p) { return qFromBigEndian<quint16>(p); }
quint32 be32(const char *p) { return qFromBigEndian<quint32>(p); }

// Reads the big-endian fields at fixed offsets 0, 4, 8, 10, 12, 16 and 20, so the caller must
// ensure 28 bytes are readable from p. pos is kept so that data can read small values from the
// entry itself.
AbifFile::Entry readEntry(const char *p, qint64 pos)
{
    AbifFile::Entry e;
    std::memcpy(e.name.data(), p, 4);
    e.number = qint32(be32(p + 4));
    e.elementType = be16(p + 8);
    e.elementSize = be16(p + 10);
    e.count = be32(p + 12);
    e.dataSize = be32(p + 16);
    e.dataOffset = be32(p + 20);
    e.entryPos = pos;
    return e;
}

bool nameIs(const AbifFile::Entry &e, const char *name)
{
    return std::memcmp(e.name.data(), name, 4) == 0;
}

// Trace texts are ASCII in practice; anything else is taken as UTF-8 when it
// is valid and as Latin-1 otherwise, so no byte is lost to a replacement sign.
QString decodeText(const QByteArray &b)
{
    QString s = QString::fromUtf8(b);
    // A replacement sign can come from invalid bytes or from a literal EF BF BD already in the
    // input; only the first case switches to Latin-1.
    if (s.contains(QChar::ReplacementCharacter) && !b.contains("\xEF\xBF\xBD"))
        s = QString::fromLatin1(b);
    return s;
}

} // namespace

std::optional<AbifFile> AbifFile::parse(const QByteArray &bytes)
{
    if (bytes.size() < HeaderSize || !bytes.startsWith("ABIF"))
        return std::nullopt;
    AbifFile f;
    f.m_bytes = bytes;
    f.m_version = be16(bytes.constData() + 4);
    const Entry dir = readEntry(bytes.constData() + 6, 6);
    // The directory entry describes the other entries, so its element size must match the 28-byte
    // entry layout.
    if (dir.elementSize != EntrySize)
        return std::nullopt;
    const qint64 size = bytes.size();
    const qint64 offset = dir.dataOffset;
    // The count is believed only as far as the bytes reach.
    const qint64 room = offset <= size ? (size - offset) / EntrySize : 0;
    // With 1000 bytes and an offset of 900, room is 100 / 28 = 3, so a claimed count of 10 reads
    // only 3 entries.
    const qint64 n = std::min<qint64>(dir.count, room);
    // A claimed count of zero still parses as an empty directory; a nonzero count with no room
    // fails.
    if (dir.count > 0 && n == 0)
        return std::nullopt;
    f.m_entries.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i) {
        const qint64 pos = offset + i * EntrySize;
        f.m_entries.push_back(readEntry(bytes.constData() + pos, pos));
    }
    return f;
}

const AbifFile::Entry *AbifFile::find(const char *name, qint32 number) const
{
    for (const Entry &e : m_entries)
        if (e.number == number && nameIs(e, name))
            return &e;
    return nullptr;
}

QByteArray AbifFile::data(const Entry &e) const
{
    if (e.dataSize <= 4)
        return m_bytes.mid(e.entryPos + 20, e.dataSize);
    const qint64 size = m_bytes.size();
    // The subtraction form avoids overflowing offset plus size on 32-bit values.
    if (qint64(e.dataOffset) > size || qint64(e.dataSize) > size - qint64(e.dataOffset))
        return {};
    return m_bytes.mid(e.dataOffset, e.dataSize);
}

std::optional<QString> AbifFile::text(const char *name, qint32 number) const
{
    const Entry *e = find(name, number);
    if (!e || e->elementSize != 1)
        return std::nullopt;
    const QByteArray d = data(*e);
    if (d.size() != qint64(e->dataSize) || d.isEmpty())
        return std::nullopt;
    switch (e->elementType) {
    case TypePString: {
        // The first byte is the length. For example, 05 followed by "Hello" gives "Hello", and a
        // length past the end is rejected.
        const int len = quint8(d.at(0));
        if (len > d.size() - 1)
            return std::nullopt;
        return decodeText(d.mid(1, len));
    }
    case TypeCString: {
        const qsizetype end = d.indexOf('\0');
        // A cString ends at its first NUL, or takes every byte when there is none.
        return decodeText(end < 0 ? d : d.left(end));
    }
    case TypeChar:
        return decodeText(d);
    default:
        return std::nullopt;
    }
}

std::optional<QDate> AbifFile::date(const char *name, qint32 number) const
{
    const Entry *e = find(name, number);
    if (!e || e->elementType != TypeDate || e->dataSize != 4)
        return std::nullopt;
    const QByteArray d = data(*e);
    if (d.size() != 4)
        return std::nullopt;
    // The year is a signed 16-bit value, followed by month and day bytes; QDate rejects impossible
    // combinations.
    const QDate date(qint16(be16(d.constData())), quint8(d.at(2)), quint8(d.at(3)));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> AbifFile::time(const char *name, qint32 number) const
{
    const Entry *e = find(name, number);
    if (!e || e->elementType != TypeTime || e->dataSize != 4)
        return std::nullopt;
    const QByteArray d = data(*e);
    if (d.size() != 4)
        return std::nullopt;
    // Bytes are hour, minute and second; the fourth byte is not read.
    const QTime t(quint8(d.at(0)), quint8(d.at(1)), quint8(d.at(2)));
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QList<qint16>> AbifFile::shorts(const char *name, qint32 number) const
{
    const Entry *e = find(name, number);
    if (!e || (e->elementType != TypeShort && e->elementType != TypeWord) || e->elementSize != 2)
        return std::nullopt;
    const QByteArray d = data(*e);
    // For example, a count of 3 requires exactly 6 bytes.
    if (d.size() != qint64(e->dataSize) || qint64(e->count) * 2 != d.size())
        return std::nullopt;
    QList<qint16> out(e->count);
    const char *p = d.constData();
    for (quint32 i = 0; i < e->count; ++i)
        out[i] = qint16(be16(p + 2 * i));
    return out;
}

std::optional<QByteArray> AbifFile::chars(const char *name, qint32 number) const
{
    const Entry *e = find(name, number);
    if (!e || (e->elementType != TypeChar && e->elementType != TypeByte) || e->elementSize != 1)
        return std::nullopt;
    const QByteArray d = data(*e);
    if (d.size() != qint64(e->dataSize) || qint64(e->count) != d.size())
        return std::nullopt;
    return d;
}

const QList<qint16> *AbifTrace::channelOf(char b) const
{
    // With baseOrder "GATC", 'A' gives index 1, so DATA 10. An absent or empty channel gives
    // nullptr.
    const qsizetype i = baseOrder.indexOf(b);
    if (i < 0 || i >= 4 || channels[size_t(i)].isEmpty())
        return nullptr;
    return &channels[size_t(i)];
}

std::optional<AbifTrace> readAbifTrace(const QByteArray &bytes)
{
    const std::optional<AbifFile> f = AbifFile::parse(bytes);
    if (!f)
        return std::nullopt;
    AbifTrace t;
    t.sampleName = f->text("SMPL", 1);
    t.well = f->text("TUBE", 1);
    t.instrument = f->text("MCHN", 1);
    t.runDate = f->date("RUND", 1);
    // Number 1 is preferred; number 2 is used only when number 1 is missing or unreadable.
    if (!t.runDate)
        t.runDate = f->date("RUND", 2);
    t.runTime = f->time("RUNT", 1);
    if (!t.runTime)
        t.runTime = f->time("RUNT", 2);
    if (auto order = f->chars("FWO_", 1); order && order->size() >= 4)
        t.baseOrder = order->left(4).toUpper();
    for (int i = 0; i < 4; ++i)
        if (auto ch = f->shorts("DATA", 9 + i))
            t.channels[size_t(i)] = *ch;
    if (auto b = f->chars("PBAS", 2))
        t.bases = *b;
    if (auto p = f->shorts("PLOC", 2))
        t.peaks = *p;
    return t;
}

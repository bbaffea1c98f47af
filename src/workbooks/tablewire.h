// What the table-reading helper and the program say to each other over their
// socket. Little-endian numbers; a text is a 16-bit count of UTF-16 units
// followed by the units.
//
// program -> helper:  'S' text, u32 row      open this sheet, field names at or below row (from 1)
//                     'C' u32               send this field's column
//                     end of stream         quit
// helper -> program:  'B' u8 format, u32 n, n texts         the workbook's sheets
//                     'T' u32 records, u32 n, n texts       the open sheet's fields
//                     'K' u32 n, chunks, u32 uncomputed     a column, record by record, and
//                                                           its formulas without a result;
//                                                           a chunk is u32 k (1 or more), k u16
//                                                           lengths, then all their units
//                     'E' text                              the reader's error message
//                     'H' text                              the same, a hint rather than an error
// The first answer is 'B', 'E' or 'H'; every request gets one answer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtEndian>
#include <vector>

namespace tablewire {

enum : char {
    kOpenSheet = 'S',
    kReadColumn = 'C',
    kBook = 'B',
    kTable = 'T',
    kColumn = 'K',
    kError = 'E',
    kHint = 'H',
};

// Bounds the program holds the helper to; a spreadsheet has no more.
constexpr int kMaxText = 32767;         // characters of a cell
constexpr quint32 kMaxSheets = 65536;
constexpr quint32 kMaxFields = 16384;
constexpr quint32 kMaxRecords = 1048576;
constexpr qint64 kMaxHeldBytes = qint64(512) << 20;  // text the program keeps of one workbook

inline void putU32(QByteArray &out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&le), 4);
}

// Longer texts are cut: no cell of a spreadsheet holds more.
inline void putText(QByteArray &out, QStringView text)
{
    const qsizetype n = std::min<qsizetype>(text.size(), kMaxText);
    const quint16 le = qToLittleEndian(quint16(n));
    out.append(reinterpret_cast<const char *>(&le), 2);
    const qsizetype at = out.size();
    if (n == 0)
        return;  // an empty text may have no characters to point at
    out.resize(at + 2 * n);
    qToLittleEndian<quint16>(text.utf16(), n, out.data() + at);
}

// Cells of a column gathered into one chunk: the lengths, then the texts,
// so the program takes in a whole chunk with two reads.
class ColumnChunk
{
public:
    // Whether the chunk is full enough to be sent.
    bool add(QStringView text)
    {
        const qsizetype n = std::min<qsizetype>(text.size(), kMaxText);
        m_lengths.push_back(quint16(n));
        m_units.append(text.left(n));
        return m_units.size() >= (256 << 10) || m_lengths.size() >= 65536;
    }
    // Appends the chunk to out, if it holds a cell, and empties it.
    void putInto(QByteArray &out)
    {
        if (m_lengths.empty())
            return;
        putU32(out, quint32(m_lengths.size()));
        qsizetype at = out.size();
        out.resize(at + 2 * qsizetype(m_lengths.size()) + 2 * m_units.size());
        qToLittleEndian<quint16>(m_lengths.data(), qsizetype(m_lengths.size()), out.data() + at);
        at += 2 * qsizetype(m_lengths.size());
        if (!m_units.isEmpty())
            qToLittleEndian<quint16>(m_units.utf16(), m_units.size(), out.data() + at);
        m_lengths.clear();
        m_units.resize(0);
    }

private:
    std::vector<quint16> m_lengths;
    QString m_units;
};

} // namespace tablewire

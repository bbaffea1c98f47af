// Reader of sequencing trace files in the ABIF container (.ab1): the directory
// and the tags a renamer and a chromatogram preview need. Works on bytes in
// memory; every count and offset the file claims is checked against the bytes
// actually there, so a damaged file yields missing tags, never a fault.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

class AbifFile
{
public:
    // Element types of the format that the accessors below read.
    enum ElementType : quint16 {
        TypeByte = 1, TypeChar = 2, TypeWord = 3, TypeShort = 4, TypeLong = 5,
        TypeFloat = 7, TypeDouble = 8, TypeDate = 10, TypeTime = 11,
        TypeBool = 13, TypePString = 18, TypeCString = 19, TypeDirectory = 1023,
    };

    struct Entry {
        std::array<char, 4> name{};
        qint32 number = 0;
        quint16 elementType = 0;
        quint16 elementSize = 0;
        quint32 count = 0;
        quint32 dataSize = 0;
        quint32 dataOffset = 0;   // as stored; small data sits in this field itself
        qint64 entryPos = 0;      // where the entry lies in the file
    };

    // Reads the header and the directory. Nothing when the bytes do not start
    // with "ABIF" or the directory cannot be read within the bytes given.
    static std::optional<AbifFile> parse(const QByteArray &bytes);

    quint16 version() const { return m_version; }
    const std::vector<Entry> &entries() const { return m_entries; }

    // First entry of that name and number, or nullptr.
    const Entry *find(const char *name, qint32 number) const;

    // The entry's data bytes (from the offset field when they fit in four
    // bytes); empty when they lie outside the file.
    QByteArray data(const Entry &e) const;

    // Typed readers; nothing when the tag is missing, of another type or damaged.
    std::optional<QString> text(const char *name, qint32 number) const;  // pString, cString, char[]
    std::optional<QDate> date(const char *name, qint32 number) const;
    std::optional<QTime> time(const char *name, qint32 number) const;
    std::optional<QList<qint16>> shorts(const char *name, qint32 number) const;  // short or word[]
    std::optional<QByteArray> chars(const char *name, qint32 number) const;      // char or byte[]

private:
    QByteArray m_bytes;
    quint16 m_version = 0;
    std::vector<Entry> m_entries;
};

// What the program takes from a trace: the identifying tags and the analysed
// channels for drawing. Each field is empty when the file lacks it.
struct AbifTrace {
    std::optional<QString> sampleName;   // SMPL 1
    std::optional<QString> well;         // TUBE 1
    std::optional<QString> instrument;   // MCHN 1
    std::optional<QDate> runDate;        // RUND 1 (run start), else RUND 2
    std::optional<QTime> runTime;        // RUNT 1, else RUNT 2
    QByteArray baseOrder;                // FWO_ 1: the base of DATA 9, 10, 11, 12
    std::array<QList<qint16>, 4> channels; // DATA 9..12
    QByteArray bases;                    // PBAS 2 (called bases)
    QList<qint16> peaks;                 // PLOC 2: sample index of each base

    // Channel drawn for base b ('A', 'C', 'G', 'T'), or nullptr.
    const QList<qint16> *channelOf(char b) const;
};

// Nothing when the bytes are not an ABIF file.
std::optional<AbifTrace> readAbifTrace(const QByteArray &bytes);

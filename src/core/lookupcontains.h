// The correspondence lookup by a key found inside the old name: sequencing
// results and scans carry their sample code among other parts of the name
// (A01_A01DNA1120_B1490_411940 holds the code 1120).
#pragma once

#include "core/lookup.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

// How a table key may sit inside an old name: the characters just outside the
// occurrence must not be of the key's own kind at that edge, so a digit never
// borders a digit and a letter never borders a letter (112 is not inside 1120,
// 1120 is inside DNA1120_). Han characters, kana and every other character
// have no kind: a key edge of them matches next to anything, because such
// names carry no separators between words.
enum class EdgeKind : unsigned char { Other, Digit, Letter };
EdgeKind edgeKind(QChar c);

struct KeyInside {
    qsizetype record = -1;       // the table record of the key; -1: none
    bool ambiguous = false;      // two different keys of the greatest length
    qsizetype keyLength = 0;
    std::vector<qsizetype> at;   // where the key starts, left to right, not overlapping
};

// The blank-free texts of one field, read once, findable inside a name.
class ContainedKeyIndex
{
public:
    ContainedKeyIndex(const RecordTable &table, int field, const std::function<void()> &tick = {});
    // The longest key occurring inside name under the edge rule. The first
    // record in table order stands for a text listed twice. Two different
    // keys of the same greatest length give ambiguous and no record.
    KeyInside find(QStringView name) const;
    // The first record whose text is exactly key, or -1.
    qsizetype exact(QStringView key) const { return m_records.value(key, -1); }
    qsizetype keyCount() const { return m_keys.size(); }

private:
    QStringList m_keys;                      // owns the texts the index views
    QHash<QStringView, qsizetype> m_records; // key text -> first record
    std::vector<int> m_lengths;              // lengths that occur, longest first
};

struct ContainsOptions {
    bool replacePart = false;  // the old name with the key replaced, not the table's text alone
};

struct TableFillCount {
    int written = 0;
    int ambiguous = 0;  // rows left unwritten: two different keys of the greatest length
};

// For every data row, top to bottom: the longest key of the old field found
// inside its ColOldName gives the record whose new-field text goes into
// ColNewName (an empty text too), or, with replacePart, the old name with each
// occurrence of that key replaced by the text. Rows with no key inside, or with
// a tie, keep their text. Throws CommandError as fillFromTable does.
// writtenRows, when given, receives the rows written.
TableFillCount fillFromTableContains(RenameList &list, const RecordTable &table, const QString &oldField,
                                     const QString &newField, const ContainsOptions &options,
                                     const std::function<void()> &tick = {},
                                     std::vector<int> *writtenRows = nullptr);

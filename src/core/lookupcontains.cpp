/*
 * Fills new names by finding, inside each old name, a key from the table's old field that stands
 * as a whole token rather than as part of a longer run of letters or digits. The index is built
 * once per fill. It reads the field, skips unreadable and blank cells, maps each distinct text to
 * its first record, and keeps the distinct key lengths longest first. Each row then asks find()
 * for the longest length with any hit. Depending on the options, the row gets either the new-field
 * text or the old name with each occurrence replaced by it.
 */
#include "core/lookupcontains.h"

#include "core/errors.h"
#include "core/renamelist.h"

#include <algorithm>
#include <array>

EdgeKind edgeKind(QChar c)
{
    const char16_t u = c.unicode();
    // ASCII is decided by ranges alone, skipping Unicode property lookups for the common case.
    if (u < 0x80) {
        if (u >= '0' && u <= '9')
            return EdgeKind::Digit;
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
            return EdgeKind::Letter;
        return EdgeKind::Other;
    }
    if (c.isDigit())
        return EdgeKind::Digit;
    if (!c.isLetter())
        return EdgeKind::Other;
    // Other letters count as Letter unless their script puts no spaces between words.
    switch (c.script()) {
    // Scripts written without spaces between words: their letters border
    // each other everywhere, so they cannot mark where a code ends.
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return EdgeKind::Other;
    default:
        return EdgeKind::Letter;
    }
}

ContainedKeyIndex::ContainedKeyIndex(const RecordTable &table, int field, const std::function<void()> &tick)
{
    table.prepareField(field);
    const qsizetype n = table.recordCount();
    std::vector<qsizetype> records;
    m_keys.reserve(n);
    records.reserve(size_t(n));
    for (qsizetype r = 0; r < n; ++r) {
        if (tick && r % 4096 == 0)
            tick();
        QString key;
        try {
            key = table.cellText(r, field);
        } catch (const CommandError &) {
            continue;  // an unreadable cell is no key
        }
        if (key.isEmpty())
            continue;  // a blank cell is inside every name: no key at all
        m_keys.append(std::move(key));
        records.push_back(r);
    }
    m_records.reserve(m_keys.size());
    std::vector<bool> seen;
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        const QStringView key(m_keys.at(i));
        if (!m_records.contains(key))  // the first in table order stands
            m_records.insert(key, records[size_t(i)]);
        // seen is indexed by key length; it grows to the longest key seen so far.
        const size_t len = size_t(key.size());
        if (seen.size() <= len)
            seen.resize(len + 1, false);
        seen[len] = true;
    }
    // Walks down from the longest length to 1, so keys of lengths 3 and 5 give m_lengths {5, 3},
    // and back() is the shortest.
    for (size_t len = seen.size(); len-- > 1;)
        if (seen[len])
            m_lengths.push_back(int(len));
}

KeyInside ContainedKeyIndex::find(QStringView name) const
{
    KeyInside out;
    const qsizetype n = name.size();
    // A name shorter than the shortest key cannot contain any key.
    if (n == 0 || m_lengths.empty() || m_lengths.back() > n)
        return out;
    // The kinds of the name's characters, once; most names fit the buffer.
    std::array<EdgeKind, 256> small;
    std::vector<EdgeKind> large;
    EdgeKind *kind = small.data();
    if (n > qsizetype(small.size())) {
        large.resize(size_t(n));
        kind = large.data();
    }
    for (qsizetype i = 0; i < n; ++i)
        kind[i] = edgeKind(name[i]);
    // An occurrence may start where the character before is of another kind
    // than its first one, and end where the one after is of another kind than
    // its last one; characters of no kind start and end one anywhere.
    const auto startsAt = [&](qsizetype s) {
        // Example "AB12" has kinds Letter Letter Digit Digit, so starts are 0 and 2 and ends are 2
        // and 4: key "12" fits, but "B1" does not.
        return s == 0 || kind[s] == EdgeKind::Other || kind[s - 1] != kind[s];
    };
    const auto endsAt = [&](qsizetype e) {
        return e == n || kind[e - 1] == EdgeKind::Other || kind[e] != kind[e - 1];
    };
    for (const int len : m_lengths) {
        if (len > n)
            continue;
        qsizetype record = -1;
        for (qsizetype s = 0; s + len <= n; ++s) {
            if (!startsAt(s) || !endsAt(s + len))
                continue;
            const auto it = m_records.constFind(name.mid(s, len));
            if (it == m_records.cend())
                continue;
            if (record < 0) {
                record = it.value();
            } else if (it.value() != record) {
                out.ambiguous = true;
                out.at.clear();
                out.keyLength = len;
                return out;
            }
            // Keeps occurrences from overlapping: key "好好" in "好好好" hits at 0 and 1, but only 0 is
            // kept.
            if (out.at.empty() || s >= out.at.back() + len)
                out.at.push_back(s);
        }
        // Lengths run longest first, so the first length with any hit decides and shorter keys are
        // never tried.
        if (record >= 0) {
            out.record = record;
            out.keyLength = len;
            return out;
        }
    }
    return out;
}

TableFillCount fillFromTableContains(RenameList &list, const RecordTable &table, const QString &oldField,
                                     const QString &newField, const ContainsOptions &options,
                                     const std::function<void()> &tick, std::vector<int> *writtenRows)
{
    const FieldPair cols = tableFields(table, oldField, newField);
    TableFillCount count;
    const int last = list.RowCount() - 1;
    // Only the header row exists. tableFields has already thrown for a missing field, but the
    // table is not read.
    if (last < 1)
        return count;
    const ContainedKeyIndex index(table, cols.oldCol, tick);
    WrittenRows written(list, writtenRows);
    for (int row = 1; row <= last; ++row) {
        if (tick && row % 4096 == 0)
            tick();
        const QString &old = list.Cells(ColOldName, row);
        KeyInside found = index.find(old);
        // An ambiguous row is counted and skipped without trying the whole-name fallback.
        if (found.ambiguous) {
            ++count.ambiguous;
            continue;
        }
        // A key that is the whole file name, extension and all, stands for
        // the whole old name.
        QString ext;
        if (found.record < 0 && !(ext = list.Cells(ColExt, row)).isEmpty()) {
            found.record = index.exact(old + ext);
            // With position 0 and the old name's full length, replacePart swaps out the entire old
            // name.
            found.keyLength = old.size();
            found.at = {0};
        } else {
            ext.clear();
        }
        if (found.record < 0)
            continue;
        // ext is non-empty only on the whole-name fallback, so only then does the table's text
        // lose the file's extension. This read may throw; written still announces the rows done so
        // far.
        const QString text = withoutExtension(table.cellText(found.record, cols.newCol), ext);
        if (options.replacePart) {
            QString name;
            // Example: old name of 10, two hits of length 3 and a text of 5 reserve 10 + 2 × 2 =
            // 14.
            name.reserve(old.size() + qsizetype(found.at.size()) * (text.size() - found.keyLength));
            qsizetype from = 0;
            for (const qsizetype s : found.at) {
                name += QStringView(old).mid(from, s - from);
                name += text;
                from = s + found.keyLength;
            }
            // Appends what follows the last occurrence.
            name += QStringView(old).mid(from);
            list.setCellQuiet(ColNewName, row, name);
        } else {
            list.setCellQuiet(ColNewName, row, text);
        }
        written.add(row);
        ++count.written;
    }
    return count;
}

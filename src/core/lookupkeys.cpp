/*
 * Fills new names by a key per row instead of the old name, looking each key up in the table's
 * old-name field either exactly or as the longest field text inside it. One index of the chosen
 * kind is built up front, then rows are walked in order, writing the matched record's new-field
 * text and counting rows written, lacking a key and tied.
 */
#include "core/lookupkeys.h"

#include "core/lookup.h"
#include "core/lookupcontains.h"
#include "core/renamelist.h"

#include <memory>

KeyFillCount fillFromTableByKeys(RenameList &list, const RecordTable &table, const QString &oldField,
                                 const QString &newField, const std::vector<std::optional<QString>> &keys,
                                 bool contains, std::vector<int> *writtenRows,
                                 const std::function<void()> &tick)
{
    const FieldPair cols = tableFields(table, oldField, newField);
    KeyFillCount count;
    // Row 0 is not data; with no data rows the counts stay zero and no index is built.
    const int last = list.RowCount() - 1;
    if (last < 1)
        return count;
    table.prefetchField(cols.newCol);
    std::shared_ptr<const RecordIndex> exact;
    std::unique_ptr<ContainedKeyIndex> inside;
    if (contains)
        inside = std::make_unique<ContainedKeyIndex>(table, cols.oldCol, tick);
    else
        exact = table.recordIndex(cols.oldCol, tick);
    WrittenRows written(list, writtenRows);
    for (int row = 1; row <= last; ++row) {
        if (tick && row % 4096 == 0)
            tick();
        const size_t i = size_t(row - 1);
        // keys[i] belongs to row i + 1; a row past the vector's end or with no value counts as
        // lacking, while an empty key is skipped uncounted.
        if (i >= keys.size() || !keys[i]) {
            ++count.lacking;
            continue;
        }
        const QString &key = *keys[i];
        if (key.isEmpty())
            continue;
        qsizetype record = -1;
        if (inside) {
            const KeyInside found = inside->find(key);
            // A tie between two keys of the greatest length leaves the row unwritten.
            if (found.ambiguous) {
                ++count.ambiguous;
                continue;
            }
            record = found.record;
        } else {
            record = exact->find(key);
        }
        if (record < 0)
            continue;
        list.setCellQuiet(ColNewName, row, table.cellText(record, cols.newCol));
        written.add(row);
        ++count.written;
    }
    return count;
}

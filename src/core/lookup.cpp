#include "core/lookup.h"

#include "core/errors.h"
#include "core/renamelist.h"

#include <algorithm>

int fieldIndex(const QStringList &names, const QString &name)
{
    return int(names.indexOf(name));
}

RecordIndex::RecordIndex(const RecordTable &table, int field, const std::function<void()> &tick)
{
    table.prepareField(field);
    const qsizetype n = table.recordCount();
    m_first.reserve(n);
    // Last record first, so that an earlier record with the same text
    // replaces a later one: the first in table order wins.
    for (qsizetype r = n - 1; r >= 0; --r) {
        if (tick && r % 4096 == 0)
            tick();
        QString key;
        try {
            key = table.cellText(r, field);
        } catch (const CommandError &) {
            continue;  // an unreadable cell is no match
        }
        // A blank cell holds no value to be equal to: it matches no old name, not
        // even the empty one of a dot file or of the fresh list's empty row.
        if (key.isEmpty())
            continue;
        m_first.insert(std::move(key), r);
    }
}

FieldPair tableFields(const RecordTable &table, const QString &oldField, const QString &newField)
{
    const QStringList names = table.fieldNames();
    const FieldPair cols{fieldIndex(names, oldField), fieldIndex(names, newField)};
    if (cols.oldCol < 0 || cols.newCol < 0)
        throw CommandError(QStringLiteral("表页中没有字段“%1”。")
                               .arg(cols.oldCol < 0 ? oldField : newField));
    return cols;
}

WrittenRows::~WrittenRows()
{
    m_list.cellsChanged(m_first, m_last, ColNewName, ColNewName);
}

int fillFromTable(RenameList &list, const RecordTable &table, const QString &oldField,
                  const QString &newField, const std::function<void()> &tick)
{
    const FieldPair cols = tableFields(table, oldField, newField);
    const int last = list.RowCount() - 1;
    if (last < 1)
        return 0;
    const RecordIndex index(table, cols.oldCol, tick);
    int count = 0;
    WrittenRows written(list);
    for (int row = 1; row <= last; ++row) {
        if (tick && row % 4096 == 0)
            tick();
        const qsizetype record = index.find(list.Cells(ColOldName, row));
        if (record < 0)
            continue;
        list.setCellQuiet(ColNewName, row, table.cellText(record, cols.newCol));
        written.add(row);
        ++count;
    }
    return count;
}

#include "core/lookup.h"

#include "core/errors.h"
#include "core/renamelist.h"

#include <algorithm>

int fieldIndex(const QStringList &names, const QString &name)
{
    return int(names.indexOf(name));
}

std::shared_ptr<const RecordIndex> RecordTable::recordIndex(int field,
                                                           const std::function<void()> &tick) const
{
    return std::make_shared<const RecordIndex>(*this, field, tick);
}

RecordIndex::RecordIndex(const RecordTable &table, int field, const std::function<void()> &tick)
{
    table.prepareField(field);
    const qsizetype n = table.recordCount();
    const bool views = table.viewsCells();
    m_first.reserve(n);
    if (!views)
        m_own.reserve(size_t(n));
    // Last record first, so that an earlier record with the same text
    // replaces a later one: the first in table order wins.
    for (qsizetype r = n - 1; r >= 0; --r) {
        if (tick && r % 4096 == 0)
            tick();
        QStringView key;
        if (views) {
            key = table.cellView(r, field);
        } else {
            try {
                m_own.push_back(table.cellText(r, field));
            } catch (const CommandError &) {
                continue;  // an unreadable cell is no match
            }
            key = m_own.back();
        }
        // A blank cell holds no value to be equal to: it matches no old name, not
        // even the empty one of a dot file or of the fresh list's empty row.
        if (key.isEmpty())
            continue;
        auto it = m_first.find(key);
        if (it == m_first.end()) {
            m_first.insert(key, r);
        } else {
            if (!(*it & kRepeated))
                ++m_repeated;
            *it = r | kRepeated;
        }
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

QString withoutExtension(const QString &name, const QString &ext)
{
    if (!ext.isEmpty() && name.size() > ext.size() && name.endsWith(ext, Qt::CaseInsensitive))
        return name.left(name.size() - ext.size());
    return name;
}

WrittenRows::~WrittenRows()
{
    m_list.cellsChanged(m_first, m_last, ColNewName, ColNewName);
}

int fillFromTable(RenameList &list, const RecordTable &table, const QString &oldField,
                  const QString &newField, const std::function<void()> &tick,
                  std::vector<int> *writtenRows)
{
    const FieldPair cols = tableFields(table, oldField, newField);
    const int last = list.RowCount() - 1;
    if (last < 1)
        return 0;
    table.prefetchField(cols.oldCol);
    table.prefetchField(cols.newCol);  // on its way while the old names are indexed
    const std::shared_ptr<const RecordIndex> index = table.recordIndex(cols.oldCol, tick);
    int count = 0;
    WrittenRows written(list, writtenRows);
    for (int row = 1; row <= last; ++row) {
        if (tick && row % 4096 == 0)
            tick();
        qsizetype record = index->find(list.oldNameAt(row));
        // A table that lists the whole file name, extension and all.
        QString ext;
        if (record < 0 && !(ext = list.Cells(ColExt, row)).isEmpty())
            record = index->find(list.oldNameAt(row) + ext);
        else
            ext.clear();
        if (record < 0)
            continue;
        list.setCellQuiet(ColNewName, row, withoutExtension(table.cellText(record, cols.newCol), ext));
        written.add(row);
        ++count;
    }
    return count;
}

// The correspondence lookup: new names found by old name in a table of records
// (a workbook sheet, or anything else that reads as one).
#pragma once

#include <algorithm>
#include <climits>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class RenameList;

// A table of records under a row of field names. Every cell reads as text.
class RecordTable
{
public:
    virtual ~RecordTable() = default;
    virtual QStringList fieldNames() const = 0;
    virtual qsizetype recordCount() const = 0;
    // Text of one cell; record 0 is the first row below the field names.
    // Throws CommandError when the cell cannot be read.
    virtual QString cellText(qsizetype record, int field) const = 0;
    // Reads a whole field ahead of its cells. Throws CommandError when the
    // table cannot be read at all, as opposed to one cell that cannot.
    virtual void prepareField(int field) const { (void)field; }
};

// Position of the first field with exactly this name, or -1.
int fieldIndex(const QStringList &names, const QString &name);

// The records of one field by their exact text, read once: finding a key is
// then one hash look-up instead of a scan of the table.
class RecordIndex
{
public:
    RecordIndex(const RecordTable &table, int field, const std::function<void()> &tick = {});
    // The first record in table order whose field holds exactly key
    // (letter case counting), or -1. A cell that could not be read matches
    // nothing.
    qsizetype find(const QString &key) const { return m_first.value(key, -1); }

private:
    QHash<QString, qsizetype> m_first;
};

// The columns of the old and the new field; throws CommandError naming a
// field the sheet lacks.
struct FieldPair {
    int oldCol;
    int newCol;
};
FieldPair tableFields(const RecordTable &table, const QString &oldField, const QString &newField);

// The rows a fill writes into ColNewName, announced to the view in one
// notification when it goes out of scope, also when a read ends the fill.
class WrittenRows
{
public:
    WrittenRows(RenameList &list) : m_list(list), m_first(INT_MAX) {}
    ~WrittenRows();
    void add(int row)
    {
        m_first = std::min(m_first, row);
        m_last = row;
    }

private:
    RenameList &m_list;
    int m_first;
    int m_last = 0;
};

// For every data row, top to bottom: when its ColOldName is found in the old
// field, writes the record's new-field text into ColNewName (an empty text
// too). Returns the number of rows written. Rows not found keep their text.
// Throws CommandError when a field is missing or a found cell cannot be read;
// rows written until then keep their new names. tick is called every few
// thousand rows and records.
int fillFromTable(RenameList &list, const RecordTable &table, const QString &oldField,
                  const QString &newField, const std::function<void()> &tick = {});

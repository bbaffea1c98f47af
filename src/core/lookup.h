// The correspondence lookup: new names found by old name in a table of records
// (a workbook sheet, or anything else that reads as one).
#pragma once

#include <algorithm>
#include <climits>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class RenameList;
class RecordIndex;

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
    // A field about to be read: a table that reads elsewhere may start
    // fetching it meanwhile. Never throws.
    virtual void prefetchField(int field) const { (void)field; }
    // Whether cellView gives the cells of a prepared field: their texts in the
    // table's own storage, valid while the table stays as it is.
    virtual bool viewsCells() const { return false; }
    virtual QStringView cellView(qsizetype record, int field) const
    {
        (void)record;
        (void)field;
        return {};
    }
    // The index of one field. A table whose cells never change keeps it for
    // the next search; this one is built anew each time. Throws as
    // prepareField.
    virtual std::shared_ptr<const RecordIndex> recordIndex(int field,
                                                           const std::function<void()> &tick = {}) const;
    // Cells of a field read by now that hold a formula saved without its result.
    virtual int uncomputedCount(int field) const
    {
        (void)field;
        return 0;
    }
};

// Position of the first field with exactly this name, or -1.
int fieldIndex(const QStringList &names, const QString &name);

// The records of one field by their exact text, read once: finding a key is
// then one hash look-up instead of a scan of the table. Keys are views into
// the table's storage where it keeps one, so the index must not outlive it.
class RecordIndex
{
public:
    RecordIndex(const RecordTable &table, int field, const std::function<void()> &tick = {});
    // The first record in table order whose field holds exactly key
    // (letter case counting), or -1. A cell that could not be read matches
    // nothing.
    qsizetype find(QStringView key) const
    {
        const auto it = m_first.constFind(key);
        return it == m_first.cend() ? -1 : *it & ~kRepeated;
    }
    // How many distinct non-empty texts occur in more than one record.
    int repeatedCount() const { return m_repeated; }

private:
    // Marks a key met more than once.
    static constexpr qsizetype kRepeated = qsizetype(1) << 62;
    QHash<QStringView, qsizetype> m_first;
    std::vector<QString> m_own;  // the texts, when the table keeps none to view
    int m_repeated = 0;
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
    WrittenRows(RenameList &list, std::vector<int> *rows = nullptr)
        : m_list(list), m_first(INT_MAX), m_rows(rows)
    {
    }
    ~WrittenRows();
    void add(int row)
    {
        m_first = std::min(m_first, row);
        m_last = row;
        if (m_rows)
            m_rows->push_back(row);
    }

private:
    RenameList &m_list;
    int m_first;
    int m_last = 0;
    std::vector<int> *m_rows;
};

// name without a trailing ext (compared ignoring case), when it is longer
// than ext: the extension a table wrote that the file keeps anyway.
QString withoutExtension(const QString &name, const QString &ext);

// For every data row, top to bottom: when its ColOldName is found in the old
// field, writes the record's new-field text into ColNewName (an empty text
// too). A row not found whose whole name (ColOldName and ColExt) is in the
// field matches that record, and its new name loses the file's extension if
// it ends with it. Returns the number of rows written. Rows not found keep
// their text.
// Throws CommandError when a field is missing or a found cell cannot be read;
// rows written until then keep their new names. tick is called every few
// thousand rows and records. writtenRows, when given, receives the rows written.
int fillFromTable(RenameList &list, const RecordTable &table, const QString &oldField,
                  const QString &newField, const std::function<void()> &tick = {},
                  std::vector<int> *writtenRows = nullptr);

// The rename list: one row per file, seven text columns, shown by the main grid.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "core/global.h"

class FileProbe;

enum Column {
    ColIndicator = 0,
    ColNumber = 1,
    ColOldName = 2,
    ColNewName = 3,
    ColExt = 4,
    ColDir = 5,
    ColResult = 6,
    ColCount = 7
};

// Data rows made apart from the list (also on a worker thread), then taken
// over by the list in one step. Directory and extension texts are held once
// and shared by their rows.
class RenameRows
{
public:
    RenameRows() = default;
    // One row per path, split into directory, name and extension.
    static RenameRows fromPaths(const QStringList &paths);
    // One row per scanned file, in the given order; the names move out of files.
    static RenameRows fromScan(ScannedFiles &files, const std::vector<quint32> &order);
    std::size_t size() const { return m_rows.size(); }

private:
    friend class RenameList;
    struct Row {
        QString oldName;
        QString newName;
        quint32 dir = 0;      // into m_dirs
        quint32 ext = 0;      // into m_exts
        quint32 outcome = 0;  // into the list's outcomes; 0: none
        bool unapplied = false;  // the new name was given after the last run that applied it
        quint64 ino = 0;  // the listed file's number, 0 where not known
    };
    // A new name as it was before a step of changes wrote the row.
    struct NameEdit {
        quint32 row;  // from 0
        QString text;
    };
    using NameStep = std::vector<NameEdit>;
    quint32 addExt(QStringView ext);

    std::vector<Row> m_rows;
    std::vector<QString> m_dirs;
    std::vector<QString> m_exts;
    QHash<QString, quint32> m_extIndex;
    // The steps of the list these rows replaced, freed with them.
    std::vector<NameStep> m_retiredSteps;
};

// Row numbers in the public interface count the header as row 0, so data rows
// are 1 .. RowCount() - 1 (model rows are those minus one).
class RenameList : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RenameList(QObject *parent = nullptr);

    // --- table access (header row is row 0) ---
    int RowCount() const { return int(m_data.m_rows.size()) + 1; }
    QString Cells(int col, int row) const;
    // The old name of a data row (from 1) without a copy.
    const QString &oldNameAt(int row) const
    {
        static const QString none;
        return row >= 1 && row < RowCount() ? m_data.m_rows[size_t(row - 1)].oldName : none;
    }
    // Writes one cell of a data row and tells the views; the header is read-only
    // and ColIndicator/ColNumber are not stored, so writes to those are ignored.
    void setCell(int col, int row, const QString &text);
    // Same without telling the views; call cellsChanged() once after a batch.
    void setCellQuiet(int col, int row, const QString &text);
    void setCellQuiet(int col, int row, QString &&text);
    // One notification for a rectangle of data rows after quiet writes.
    void cellsChanged(int firstRow, int lastRow, int firstCol, int lastCol);

    // The reason behind a row's outcome, shown as the ColResult tooltip.
    void setResultTipQuiet(int row, const QString &tip);

    static QString headerText(int col);

    // Why a row's new name is marked, for screen readers (the mouse reads it
    // as a tooltip); row counts from 1.
    void setNameNotes(std::function<QString(int row)> notes) { m_nameNotes = std::move(notes); }

    QString OldPath(int row) const;
    // The number of the file the row listed (inode), 0 where not known: a
    // run moves only that file. Kept when a run or an undo moves the file.
    quint64 listedIno(int row) const
    {
        return row >= 1 && row < RowCount() ? m_data.m_rows[size_t(row - 1)].ino : 0;
    }
    // Takes the numbers of the rows that have none yet from probe.
    void identifyListed(FileProbe &probe);
    // base is the row's ColDir for a rename, the copy target for copy-as.
    QString NewPath(int row, const QString &base) const;

    // --- operations ---
    void fillGrid(const QStringList &paths);
    // The same with rows made beforehand; returns the rows it replaced, so that
    // the caller can let them go where it likes.
    RenameRows fillRows(RenameRows rows);
    void RenumberRows();
    void actClearResultExecute();

    // Sort state: kept across fills.
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortDirection() const { return m_sortDirection; }
    // A header click: toggles or resets the direction, sorts the data rows and
    // renumbers them. Returns false (and changes nothing, not even the state)
    // with fewer than two data rows.
    bool clickSort(int col);

    // Called on the list's thread about every 20 ms while a long step of the
    // list (the sort of a large list) runs on worker threads; the list does not
    // change meanwhile.
    void setIdle(std::function<void()> idle) { m_idle = std::move(idle); }

    // --- taking back changes of the new names ---
    // Every write of ColNewName keeps the text it replaced. The writes between
    // beginNameChange() and endNameChange() (brackets may nest) are one step;
    // a write outside a bracket joins the writes since the views were last
    // told, so quiet writes followed by their one cellsChanged() are one step,
    // and setCell() is a step of its own. A fill forgets every step.
    void beginNameChange();
    void endNameChange();
    bool canUndoNames() const;
    bool canRedoNames() const;
    // Takes the last step back (redo: the last step taken back, forth again)
    // and tells the views. Returns the first data row it changed, 0 when there
    // was no step.
    int undoNames();
    int redoNames();
    // Forgets every step, as a fill does: a run has made the new names the
    // files' names, and taking a step back would empty names already used.
    void forgetNameSteps();
    // Steps kept: up to kNameUndoDepth, fewer only when together they would
    // keep more than kNameUndoBudget replaced texts (the latest is always kept).
    static constexpr int kNameUndoDepth = 100;
    static constexpr size_t kNameUndoBudget = 10'000'000;

    // Rows whose new name was given after the last run that applied it and
    // that a run would change (not empty, not the old name).
    int unappliedNames() const;
    // A run renamed or copied the row under its new name.
    void markNameApplied(int row);

    // True from the first fill on: the view draws the current-row marker then.
    bool markerLoaded() const { return m_markerLoaded; }

    // --- QAbstractTableModel ---
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void filled();
    // Between layoutAboutToBeChanged and layoutChanged of a sort: data row i
    // (from 0) is now the row that was row from[i]; nothing else changed.
    void rowsPermuted(const std::vector<std::size_t> &from);

private:
    std::function<QString(int)> m_nameNotes;
    using Row = RenameRows::Row;
    struct Outcome {
        QString result;
        QString tip;  // why a row failed, as the OS said it
    };
    const QString &field(const Row &r, int col) const;
    void setField(Row &r, int col, const QString &text);
    quint32 outcomeOf(const QString &result, const QString &tip);
    QString numberText(int row) const;
    std::vector<std::size_t> sortedOrder(int col, bool descending) const;
    using NameEdit = RenameRows::NameEdit;
    using NameStep = RenameRows::NameStep;
    void closeNameStep();
    int swapNames(NameStep &step);
    void renumberSteps(const std::vector<std::size_t> &from);

    RenameRows m_data;
    // Outcome texts are few: each pair is held once and rows point to it.
    std::vector<Outcome> m_outcomes{Outcome()};
    QHash<QString, quint32> m_outcomeIndex;
    std::function<void()> m_idle;
    bool m_numbered = false;  // ColNumber is empty until the first renumbering
    bool m_markerLoaded = false;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortDirection = Qt::AscendingOrder;
    // Steps that can be taken back, steps taken back that can be done again,
    // the step being written, and the replaced texts both lists hold.
    std::deque<NameStep> m_undo;
    std::deque<NameStep> m_redo;
    NameStep m_open;
    int m_changeDepth = 0;
    size_t m_keptEdits = 0;
};

// Brackets the writes of a command as one step that can be taken back.
class NameChange
{
public:
    explicit NameChange(RenameList &list) : m_list(list) { m_list.beginNameChange(); }
    ~NameChange() { m_list.endNameChange(); }
    NameChange(const NameChange &) = delete;
    NameChange &operator=(const NameChange &) = delete;

private:
    RenameList &m_list;
};

// The rename list: one row per file, seven text columns, shown by the main grid.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/global.h"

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
    };
    quint32 addExt(QStringView ext);

    std::vector<Row> m_rows;
    std::vector<QString> m_dirs;
    std::vector<QString> m_exts;
    QHash<QString, quint32> m_extIndex;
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
    // Writes one cell of a data row and tells the views; the header is read-only
    // and ColIndicator/ColNumber are not stored, so writes to those are ignored.
    void setCell(int col, int row, const QString &text);
    // Same without telling the views; call cellsChanged() once after a batch.
    void setCellQuiet(int col, int row, const QString &text);
    // One notification for a rectangle of data rows after quiet writes.
    void cellsChanged(int firstRow, int lastRow, int firstCol, int lastCol);

    // The reason behind a row's outcome, shown as the ColResult tooltip.
    void setResultTipQuiet(int row, const QString &tip);

    static QString headerText(int col);

    QString OldPath(int row) const;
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

    RenameRows m_data;
    // Outcome texts are few: each pair is held once and rows point to it.
    std::vector<Outcome> m_outcomes{Outcome()};
    QHash<QString, quint32> m_outcomeIndex;
    std::function<void()> m_idle;
    bool m_numbered = false;  // ColNumber is empty until the first renumbering
    bool m_markerLoaded = false;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortDirection = Qt::AscendingOrder;
};

// The rename list: one row per file, seven text columns, shown by the main grid.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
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

// Row numbers in the public interface count the header as row 0, so data rows
// are 1 .. RowCount() - 1 (model rows are those minus one).
class RenameList : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RenameList(QObject *parent = nullptr);

    // --- table access (header row is row 0) ---
    int RowCount() const { return int(m_rows.size()) + 1; }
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
    void RenumberRows();
    void actClearResultExecute();

    // Sort state: kept across fills.
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortDirection() const { return m_sortDirection; }
    // A header click: toggles or resets the direction, sorts the data rows and
    // renumbers them. Returns false (and changes nothing, not even the state)
    // with fewer than two data rows.
    bool clickSort(int col);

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

private:
    struct Row {
        QString oldName;
        QString newName;
        QString ext;
        QString dir;   // shared between the rows of one directory
        QString result;
        QString resultTip;  // why a row failed, as the OS said it
    };
    const QString &field(const Row &r, int col) const;
    QString *mutableField(Row &r, int col);
    QString numberText(int row) const;
    void sortRows(int col, bool descending);

    std::vector<Row> m_rows;
    bool m_numbered = false;  // ColNumber is empty until the first renumbering
    bool m_markerLoaded = false;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortDirection = Qt::AscendingOrder;
};

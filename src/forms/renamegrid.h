// The view of the rename list: only new-name cells take the cursor, every other
// cell looks and behaves like a fixed cell.
#pragma once

#include <QTableView>
#include <memory>
#include <vector>

class FileProbe;
class NameChecks;
class RenameList;

class RenameGrid : public QTableView
{
    Q_OBJECT
public:
    explicit RenameGrid(QWidget *parent = nullptr);
    ~RenameGrid() override;
    void setList(RenameList *list);
    RenameList *list() const { return m_list; }
    // The marks on the new names, as the cells show them.
    NameChecks *nameChecks() const { return m_checks; }

    // The current row in the list's numbering (1 = first data row).
    int currentRow() const;
    void setCurrentRow(int row);
    // Moves the cursor to a row as the keyboard does: the row change is
    // announced first, and the row scrolled into view.
    void moveToRow(int row);

    // Column widths, one per column, as shown; widths of another count are
    // left alone.
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int> &widths);

    // The keys of a spreadsheet on the new names: the clipboard's names from
    // the current row down, the selected new names to the clipboard, the
    // selected new names emptied. Each change is one step.
    void pasteNames();
    void copyNames();
    void clearNames();
    // The data rows whose new names are selected, top to bottom; the current
    // row when nothing is.
    std::vector<int> selectedNameRows() const;
    // Enter (down, delta 1) and Shift+Enter (up) from a cell or its editor.
    void stepRow(int delta);
    // Tab and Shift+Tab from the cell editor: the focus leaves the grid.
    void leaveGrid(bool next);

signals:
    // Before the current row changes through the user, and on a click on any
    // cell of another data row (which may leave the cursor where it was).
    void rowChanging(int oldRow, int newRow);
    // A header click sorted the list.
    void clickSort(int col);
    // A paste wrote the new names of this many rows.
    void namesPasted(int count);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void headerClicked(int section);
    void fitDirColumn();
    // The directory column takes what the grid gains in width over what it
    // had when the column last got its width (shown, or dragged).
    // Widths of the columns that share the window's growth, at m_widthAtBase.
    int m_base[3] = {};
    int m_widthAtBase = -1;
    void takeBase();
    bool m_fitting = false;
    bool m_widthsGiven = false;  // remembered widths win over the first start's share-out
    RenameList *m_list = nullptr;
    int m_rowBeforeReset = 1;
    std::unique_ptr<FileProbe> m_disk;
    NameChecks *m_checks = nullptr;
};

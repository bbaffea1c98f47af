// The view of the rename list: only new-name cells take the cursor, every other
// cell looks and behaves like a fixed cell.
#pragma once

#include <QTableView>
#include <memory>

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

signals:
    // Before the current row changes through the user, and on a click on any
    // cell of another data row (which may leave the cursor where it was).
    void rowChanging(int oldRow, int newRow);
    // A header click sorted the list.
    void clickSort(int col);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void headerClicked(int section);
    RenameList *m_list = nullptr;
    int m_rowBeforeReset = 1;
    std::unique_ptr<FileProbe> m_disk;
    NameChecks *m_checks = nullptr;
};

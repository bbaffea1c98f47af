// The cells of one sheet that hold a value, as the text they show. Memory
// grows with those cells only, however far apart they lie.
#pragma once

#include "workbooks/book.h"
#include "workbooks/cellindex.h"

#include <QString>
#include <vector>

class SheetCells
{
public:
    // Cells past the format's limits are left out; a later cell at the same
    // place replaces an earlier one. Throws BookFailure when the sheet holds
    // more cells than a table can sensibly have.
    void add(int row, int col, const QString &text);
    // Call once after the last add().
    void finish();
    void clear();

    Area area() const { return m_area; }
    // The empty text where no cell is.
    QString text(int row, int col) const;
    // The first row from row on with a cell of some text, -1 when none. Call after finish().
    int firstFilledRow(int row) const;
    size_t size() const { return m_cells.size(); }

private:
    struct Cell {
        quint64 key;
        QString text;
    };

    std::vector<Cell> m_cells;  // sorted by key after finish()
    bool m_sorted = true;
    // Where each row's cells begin in m_cells, from the area's top row on;
    // kept only while it is no larger than the cells themselves.
    std::vector<quint32> m_rowStart;
    Area m_area;
};

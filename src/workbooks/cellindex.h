// Cells kept sorted by their place, row by row: the key of a place, the index
// of where each row begins, and the look-up through both. Shared by the sheet
// store of the workbook formats and the text tables.
#pragma once

#include "workbooks/book.h"

#include <QtGlobal>
#include <algorithm>
#include <vector>

inline quint64 cellKey(int row, int col)
{
    return (quint64(row) << 16) | quint64(col);
}

// Where each row's cells begin, from the area's top row on, in cells sorted by
// key; empty when rows lie so far apart that the index would outgrow the cells
// (the look-up then searches them all).
template <class Cell>
std::vector<quint32> rowStarts(const std::vector<Cell> &cells, const Area &area)
{
    std::vector<quint32> starts;
    if (area.isEmpty() || size_t(area.bottom - area.top) > cells.size())
        return starts;
    starts.resize(size_t(area.bottom - area.top) + 2);
    size_t i = 0;
    for (size_t r = 0; r + 1 < starts.size(); ++r) {
        starts[r] = quint32(i);
        const quint64 next = cellKey(area.top + int(r) + 1, 0);
        while (i < cells.size() && cells[i].key < next)
            ++i;
    }
    starts.back() = quint32(cells.size());
    return starts;
}

// The row of the first cell from row on that filled() accepts, or -1: one
// search and a walk over the cells, however many empty rows lie between.
template <class Cell, class Filled>
int firstFilledRow(const std::vector<Cell> &cells, int row, Filled filled)
{
    auto it = std::lower_bound(cells.begin(), cells.end(), cellKey(row, 0),
                               [](const Cell &c, quint64 v) { return c.key < v; });
    for (; it != cells.end(); ++it) {
        if (filled(*it))
            return int(it->key >> 16);
    }
    return -1;
}

// The cell at (row, col), or nullptr.
template <class Cell>
const Cell *findCell(const std::vector<Cell> &cells, const std::vector<quint32> &starts,
                     const Area &area, int row, int col)
{
    auto first = cells.begin();
    auto last = cells.end();
    if (!starts.empty()) {
        if (row < area.top || row > area.bottom)
            return nullptr;
        first = cells.begin() + starts[size_t(row - area.top)];
        last = cells.begin() + starts[size_t(row - area.top) + 1];
    }
    const quint64 k = cellKey(row, col);
    const auto it = std::lower_bound(first, last, k, [](const Cell &c, quint64 v) { return c.key < v; });
    return it != last && it->key == k ? &*it : nullptr;
}

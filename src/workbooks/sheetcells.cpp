/*
 * Collects one sheet's cells as key and text pairs in the order they are added. finish() then
 * sorts them by key, keeps the last write at each place and builds the per-row start index that
 * text() consults. add() drops that index, so finish() must run again after any later add();
 * clear() returns the object to its empty, sorted state.
 */
#include "workbooks/sheetcells.h"

#include <algorithm>

void SheetCells::add(int row, int col, const QString &text)
{
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
        return;
    if (m_cells.size() >= kMaxCells)
        throw BookFailure{QStringLiteral("表页中的单元格超过 %1 个").arg(kMaxCells)};
    const quint64 k = cellKey(row, col);
    m_rowStart.clear();
    // A key no larger than the previous one marks the vector as unsorted. Equal keys clear the
    // flag too, so finish() also folds duplicates.
    if (!m_cells.empty() && m_cells.back().key >= k)
        m_sorted = false;
    m_cells.push_back({k, text});
    m_area.add(row, col);
}

void SheetCells::finish()
{
    if (!m_sorted) {
        std::stable_sort(m_cells.begin(), m_cells.end(),
                         [](const Cell &a, const Cell &b) { return a.key < b.key; });
        // Of cells at one place the last one written stands.
        std::vector<Cell> unique;
        unique.reserve(m_cells.size());
        for (Cell &c : m_cells) {
            if (!unique.empty() && unique.back().key == c.key)
                unique.back() = std::move(c);
            else
                unique.push_back(std::move(c));
        }
        m_cells.swap(unique);
        m_sorted = true;
    }
    m_rowStart = rowStarts(m_cells, m_area);
}

void SheetCells::clear()
{
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_rowStart.clear();
    m_rowStart.shrink_to_fit();
    m_sorted = true;
    m_area = Area();
}

int SheetCells::firstFilledRow(int row) const
{
    return ::firstFilledRow(m_cells, row, [](const Cell &c) { return !c.text.isEmpty(); });
}

QString SheetCells::text(int row, int col) const
{
    const Cell *c = findCell(m_cells, m_rowStart, m_area, row, col);
    return c ? c->text : QString();
}

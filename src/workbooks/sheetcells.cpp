#include "workbooks/sheetcells.h"

#include <algorithm>

void SheetCells::add(int row, int col, const QString &text)
{
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
        return;
    if (m_cells.size() >= kMaxCells)
        throw BookFailure{QStringLiteral("表页中的单元格超过 %1 个").arg(kMaxCells)};
    const quint64 k = key(row, col);
    m_rowStart.clear();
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
    indexRows();
}

void SheetCells::indexRows()
{
    m_rowStart.clear();
    if (m_area.isEmpty() || size_t(m_area.bottom - m_area.top) > m_cells.size())
        return;  // rows far apart: the binary search over all cells stays
    m_rowStart.resize(size_t(m_area.bottom - m_area.top) + 2);
    size_t i = 0;
    for (size_t r = 0; r + 1 < m_rowStart.size(); ++r) {
        m_rowStart[r] = quint32(i);
        const quint64 next = key(m_area.top + int(r) + 1, 0);
        while (i < m_cells.size() && m_cells[i].key < next)
            ++i;
    }
    m_rowStart.back() = quint32(m_cells.size());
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

QString SheetCells::text(int row, int col) const
{
    const quint64 k = key(row, col);
    auto first = m_cells.begin();
    auto last = m_cells.end();
    if (!m_rowStart.empty()) {
        if (row < m_area.top || row > m_area.bottom)
            return QString();
        first = m_cells.begin() + m_rowStart[size_t(row - m_area.top)];
        last = m_cells.begin() + m_rowStart[size_t(row - m_area.top) + 1];
    }
    const auto it = std::lower_bound(first, last, k, [](const Cell &c, quint64 v) { return c.key < v; });
    return it != last && it->key == k ? it->text : QString();
}

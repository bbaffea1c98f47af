/*
 * Flattens the rename list into a row-major TextBlock of RowCount() rows by ColCount columns,
 * header row included, with carriage returns stripped from each cell.
 */
#include "core/listexport.h"

#include "core/renamelist.h"

TextBlock exportBlock(const RenameList &list, const std::function<void()> &tick)
{
    TextBlock block;
    block.rows = list.RowCount();
    block.cols = ColCount;
    block.cells.reserve(size_t(block.rows) * size_t(block.cols));
    for (int row = 0; row < block.rows; ++row) {
        for (int col = 0; col < block.cols; ++col) {
            QString text = list.Cells(col, row);
            if (text.contains(QLatin1Char('\r')))
                text.remove(QLatin1Char('\r'));
            block.cells.push_back(std::move(text));
        }
        // Fires after rows 4095, 8191 and so on, once per 4096 rows.
        if (tick && row % 4096 == 4095)
            tick();
    }
    return block;
}

// The block of texts that the list export hands to the workbook writer.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class RenameList;

// A rectangle of texts, rows first: row 0 is the list's header row.
struct TextBlock {
    int rows = 0;
    int cols = 0;
    std::vector<QString> cells;

    const QString &at(int row, int col) const { return cells[size_t(row) * size_t(cols) + size_t(col)]; }
};

// Every row of the list as it is shown (header included) by every column, each
// cell's text with its carriage returns removed. tick is called every few
// thousand rows.
TextBlock exportBlock(const RenameList &list, const std::function<void()> &tick = {});

// Our own reading of a legacy .xls workbook (BIFF8, or Excel 95's BIFF5, inside a compound
// file; or an Excel 2.x, 3.0 or 4.0 worksheet, a bare BIFF2/3/4 stream whose one sheet
// has no name): every cell as the text it shows, stored formula results, booleans
// and error values included, numbers in their date or plain digit formats.
#pragma once

#include "workbooks/sheetcells.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <utility>
#include <vector>

namespace biff {

enum class Status {
    Ok,
    NoWorkbook,  // a compound file without a workbook stream
    OldBundle,   // an Excel 4.0 workbook of bundled sheets, or an old chart or macro sheet
    Encrypted,   // saved with a password
    Damaged,
};

struct Sheet {
    QString name;
    SheetCells cells;
    // Text formulas stored without their text result (row, column).
    std::vector<std::pair<int, int>> uncomputed;
};

struct Workbook {
    Status status = Status::Damaged;
    // The worksheets in workbook order (charts and macro sheets left out).
    std::deque<Sheet> sheets;
};

// What cannot be read in a sheet is left out. Throws BookFailure when a sheet
// holds more cells than a table can sensibly have.
Workbook readWorkbook(const QByteArray &file);

} // namespace biff

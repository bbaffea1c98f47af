// Cell values of a legacy .xls workbook that FreeXL does not give: the result
// each formula cell stores (FreeXL reads formula cells as empty), and the
// booleans and error values that it reports as plain numbers.
#pragma once

#include <QByteArray>
#include <QString>
#include <unordered_map>
#include <vector>

namespace biff {

struct StoredSheet {
    QString name;
    // Text of a cell by cellKey(row, col).
    std::unordered_map<quint32, QString> cells;
};

inline quint32 cellKey(int row, int col)
{
    return (quint32(row) << 16) | quint32(quint16(col));
}

// One entry per sheet of the workbook, in workbook order (charts and macro
// sheets hold no cells). Empty when the file is not a readable, unencrypted
// Excel 97-2003 workbook; what cannot be read is simply left out.
std::vector<StoredSheet> storedCells(const QByteArray &file);

} // namespace biff

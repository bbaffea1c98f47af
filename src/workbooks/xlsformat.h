// The legacy .xls workbook: BIFF8 records in a compound-file container.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

struct TextBlock;

namespace xls {

// The format's limits: rows and columns of a worksheet, characters of a cell.
inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxCols = 256;
inline constexpr int kMaxTextLength = 32767;

// The whole file: one worksheet named sheetName holding the block from A1 on,
// every non-empty text as a shared-string cell, empty texts as empty cells.
// The block must lie within the limits above. tick is called now and then.
QByteArray workbookFile(const TextBlock &block, const QString &sheetName,
                        const std::function<void()> &tick = {});

} // namespace xls

// The text with every unpaired surrogate replaced by U+FFFD: workbooks hold
// well-formed Unicode only, and the characters that stand for undecodable
// file-name bytes are unpaired surrogates.
QString wellFormedText(const QString &text);

// New names taken from the clipboard and given to it: a column of names as
// a spreadsheet or a text editor copies it.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class RenameList;

// The most of one new name the program keeps: longer than any path the system
// takes (4,096 bytes), so that a name cut to it is still marked too long.
constexpr qsizetype kNewNameMax = 4097;

// One name a line (lines end in CR LF, LF or CR); of a tab-separated line
// the first field. The line break after the last line starts no name. At
// most maxNames names (all when negative), each cut to kNewNameMax.
QStringList namesFromClipboard(const QString &text, qsizetype maxNames = -1);

// Whether text holds more than one line (a line break at its end alone
// starts no second line).
bool severalLines(QStringView text);

// Writes names into ColNewName from data row fromRow downwards, one a row, as
// many as there are names or rows left, as one step that can be taken back. A
// name that ends in its row's extension (in any letter case) and holds more
// than it loses it, so the file keeps the extension 后缀 shows, once.
// Returns the number of rows written.
int pasteNewNames(RenameList &list, int fromRow, const QStringList &names);

// The new names of the given data rows, one a line, without a line break
// after the last.
QString newNamesText(const RenameList &list, const std::vector<int> &rows);

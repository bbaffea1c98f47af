// The correspondence lookup by a text each row's file holds (a well, a sample
// name) instead of its old name: the text is made by a name template and
// found in the table's old-name field.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class RenameList;
class RecordTable;

struct KeyFillCount {
    int written = 0;
    int ambiguous = 0;  // keys holding two different table texts of the greatest length
    int lacking = 0;    // rows without a key: their file lacks the field
};

// keys[i] is the key of data row 1 + i (rows beyond keys have none). Each key
// is found in the old field exactly, or, with contains, the longest text of
// the field inside the key (the rule of fillFromTableContains); the record's
// new-field text goes into ColNewName. Rows without a key or not found keep
// their text. writtenRows, when given, receives the rows written, in order.
// Throws CommandError as fillFromTable does.
KeyFillCount fillFromTableByKeys(RenameList &list, const RecordTable &table, const QString &oldField,
                                 const QString &newField, const std::vector<std::optional<QString>> &keys,
                                 bool contains, std::vector<int> *writtenRows = nullptr,
                                 const std::function<void()> &tick = {});

// Why a correspondence lookup that matched no file likely failed, told from
// what the table and the list hold.
#pragma once

#include <QString>

class RecordTable;
class RenameList;

// A clause for the status text ("，表中的旧名称带有后缀名（如“a.pdf”）"), naming the
// first reason that shows in the first few thousand records and rows: the
// old names carry extensions, the old names are in another column, they
// differ only in letter case or by spaces around them, or the old-name
// column is empty. Empty when none shows or the table cannot be read.
QString noMatchReason(const RenameList &list, const RecordTable &table, const QString &oldField,
                      const QString &newField);

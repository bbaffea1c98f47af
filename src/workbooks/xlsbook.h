// Excel 97-2003 (.xls) through FreeXL, with what FreeXL leaves out (stored
// formula results, booleans, errors, numbers in plain digit formats) from our
// own pass over the records.
#pragma once

#include "workbooks/book.h"

#include <memory>

// Throws BookFailure.
std::unique_ptr<WorkbookReader::Book> openXlsBook(const QByteArray &path);

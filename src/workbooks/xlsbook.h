// Excel 2.x to 2003 (.xls) by our own pass over the records, every cell in
// its number format.
#pragma once

#include "workbooks/book.h"

#include <memory>

// Throws BookFailure.
std::unique_ptr<WorkbookReader::Book> openXlsBook(const QByteArray &path);

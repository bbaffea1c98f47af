// Tables that web systems save under a .xls name: the first table of a web
// page (HTML), and Excel 2003 XML (SpreadsheetML), each worksheet a sheet.
#pragma once

#include "workbooks/book.h"

#include <memory>

// Both throw BookFailure, UnknownEncoding.
std::unique_ptr<WorkbookReader::Book> openHtmlBook(const QByteArray &path, const QString &displayPath);
std::unique_ptr<WorkbookReader::Book> openXml2003Book(const QByteArray &path);

// The cells of the first table of a page, as a browser shows them: tags
// left out, entities decoded, runs of white space one space, <br> a line
// break. Exposed for the tests and the fuzz targets.
void readHtmlTable(QStringView page, class SheetCells &cells);

// What `namesmith --sheets` and `--show-table` print: a workbook read through
// the same helper process as the 对应表 dialog, so that the command line shows
// exactly what a lookup will match.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

// One CSV line (UTF-8, comma-separated, ended by "\n"): a field holding a
// comma, a quote, CR or LF is quoted, its quotes doubled.
QByteArray csvLine(const QList<QStringView> &fields);

// The workbook's sheet names, one a line. Throws CommandError with the
// message the window shows.
QByteArray sheetNamesText(const QString &path);

// The sheet as CSV, its field names first, then every record's cells as
// shown, handed to write in pieces as they are made. Throws CommandError.
void writeSheetCsv(const QString &path, const QString &sheet, int headerRow,
                   const std::function<void(const QByteArray &)> &write);

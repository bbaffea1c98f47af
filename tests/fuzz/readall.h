// What every fuzz target does with a reader once it is open: each of the
// first sheets, every cell of the first records and fields, and one lookup.
// Errors are the expected outcome of damaged input; only crashes and hangs
// count. The program opens one sheet at a time, as the user picks it: a
// workbook of 5,000 sheets over one part ran past the time of one input
// under the sanitizers without telling anything the first sheets do not.
#pragma once

#include "core/errors.h"
#include "workbooks/workbookreader.h"

#include <QString>
#include <QStringList>
#include <algorithm>

constexpr qsizetype kSheetsRead = 32;

inline void readEverySheet(WorkbookReader &reader, const QString &key)
{
    for (const QString &sheet : reader.sheetNames().mid(0, kSheetsRead)) {
        try {
            reader.openSheet(sheet);
        } catch (const CommandError &) {
            continue;
        }
        const QStringList fields = reader.fieldNames();
        const qsizetype records = std::min<qsizetype>(reader.recordCount(), 2000);
        for (int f = 0; f < std::min<int>(int(fields.size()), 64); ++f) {
            for (qsizetype r = 0; r < records; ++r) {
                try {
                    (void)reader.cellText(r, f);
                } catch (const CommandError &) {
                }
            }
        }
        if (!fields.isEmpty())
            (void)reader.findRecord(fields.first(), key);
    }
}

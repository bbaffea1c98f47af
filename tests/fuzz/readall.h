// What every fuzz target does with a reader once it is open: every sheet,
// every cell of the first records and fields, and one lookup. Errors are
// the expected outcome of damaged input; only crashes and hangs count.
#pragma once

#include "core/errors.h"
#include "workbooks/workbookreader.h"

#include <QString>
#include <QStringList>
#include <algorithm>

inline void readEverySheet(WorkbookReader &reader, const QString &key)
{
    for (const QString &sheet : reader.sheetNames()) {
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

// Writes the exported list as a new workbook file: legacy .xls by our own
// writer, .xlsx through libxlsxwriter.
#pragma once

#include <QString>
#include <functional>

struct TextBlock;

class WorkbookWriter
{
public:
    enum class Format { Xls, Xlsx };

    // .xlsx for a name ending in ".xlsx" (any letter case), .xls for every other.
    static Format formatFor(const QString &path);
    static QString sheetName() { return QStringLiteral("Sheet1"); }

    // Writes the block from A1 on into the only worksheet of a new workbook at
    // path. The file is built beside the target under a temporary name and
    // renamed over it once complete: on failure an existing file stays as it
    // was and nothing is left behind. Returns false with *error naming the file
    // and the reason. tick is called now and then while the work goes on.
    static bool save(const QString &path, const TextBlock &block, QString *error,
                     const std::function<void()> &tick = {});
};

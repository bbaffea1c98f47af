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
    // path, as a SaveFile: a link there is followed, an existing file keeps its
    // owner and bits, and on failure it stays as it was and nothing is left
    // behind. An .xlsx is read back before it replaces anything. Returns false
    // with *error naming the file and the reason. progress gets the number of
    // rows done now and then; it is called on the thread that saves.
    static bool save(const QString &path, const TextBlock &block, QString *error,
                     const std::function<void(int rowsDone)> &progress = {});
};

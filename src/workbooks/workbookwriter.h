// Writes the exported list as a new workbook file: legacy .xls by our own
// writer, .xlsx through libxlsxwriter.
#pragma once

#include <QByteArray>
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

    // Why the block cannot be written in format (empty when it can): checked
    // before anything is written, so a list the format cannot hold writes nothing.
    static QString limitReason(const TextBlock &block, Format format);
    // The whole .xls file holding the block from A1 on in its only worksheet.
    // progress gets the number of rows done now and then.
    static QByteArray xlsFile(const TextBlock &block, const std::function<void(int rowsDone)> &progress = {});
    // Writes the block as an .xlsx at path through libxlsxwriter, staging its
    // parts in stageDir, and reads the file back: false with *reason when it
    // is not complete.
    static bool writeXlsx(const QByteArray &path, const QByteArray &stageDir, const TextBlock &block,
                          QString *reason, const std::function<void(int rowsDone)> &progress = {});
};

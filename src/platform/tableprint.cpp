/*
 * Turns a workbook into command-line text: its sheet names one per line, or one sheet as CSV. Both
 * functions open the workbook through a WorkbookHost. writeSheetCsv then calls openSheet with the
 * header row, requests every field ahead, and builds lines with csvLine. It passes them to the
 * caller's write in chunks of about 64 KiB.
 */
#include "platform/tableprint.h"

#include "core/errors.h"
#include "platform/workbookhost.h"

QByteArray csvLine(const QList<QStringView> &fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += u',';
        const QStringView f = fields.at(i);
        // A field is quoted only when it holds a comma, quote, CR or LF; for example a"b becomes
        // "a""b", while ab stays ab.
        bool quote = false;
        for (const QChar c : f) {
            if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
                quote = true;
                break;
            }
        }
        if (!quote) {
            line += f;
            continue;
        }
        line += u'"';
        for (const QChar c : f) {
            if (c == u'"')
                line += u'"';
            line += c;
        }
        line += u'"';
    }
    line += u'\n';
    return line.toUtf8();
}

QByteArray sheetNamesText(const QString &path)
{
    WorkbookHost host;
    host.open(path);
    QByteArray out;
    for (const QString &name : host.sheetNames())
        out += name.toUtf8() + '\n';
    return out;
}

void writeSheetCsv(const QString &path, const QString &sheet, int headerRow,
                   const std::function<void(const QByteArray &)> &write)
{
    WorkbookHost host;
    host.open(path);
    host.openSheet(sheet, headerRow);
    const QStringList fields = host.fieldNames();
    const int columns = int(fields.size());
    if (columns == 0)
        return;  // a sheet without cells prints nothing, as a spreadsheet exports it
    // Every column is asked for at once: the helper sends them while the
    // first ones are being printed.
    for (int f = 0; f < columns; ++f)
        host.prefetchField(f);
    QList<QStringView> row;
    row.reserve(columns);
    for (const QString &f : fields)
        row << f;
    // The field names form the first line, so the header precedes every record even when the sheet
    // has none.
    QByteArray out = csvLine(row);
    const qsizetype records = host.recordCount();
    for (qsizetype r = 0; r < records; ++r) {
        row.clear();
        for (int f = 0; f < columns; ++f)
            row << host.cellView(r, f);
        out += csvLine(row);
        // Output is handed over once it reaches 65536 bytes, which bounds the memory held for a
        // large sheet.
        if (out.size() >= (1 << 16)) {
            write(out);
            out.clear();
        }
    }
    // The remainder goes out here; it is empty when the last record filled a chunk exactly, and is
    // just the header when there are no records.
    write(out);
}

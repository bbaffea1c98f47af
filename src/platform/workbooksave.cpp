/*
 * Picks the format from the path's ending, refuses a block beyond that format's limits, then
 * writes through a SaveFile that is committed only after the whole workbook is in it. The .xls
 * bytes are built in memory before the file is opened, while the .xlsx is written straight into
 * the staging file.
 */
#include "platform/workbooksave.h"

#include "core/errortext.h"
#include "core/filenamebytes.h"
#include "platform/savefile.h"
#include "workbooks/workbookwriter.h"

namespace {

QString failure(const QString &path, const QString &reason)
{
    return QStringLiteral("无法保存“%1”：%2").arg(path, reason);
}

} // namespace

bool saveWorkbook(const QString &path, const TextBlock &block, QString *error,
                  const std::function<void(int)> &progress)
{
    const WorkbookWriter::Format format = WorkbookWriter::formatFor(path);
    // Fills *error only when error is not null; it always returns false.
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = failure(path, reason);
        return false;
    };
    const auto failOs = [&](int err) { return fail(systemErrorText(err)); };

    const QString tooBig = WorkbookWriter::limitReason(block, format);
    if (!tooBig.isEmpty())
        return fail(tooBig);

    QByteArray bytes;
    if (format == WorkbookWriter::Format::Xls)
        bytes = WorkbookWriter::xlsFile(block, progress);

    SaveFile file(encodeFileName(path));
    if (!file.open())
        return failOs(file.error());
    if (format == WorkbookWriter::Format::Xls) {
        if (!file.writeAll(bytes.constData(), bytes.size()))
            return failOs(file.error());
    } else {
        // The staging file is closed so that writeXlsx can write the workbook itself at the
        // staging path.
        if (!file.closeStaging())
            return failOs(file.error());
        // Staged beside the file it becomes, not in a shared temporary
        // directory that may be full.
        QString reason;
        if (!WorkbookWriter::writeXlsx(file.stagingPath(), file.stagingDir(), block, &reason, progress))
            return fail(reason);
    }
    // Every earlier return skips this commit, so the target is never replaced by a partial
    // workbook.
    if (!file.commit())
        return failOs(file.error());
    return true;
}

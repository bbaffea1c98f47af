// The batch run behind 换名 (rename in place) and 改名另存 (copy under the new
// name into one target directory): one pass over the rename list.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "core/renameundo.h"

class FileOps;
class JournalStore;
class RenameList;

enum class BatchKind { Rename, CopyAs };

// The outcome texts and the pieces of a failure line.
QString outcomeUnchanged();  // 保持不变
QString outcomeSuccess();    // 成功
QString outcomeFailure();    // 失败,文件重复
// A failure's outcome: 失败,文件重复 where the target exists (or nothing more
// is known), else 失败, and the reason the system gave, in the user's words.
QString failureOutcome(const QString &reason);
QString failureLine(const QString &oldPath, const QString &newPath,
                    const QString &outcome = outcomeFailure());  // without line break
QString summaryText(int successCount);  // 成功替换 N 个文件

// Why a row's file has not moved although the row named it.
QString sourceGoneText();     // 源文件不存在
QString sourceChangedText();  // the file at the name is not the one listed

// What is wrong with a new name before the file system sees it. A new name
// may hold folders ("2024/06/a"): it is the path of the file below its own
// folder, which it can never leave.
enum class NameFault {
    None,
    Nul,          // would cut the path short
    Control,      // a control character (C0, DEL): breaks every listing script
    Absolute,     // starts with "/"
    EmptyFolder,  // "//", or a name ending in "/"
    DotFolder,    // a folder "." or ".."
    DotName,      // the file name (with its extension) "." or ".."
};
// "." for a .jpg file is "..jpg", an ordinary name.
NameFault newNameFault(const QString &newName, const QString &ext);
// Such a name is refused by the run.
bool isUnsafeNewName(const QString &newName, const QString &ext);

// Where the run stands, passed to the tick callback.
struct BatchProgress {
    int visited = 0;               // data rows done so far
    const QString *failureText;    // failure lines so far, each ending in "\n"
};

struct BatchOutcome {
    int successCount = 0;  // 32-bit on purpose: the count the summary shows
    int failureCount = 0;
    QString failureText;   // one line per failed row, each ending in "\n"
    std::vector<RenameRecord> renamed;  // rename only: each file moved, in row order
    QString journalError;  // with a journal: why the run could not be recorded
};

// The text a row fails with where a file stands at the name of a folder its
// new name needs (folder relative to the row's folder).
QString folderBlockedText(const QString &folder);

// Visits data rows 1 .. RowCount()-1 in their current order, writes every
// row's outcome into ColResult (and the reason of a failure, or what a
// successful copy lacks, into its tooltip), and after a successful rename
// copies ColNewName into ColOldName and records which file went where (so the
// run can be taken back).
// A row moves only the file it listed: one whose number differs from the
// listed one (RenameList::listedIno), or one that an earlier row of the run
// put at its name, stays where it is and the row fails. Folders in new names
// are made as needed (never replacing anything) and recorded for the undo.
// targetDir is the copy target, ending with the separator (ignored for rename).
// tick is called about every tickMs milliseconds and once at the end; the rows
// done by then have been announced to the views. With opsOffThread the file
// operations run on a worker thread, in row order as ever, while this thread
// waits and ticks; the list and ops' caller stay on this thread.
// With a journal, a rename run records every move durably before it is made
// (origin: "window" or "cli"); a run that moved nothing leaves no record, so
// the run before it stays the one to undo.
BatchOutcome runBatch(RenameList &list, BatchKind kind, const QString &targetDir, FileOps &ops,
                      const std::function<void(const BatchProgress &)> &tick = {},
                      int tickMs = 50, bool opsOffThread = false,
                      JournalStore *journal = nullptr,
                      const QString &origin = QStringLiteral("window"));

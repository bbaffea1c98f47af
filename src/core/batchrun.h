// The batch run behind 换名 (rename in place) and 改名另存 (copy under the new
// name into one target directory): one pass over the rename list.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "core/renameundo.h"

class FileOps;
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

// A new name whose file name (new name + extension) would leave its directory
// ("/" inside, or the whole name "." or "..") or cut the path short (NUL) is
// refused before the file system sees it. "." for a .jpg file is "..jpg", an
// ordinary name.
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
};

// Visits data rows 1 .. RowCount()-1 in their current order, writes every
// row's outcome into ColResult (and the reason of a failure, or what a
// successful copy lacks, into its tooltip), and after a successful rename
// copies ColNewName into ColOldName and records which file went where (so the
// run can be taken back).
// targetDir is the copy target, ending with the separator (ignored for rename).
// tick is called about every tickMs milliseconds and once at the end; the rows
// done by then have been announced to the views. With opsOffThread the file
// operations run on a worker thread, in row order as ever, while this thread
// waits and ticks; the list and ops' caller stay on this thread.
BatchOutcome runBatch(RenameList &list, BatchKind kind, const QString &targetDir, FileOps &ops,
                      const std::function<void(const BatchProgress &)> &tick = {},
                      int tickMs = 50, bool opsOffThread = false);

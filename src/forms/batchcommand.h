// 换名 and 改名另存 on the main window: hourglass, progress bar, failure list and
// summary around the batch run.
#pragma once

#include "core/batchrun.h"

class FileOps;
class JournalStore;
class LastRename;
struct PendingUndo;
struct UndoOutcome;
class RenameGrid;
class TfrmMain;

// Runs the batch over the main window's list. targetDir is the copy target
// (already ending with the separator); unused for a rename. A rename with a
// journal records itself there.
BatchOutcome runBatchCommand(TfrmMain &w, BatchKind kind, const QString &targetDir, FileOps &ops,
                             JournalStore *journal = nullptr);

// 撤销换名: takes the last rename run back with the same hourglass, progress
// bar, failure list and status text as a run.
void runUndoCommand(TfrmMain &w, LastRename &last, FileOps &ops);
// The same for the newest run of the journal.
UndoOutcome runUndoCommand(TfrmMain &w, PendingUndo &pending, JournalStore &journal, FileOps &ops);

// A name still being typed in the cell editor counts, as if the editor had
// been left.
void commitTypedName(RenameGrid *grid);

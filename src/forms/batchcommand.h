// 换名 and 改名另存 on the main window: hourglass, progress bar, failure list and
// summary around the batch run.
#pragma once

#include "core/batchrun.h"

class FileOps;
class TfrmMain;

// Runs the batch over the main window's list. targetDir is the copy target
// (already ending with the separator); unused for a rename.
void runBatchCommand(TfrmMain &w, BatchKind kind, const QString &targetDir, FileOps &ops);

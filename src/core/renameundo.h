// Taking the last 换名 run back: what the run recorded of every file it moved,
// and the renames that put those files back.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/fileops.h"

class RenameList;
struct BatchProgress;

// One file a run renamed. The texts are the row's cells at the time (shared
// with the list, not copied); the identity is the file's right after it moved.
struct RenameRecord {
    QString dir;
    QString oldName;
    QString newName;
    QString ext;
    FileId id;
    bool known = false;  // false when the file could not be looked at
    QStringList madeDirs;  // folders the run made for this file, outermost first
    QString oldPath() const { return dir + oldName + ext; }
    QString newPath() const { return dir + newName + ext; }
};

QString outcomeUndone();                // 已撤销
QString undoSummaryText(int undone);    // 撤销 N 个文件
QString noUndoText();                   // 没有可以撤销的换名
// Why a file stays where the run put it (the tooltip); the result cell and
// the failure line show 失败, and the reason.
QString undoReplacedText();             // 文件已被替换或移走
QString undoDeletedText();              // 文件已不存在
QString undoNameTakenText();            // 原名已被占用
QString undoFolderGoneText();           // 文件夹已不存在
// The file system keeps no birth time and the file's change time is not the
// one the run left: it may be another file given the same number.
QString undoChangedText();
// Nothing was learnt of the file right after the run moved it.
QString undoUnknownText();
QString undoFailureOutcome(const QString &reason);

enum class UndoState {
    Undone,         // the run was taken back (some files may have stayed: failureCount)
    NothingToUndo,  // no run recorded: noUndoText()
    AlreadyUndone,  // every kept run has been taken back: journalAlreadyUndoneText()
    Damaged,        // the newest run's journal is damaged or cannot be read; nothing was touched
    Busy,           // another process is running or undoing it; nothing was touched
};

// One file of an undo, for a listing (the command line's table).
struct UndoLine {
    QString newPath;  // where the run put the file
    QString oldPath;  // where the undo puts it back
    QString outcome;  // 已撤销, or 失败, and the reason
};

struct UndoOutcome {
    UndoState state = UndoState::Undone;
    QString message;      // what to tell where state is not Undone
    int undoneCount = 0;
    int failureCount = 0;
    QString failureText;  // one line per file that stayed, each ending in "\n"
    std::vector<UndoLine> lines;  // with UndoOptions::wantLines, in the order of the undo
    quint64 runNumber = 0;  // the journal's run taken back
    qint64 runStartedMs = 0;
};

class JournalStore;
struct JournalRun;

struct UndoOptions {
    RenameList *list = nullptr;  // rows that still name a moved file show the outcome
    std::function<void(const BatchProgress &)> tick;  // as for the batch run
    int tickMs = 50;
    bool wantLines = false;     // fill UndoOutcome::lines
};

// The newest run of the journal not yet taken back, read whole: the first half
// of undoLastRun, for a caller that wants the count first (a progress bar).
struct PendingUndo {
    UndoState state = UndoState::NothingToUndo;
    QString message;
    std::shared_ptr<JournalRun> run;  // state Undone: the run to take back
    int size() const;                 // moves to visit
};
PendingUndo findLastRun(JournalStore &store);
QString journalUnreadableText(const QString &why);
UndoOutcome undoRun(PendingUndo &pending, JournalStore &store, FileOps &ops,
                    const UndoOptions &options = {});

// Takes the newest run recorded in the journal back (the one before it can be
// taken back next), with the same checks and texts as LastRename::undo, and
// marks it undone, also when some files stayed. A run cut short by a crash is
// taken back as far as it went: a move recorded as intended whose file is not
// at its new name, or whose file there is not the one listed, is passed over
// without a word.
//   UndoOutcome u = undoLastRun(store, ops, {.wantLines = true});
//   if (u.state != UndoState::Undone) { print u.message; exit 1 or 2 }
//   else print u.lines and undoSummaryText(u.undoneCount)
UndoOutcome undoLastRun(JournalStore &store, FileOps &ops, const UndoOptions &options = {});

// The last rename run, as long as it can still be taken back. The window's
// own memory of its last run, for when the run could not be journaled.
class LastRename
{
public:
    bool available() const { return !m_records.empty(); }
    int size() const { return int(m_records.size()); }
    // A new run replaces whatever the one before left to undo; the replaced
    // records are handed back, for the caller to free where it suits it.
    std::vector<RenameRecord> remember(std::vector<RenameRecord> records)
    {
        m_records.swap(records);
        return records;
    }

    // Renames every recorded file back, the last one first, never replacing
    // anything, and removes each folder the run made once it is empty. A file
    // whose identity is no longer the recorded one, or cannot be told (no
    // birth time nor change time recorded), is left alone and fails its line,
    // as does one whose old name has been taken.
    // Rows of the list that still name a recorded file show the outcome: the
    // old name and 已撤销, or the failure and its reason. Afterwards nothing is
    // left to undo. tick as for the batch run.
    UndoOutcome undo(RenameList &list, FileOps &ops,
                     const std::function<void(const BatchProgress &)> &tick = {},
                     int tickMs = 50);

private:
    std::vector<RenameRecord> m_records;
};

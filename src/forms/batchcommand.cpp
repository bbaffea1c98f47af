#include "forms/batchcommand.h"

#include "core/renamelist.h"
#include "core/renameundo.h"
#include "forms/busycursor.h"
#include "forms/main.h"
#include "forms/renamegrid.h"
#include "forms/statustext.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTextCursor>
#include <functional>

// Toolbar buttons take no focus, so a name still being typed sits in the cell
// editor when the command starts.
void commitTypedName(RenameGrid *grid)
{
    const QModelIndex at = grid->currentIndex();
    QWidget *editor = grid->indexWidget(at);
    if (!editor)
        return;
    QAbstractItemDelegate *delegate = grid->itemDelegateForIndex(at);
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

namespace {

// The hourglass, the progress bar over `steps`, and the failure list filled as
// the work goes; work gets the tick to call and gives back all failure lines.
void withProgress(TfrmMain &w, int steps,
                  const std::function<QString(const std::function<void(const BatchProgress &)> &)> &work)
{
    // The work paints the window as it goes; nothing may start another one
    // from inside it.
    static bool running = false;
    if (running)
        return;
    running = true;
    const auto notRunning = qScopeGuard([] { running = false; });

    const BusyCursor hourglass;
    w.pb->setRange(0, steps);
    w.pb->setValue(0);
    w.pb->show();
    const auto pbHidden = qScopeGuard([&w] { w.pb->hide(); });
    w.memFile->clear();

    // Failure lines go into the memo in chunks, one insertion per tick.
    qsizetype shown = 0;
    const auto flushFailures = [&](const QString &text) {
        if (text.size() == shown)
            return;
        QTextCursor end(w.memFile->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(shown));
        shown = text.size();
    };
    const auto tick = [&](const BatchProgress &p) {
        w.pb->setValue(p.visited);
        flushFailures(*p.failureText);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    flushFailures(work(tick));
}

} // namespace

BatchOutcome runBatchCommand(TfrmMain &w, BatchKind kind, const QString &targetDir, FileOps &ops,
                             JournalStore *journal)
{
    commitTypedName(w.advGrid);
    BatchOutcome out;
    bool ran = false;
    withProgress(w, w.list()->RowCount(), [&](const auto &tick) {
        out = runBatch(*w.list(), kind, targetDir, ops, tick, 50, true, journal);
        ran = true;
        return out.failureText;
    });
    if (ran)
        setStatusText(w.sbInfo, summaryText(out.successCount));
    return out;
}

void runUndoCommand(TfrmMain &w, LastRename &last, FileOps &ops)
{
    UndoOutcome out;
    bool ran = false;
    withProgress(w, last.size(), [&](const auto &tick) {
        out = last.undo(*w.list(), ops, tick);
        ran = true;
        return out.failureText;
    });
    if (ran)
        setStatusText(w.sbInfo, undoSummaryText(out.undoneCount));
}

UndoOutcome runUndoCommand(TfrmMain &w, PendingUndo &pending, JournalStore &journal, FileOps &ops)
{
    UndoOutcome out;
    bool ran = false;
    withProgress(w, pending.size(), [&](const auto &tick) {
        UndoOptions options;
        options.list = w.list();
        options.tick = tick;
        out = undoRun(pending, journal, ops, options);
        ran = true;
        return out.failureText;
    });
    if (ran && out.state == UndoState::Undone)
        setStatusText(w.sbInfo, undoSummaryText(out.undoneCount));
    return out;
}

#include "forms/batchcommand.h"

#include "core/renamelist.h"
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

namespace {

// Toolbar buttons take no focus, so a name still being typed sits in the cell
// editor when the command starts. It counts, as if the editor had been left.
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

} // namespace

void runBatchCommand(TfrmMain &w, BatchKind kind, const QString &targetDir, FileOps &ops)
{
    // The run paints the window as it goes; nothing may start another one
    // from inside it.
    static bool running = false;
    if (running)
        return;
    running = true;
    const auto notRunning = qScopeGuard([] { running = false; });

    commitTypedName(w.advGrid);
    const BusyCursor hourglass;
    RenameList &list = *w.list();
    w.pb->setRange(0, list.RowCount());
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
    const BatchOutcome out = runBatch(list, kind, targetDir, ops, tick, 50, true);
    flushFailures(out.failureText);
    setStatusText(w.sbInfo, summaryText(out.successCount));
}

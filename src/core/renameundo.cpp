#include "core/renameundo.h"

#include "core/batchrun.h"
#include "core/errortext.h"
#include "core/renamelist.h"
#include "core/runjournal.h"
#include "core/worker.h"

#include <QElapsedTimer>
#include <QHash>

#include <cerrno>

QString outcomeUndone()
{
    return QStringLiteral("已撤销");
}

QString undoSummaryText(int undone)
{
    return QStringLiteral("撤销 ") + QString::number(undone) + QStringLiteral(" 个文件");
}

QString noUndoText()
{
    return QStringLiteral("没有可以撤销的换名");
}

QString undoReplacedText()
{
    return QStringLiteral("文件已被替换或移走");
}

QString undoDeletedText()
{
    return QStringLiteral("文件已不存在");
}

QString undoNameTakenText()
{
    return QStringLiteral("原名已被占用");
}

QString undoFolderGoneText()
{
    return QStringLiteral("文件夹已不存在");
}

QString undoChangedText()
{
    return QStringLiteral("文件在换名后有过改动，无法确认还是原来的文件");
}

QString undoUnknownText()
{
    return QStringLiteral("换名后未能读取文件的标识，无法确认是原来的文件");
}

QString undoFailureOutcome(const QString &reason)
{
    return QStringLiteral("失败,") + reason;
}

UndoOutcome LastRename::undo(RenameList &list, FileOps &ops,
                             const std::function<void(const BatchProgress &)> &tick, int tickMs)
{
    UndoOutcome out;
    std::vector<RenameRecord> records = std::move(m_records);
    m_records.clear();  // once per run, also when some files stay

    const QString exists = systemErrorText(EEXIST);
    std::vector<QString> why(records.size());  // empty where the file went back
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    int visited = 0;
    for (size_t i = records.size(); i-- > 0;) {
        const RenameRecord &rec = records[i];
        const QString from = rec.newPath();
        const QString to = rec.oldPath();
        FileId now;
        bool ok = false;
        if (!rec.known || !rec.id.distinct()) {
            why[i] = undoUnknownText();
        } else if (!ops.identify(from, &now)) {
            FileId dir;
            why[i] = ops.probe(rec.dir, &dir) && dir.isDir ? undoDeletedText() : undoFolderGoneText();
        } else if (!now.sameFile(rec.id)) {
            // Without a birth time only the change time tells a file given
            // the same number from this one.
            const bool byChange = rec.id.birthNs < 0 || now.birthNs < 0;
            FileId looser = now;
            looser.ctimeNs = -1;
            why[i] = byChange && looser.sameFile(rec.id) ? undoChangedText() : undoReplacedText();
        } else {
            ok = ops.rename(from, to, &why[i]);
            if (!ok && (why[i].isEmpty() || why[i] == exists))
                why[i] = undoNameTakenText();
        }
        // Folders the run made for the file go once empty, the innermost first.
        for (qsizetype d = rec.madeDirs.size(); d-- > 0;)
            ops.removeDir(rec.madeDirs[d]);
        if (ok) {
            why[i].clear();
            ++out.undoneCount;
        } else {
            if (why[i].isEmpty())
                why[i] = systemErrorText(EIO);
            ++out.failureCount;
            out.failureText += failureLine(from, to, undoFailureOutcome(why[i]));
            out.failureText += QLatin1Char('\n');
        }
        ++visited;
        const qint64 t = clock.elapsed();
        if (tick && t - lastTick >= tickMs) {
            lastTick = t;
            tick(BatchProgress{visited, &out.failureText});
        }
    }

    // The rows that still stand for a recorded file, whatever happened to the
    // list since the run (sorted, edited, filled anew).
    // At a million files the lookup is built and the records are freed on a
    // worker while the window keeps painting, and the rows are visited with
    // ticks in between.
    const bool large = records.size() >= 20000;
    const std::function<void()> idle =
        tick && large ? std::function<void()>([&] { tick(BatchProgress{visited, &out.failureText}); })
                      : std::function<void()>();
    QHash<QString, size_t> byNewPath;
    if (!records.empty()) {
        runWhileIdle([&] {
            byNewPath.reserve(qsizetype(records.size()));
            for (size_t i = 0; i < records.size(); ++i)
                byNewPath.insert(records[i].newPath(), i);
        }, idle);
        const QString undone = outcomeUndone();
        const int rows = list.RowCount();
        for (int row = 1; row < rows; ++row) {
            if (idle && row % 1024 == 0 && clock.elapsed() - lastTick >= tickMs) {
                lastTick = clock.elapsed();
                tick(BatchProgress{visited, &out.failureText});
            }
            const auto it = byNewPath.constFind(list.OldPath(row));
            if (it == byNewPath.constEnd())
                continue;
            const RenameRecord &rec = records[*it];
            if (list.Cells(ColOldName, row) != rec.newName || list.Cells(ColExt, row) != rec.ext)
                continue;  // the same path, split otherwise: not the row the run wrote
            if (why[*it].isEmpty()) {
                list.setCellQuiet(ColOldName, row, rec.oldName);
                list.setCellQuiet(ColResult, row, undone);
                list.setResultTipQuiet(row, QString());
            } else {
                list.setCellQuiet(ColResult, row, undoFailureOutcome(why[*it]));
                list.setResultTipQuiet(row, why[*it]);
            }
        }
        list.cellsChanged(1, rows - 1, ColOldName, ColResult);
    }
    if (tick)
        tick(BatchProgress{visited, &out.failureText});
    if (large) {
        runWhileIdle([&] {
            byNewPath = {};
            records = {};
            why = {};
        }, idle);
    }
    return out;
}

int PendingUndo::size() const
{
    return run ? int(run->moves.size()) : 0;
}

PendingUndo findLastRun(JournalStore &)
{
    PendingUndo p;
    p.message = noUndoText();
    return p;
}

UndoOutcome undoRun(PendingUndo &pending, JournalStore &, FileOps &, const UndoOptions &)
{
    UndoOutcome out;
    out.state = pending.state;
    out.message = pending.message;
    return out;
}

UndoOutcome undoLastRun(JournalStore &store, FileOps &ops, const UndoOptions &options)
{
    PendingUndo pending = findLastRun(store);
    return undoRun(pending, store, ops, options);
}

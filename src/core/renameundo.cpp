#include "core/renameundo.h"

#include "core/batchrun.h"
#include "core/errortext.h"
#include "core/renamelist.h"
#include "core/runjournal.h"
#include "core/worker.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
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

namespace {

// What is known of a record beyond the record itself.
struct UndoPlan {
    // Per record: 0 where the move was confirmed; else the run only meant to
    // make it (it broke off), and this is the listed file's number (or
    // kUnlisted).
    std::vector<quint64> tentative;
    // An undo of the run broke off before: a file already back at its old
    // name was taken back then.
    bool resumed = false;
};
constexpr quint64 kUnlisted = ~quint64(0);

QString mismatchText(const RenameRecord &rec, const FileId &now)
{
    // Without a birth time only the change time tells a file given the same
    // number from this one.
    const bool byChange = rec.id.birthNs < 0 || now.birthNs < 0;
    FileId looser = now;
    looser.ctimeNs = -1;
    return byChange && looser.sameFile(rec.id) ? undoChangedText() : undoReplacedText();
}

// A confirmed move back: one look at the file (it gives the identity) and the
// rename; the other looks only where that fails, to say why.
bool undoConfirmed(const RenameRecord &rec, bool resumed, FileOps &ops, QString *why)
{
    if (!rec.known || !rec.id.distinct()) {
        *why = undoUnknownText();
        return false;
    }
    const QString from = rec.newPath();
    const QString to = rec.oldPath();
    bool looked = false;
    const auto accept = [&](const FileId &now) {
        looked = true;
        return now.sameFile(rec.id) ? QString() : mismatchText(rec, now);
    };
    if (ops.renameChecked(from, to, accept, why))
        return true;
    if (looked) {
        if (why->isEmpty() || *why == systemErrorText(EEXIST))
            *why = undoNameTakenText();
        return false;
    }
    FileId now;
    if (ops.identify(from, &now)) {
        if (!now.sameFile(rec.id))
            *why = mismatchText(rec, now);
        return false;  // the file itself, but no longer a file: the system's words stand
    }
    FileId back;
    if (resumed && ops.identify(to, &back) && back.sameFile(rec.id)) {
        why->clear();
        return true;
    }
    FileId dir;
    *why = ops.probe(rec.dir, &dir) && dir.isDir ? undoDeletedText() : undoFolderGoneText();
    return false;
}

enum class Step { Undone, Failed, Passed };

// A move the run meant to make when it broke off: taken back only where it
// was made and the file is the one listed; else passed over without a word.
Step undoTentative(const RenameRecord &rec, quint64 listed, FileOps &ops, QString *why)
{
    const QString from = rec.newPath();
    const QString to = rec.oldPath();
    FileId now;
    if (!ops.identify(from, &now))
        return Step::Passed;
    if (listed == kUnlisted) {
        FileId there;
        if (ops.probe(to, &there))
            return Step::Passed;  // the old name still holds a file: no move happened
        *why = undoUnknownText();
        return Step::Failed;
    }
    if (now.ino != listed)
        return Step::Passed;  // the move failed: that is another file
    const auto accept = [listed](const FileId &id) {
        return id.ino == listed ? QString() : undoReplacedText();
    };
    if (ops.renameChecked(from, to, accept, why))
        return Step::Undone;
    if (why->isEmpty() || *why == systemErrorText(EEXIST))
        *why = undoNameTakenText();
    return Step::Failed;
}

UndoOutcome undoRecords(std::vector<RenameRecord> &records, const UndoPlan &plan, FileOps &ops,
                        const UndoOptions &options)
{
    UndoOutcome out;
    const auto &tick = options.tick;
    const int tickMs = options.tickMs;
    std::vector<QString> why(records.size());  // empty where the file went back
    std::vector<char> passed(records.size(), 0);
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    int visited = 0;
    for (size_t i = records.size(); i-- > 0;) {
        const RenameRecord &rec = records[i];
        const quint64 listed = plan.tentative.empty() ? 0 : plan.tentative[i];
        Step step;
        if (listed == 0)
            step = undoConfirmed(rec, plan.resumed, ops, &why[i]) ? Step::Undone : Step::Failed;
        else
            step = undoTentative(rec, listed, ops, &why[i]);
        // Folders the run made for the file go once empty, the innermost first.
        for (qsizetype d = rec.madeDirs.size(); d-- > 0;)
            ops.removeDir(rec.madeDirs[d]);
        if (step == Step::Undone) {
            why[i].clear();
            ++out.undoneCount;
        } else if (step == Step::Failed) {
            if (why[i].isEmpty())
                why[i] = systemErrorText(EIO);
            ++out.failureCount;
            out.failureText += failureLine(rec.newPath(), rec.oldPath(), undoFailureOutcome(why[i]));
            out.failureText += QLatin1Char('\n');
        } else {
            passed[i] = 1;
        }
        if (options.wantLines && step != Step::Passed)
            out.lines.push_back({rec.newPath(), rec.oldPath(),
                                 step == Step::Undone ? outcomeUndone() : undoFailureOutcome(why[i])});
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
    RenameList *list = options.list;
    const bool large = records.size() >= 20000;
    const std::function<void()> idle =
        tick && large ? std::function<void()>([&] { tick(BatchProgress{visited, &out.failureText}); })
                      : std::function<void()>();
    QHash<QString, size_t> byNewPath;
    if (list && !records.empty() && list->RowCount() > 1) {
        runWhileIdle([&] {
            byNewPath.reserve(qsizetype(records.size()));
            for (size_t i = 0; i < records.size(); ++i) {
                if (!passed[i])
                    byNewPath.insert(records[i].newPath(), i);
            }
        }, idle);
        const QString undone = outcomeUndone();
        const int rows = list->RowCount();
        for (int row = 1; row < rows; ++row) {
            if (idle && row % 1024 == 0 && clock.elapsed() - lastTick >= tickMs) {
                lastTick = clock.elapsed();
                tick(BatchProgress{visited, &out.failureText});
            }
            const auto it = byNewPath.constFind(list->OldPath(row));
            if (it == byNewPath.constEnd())
                continue;
            const RenameRecord &rec = records[*it];
            if (list->Cells(ColOldName, row) != rec.newName || list->Cells(ColExt, row) != rec.ext)
                continue;  // the same path, split otherwise: not the row the run wrote
            if (why[*it].isEmpty()) {
                list->setCellQuiet(ColOldName, row, rec.oldName);
                list->setCellQuiet(ColResult, row, undone);
                list->setResultTipQuiet(row, QString());
            } else {
                list->setCellQuiet(ColResult, row, undoFailureOutcome(why[*it]));
                list->setResultTipQuiet(row, why[*it]);
            }
        }
        list->cellsChanged(1, rows - 1, ColOldName, ColResult);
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

} // namespace

UndoOutcome LastRename::undo(RenameList &list, FileOps &ops,
                             const std::function<void(const BatchProgress &)> &tick, int tickMs)
{
    std::vector<RenameRecord> records = std::move(m_records);
    m_records.clear();  // once per run, also when some files stay
    UndoOptions options;
    options.list = &list;
    options.tick = tick;
    options.tickMs = tickMs;
    return undoRecords(records, UndoPlan(), ops, options);
}

int PendingUndo::size() const
{
    return run ? int(run->moves.size()) : 0;
}

QString journalUnreadableText(const QString &why)
{
    return QStringLiteral("无法读取换名记录（%1），没有撤销任何文件").arg(why);
}

PendingUndo findLastRun(JournalStore &store)
{
    PendingUndo p;
    QString why;
    bool sawUndone = false;
    for (const JournalStore::Entry &e : store.list(&why)) {
        QByteArray bytes;
        bool busy = false;
        if (!store.read(e.number, &bytes, &busy, &why)) {
            p.state = busy ? UndoState::Busy : UndoState::Damaged;
            p.message = busy ? journalBusyText() : journalUnreadableText(why);
            return p;
        }
        auto run = std::make_shared<JournalRun>();
        if (!parseJournal(bytes, run.get(), &why)) {
            p.state = UndoState::Damaged;
            p.message = why;
            return p;
        }
        run->number = e.number;
        if (run->undone) {
            sawUndone = true;
            continue;  // the one before it is next
        }
        const bool anyMoved = std::any_of(run->moves.begin(), run->moves.end(), [](const JournalMove &m) {
            return m.state != JournalMove::NotMoved;
        });
        if (!anyMoved)
            continue;  // a run that broke off before its first move
        p.state = UndoState::Undone;
        p.run = std::move(run);
        return p;
    }
    p.state = sawUndone ? UndoState::AlreadyUndone : UndoState::NothingToUndo;
    p.message = sawUndone ? journalAlreadyUndoneText() : noUndoText();
    return p;
}

UndoOutcome undoRun(PendingUndo &pending, JournalStore &store, FileOps &ops, const UndoOptions &options)
{
    UndoOutcome out;
    const auto refuse = [&out](UndoState state, const QString &message) {
        out.state = state;
        out.message = message;
        return out;
    };
    if (pending.state != UndoState::Undone || !pending.run)
        return refuse(pending.state, pending.message);
    const quint64 number = pending.run->number;
    bool busy = false;
    QString why;
    // Locked, and read again: another program may have taken it back since.
    std::unique_ptr<JournalFile> file = store.reopen(number, &busy, &why);
    if (!file)
        return refuse(busy ? UndoState::Busy : UndoState::Damaged, busy ? journalBusyText() : journalUnreadableText(why));
    QByteArray bytes;
    JournalRun run;
    if (!file->readAll(&bytes, &why))
        return refuse(UndoState::Damaged, journalUnreadableText(why));
    if (!parseJournal(bytes, &run, &why))
        return refuse(UndoState::Damaged, why);
    if (run.undone)
        return refuse(UndoState::AlreadyUndone, journalAlreadyUndoneText());
    pending.run.reset();
    bytes = QByteArray();

    UndoPlan plan;
    plan.resumed = run.undoBegun;
    if (!run.undoBegun && (!file->append(undoBegunRecord(), &why) || !file->sync(&why)))
        return refuse(UndoState::Damaged, journalUnreadableText(why));
    std::vector<RenameRecord> records;
    records.reserve(run.moves.size());
    bool anyTentative = false;
    for (const JournalMove &m : run.moves)
        anyTentative = anyTentative || m.state == JournalMove::Intended;
    if (anyTentative)
        plan.tentative.reserve(run.moves.size());
    for (JournalMove &m : run.moves) {
        if (m.state == JournalMove::NotMoved)
            continue;
        RenameRecord rec;
        rec.dir = std::move(m.dir);
        rec.oldName = std::move(m.oldName);
        rec.newName = std::move(m.newName);
        rec.ext = std::move(m.ext);
        rec.id = m.id;
        rec.known = m.known;
        rec.madeDirs = std::move(m.madeDirs);
        records.push_back(std::move(rec));
        if (anyTentative)
            plan.tentative.push_back(m.state == JournalMove::Moved ? 0 : m.listedIno != 0 ? m.listedIno : kUnlisted);
    }
    run.moves = {};
    const bool anyConfirmed = std::count(plan.tentative.begin(), plan.tentative.end(), 0) > 0 || !anyTentative;
    out = undoRecords(records, plan, ops, options);
    out.runNumber = number;
    out.runStartedMs = run.startedMs;
    file->append(undoDoneRecord(out.undoneCount, out.failureCount), &why);
    file->sync(&why);
    // A run cut off before its first move moved nothing: the one before it
    // is the one to take back.
    if (!anyConfirmed && out.undoneCount == 0 && out.failureCount == 0) {
        file.reset();  // its lock would make it look busy
        PendingUndo next = findLastRun(store);
        if (next.state == UndoState::Undone)
            return undoRun(next, store, ops, options);
    }
    return out;
}

UndoOutcome undoLastRun(JournalStore &store, FileOps &ops, const UndoOptions &options)
{
    PendingUndo pending = findLastRun(store);
    return undoRun(pending, store, ops, options);
}

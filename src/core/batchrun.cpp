#include "core/batchrun.h"

#include "core/errortext.h"
#include "core/fileops.h"
#include "core/renamelist.h"
#include "core/runjournal.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

QString outcomeUnchanged()
{
    return QStringLiteral("保持不变");
}

QString outcomeSuccess()
{
    return QStringLiteral("成功");
}

QString outcomeFailure()
{
    return QStringLiteral("失败,文件重复");
}

QString failureOutcome(const QString &reason)
{
    if (reason.isEmpty() || reason == systemErrorText(EEXIST))
        return outcomeFailure();
    return QStringLiteral("失败,") + reason;
}

QString failureLine(const QString &oldPath, const QString &newPath, const QString &outcome)
{
    return oldPath + QLatin1String("-->") + newPath + QStringLiteral(" 原因:") + outcome;
}

QString summaryText(int successCount)
{
    return QStringLiteral("成功替换 ") + QString::number(successCount) + QStringLiteral(" 个文件");
}

QString sourceGoneText()
{
    return QStringLiteral("源文件不存在");
}

QString sourceChangedText()
{
    return QStringLiteral("源文件已被换掉，不是列出时的那个文件");
}

QString folderBlockedText(const QString &folder)
{
    return QStringLiteral("“%1”已是一个文件，不能建成文件夹").arg(folder);
}

NameFault newNameFault(const QString &newName, const QString &ext)
{
    NameFault fault = NameFault::None;
    const auto scan = [&fault](const QString &t) {
        for (const QChar c : t) {
            const char16_t u = c.unicode();
            if (u >= 0x20 && u != 0x7F)
                continue;
            if (u == 0)
                fault = NameFault::Nul;
            else if (fault == NameFault::None)
                fault = NameFault::Control;
        }
    };
    scan(newName);
    scan(ext);
    if (fault != NameFault::None)
        return fault;
    if (ext.contains(QLatin1Char('/')))
        return NameFault::EmptyFolder;  // an extension is never a folder
    qsizetype start = 0;
    if (newName.startsWith(QLatin1Char('/')))
        return NameFault::Absolute;
    for (qsizetype slash; (slash = newName.indexOf(QLatin1Char('/'), start)) >= 0; start = slash + 1) {
        const QStringView part = QStringView(newName).sliced(start, slash - start);
        if (part.isEmpty())
            return NameFault::EmptyFolder;
        if (part == u"." || part == u"..")
            return NameFault::DotFolder;
    }
    const QStringView last = QStringView(newName).sliced(start);
    if (start > 0 && last.isEmpty())
        return NameFault::EmptyFolder;
    const qsizetype n = last.size() + ext.size();
    if (n == 0 || n > 2)
        return NameFault::None;
    const QString name = last.toString() + ext;
    return name == QLatin1String(".") || name == QLatin1String("..") ? NameFault::DotName : NameFault::None;
}

bool isUnsafeNewName(const QString &newName, const QString &ext)
{
    return newNameFault(newName, ext) != NameFault::None;
}

namespace {

// One row's file operation, composed on the caller's thread.
struct BatchJob {
    enum Action { Nothing, BadName, Rename, Copy } action = Nothing;
    QString oldPath;
    QString newPath;
    QString newName;
    qsizetype dirLen = 0;  // of newPath's directory (the row's, or the copy target)
    quint64 listedIno = 0;  // the file the row listed, 0 where not known
    bool folders = false;   // the new name holds folders
    quint32 move = kNoMove; // its number in the run's journal
    // Filled in by the operation.
    bool ok = false;
    QString why;
    QStringList madeDirs;  // folders made for this row, outermost first
    static constexpr quint32 kNoMove = ~quint32(0);
};

// Which file each successful rename left at its new name, for the undo. The
// look at the file before the move tells it where the file system keeps birth
// times (a rename changes nothing else that identifies the file but the
// change time). Elsewhere it is looked up per directory in one go, once the
// run leaves the directory (or has moved many files in it), not with a second
// system call per file; sooner where a later row takes away a file the run
// put there. The journal learns each identity as it becomes known.
class MovedFiles
{
public:
    MovedFiles(FileProbe &probe, size_t most) : m_probe(probe), m_seen(kSeenBits / 64, 0)
    {
        ids.reserve(most);
        known.reserve(most);
    }
    void setRecorder(RunRecorder *recorder) { m_recorder = recorder; }

    // The file at path is about to be taken away.
    void leaving(const QString &path)
    {
        if (m_pending.empty() || !seen(qHash(path)))
            return;
        if (std::find(m_pending.begin(), m_pending.end(), path) != m_pending.end())
            flush();
    }
    // A file moved to path; before is what the look before the move saw.
    void moved(const QString &path, qsizetype dirLen, const FileId &before, quint32 move,
               const QStringList &madeDirs)
    {
        if (before.full && before.birthNs >= 0) {
            FileId id = before;
            id.ctimeNs = -1;  // set anew by the move
            ids.push_back(id);
            known.push_back(1);
            if (m_recorder && move != BatchJob::kNoMove)
                m_recorder->moved(move, id, true, madeDirs);
            return;
        }
        const QStringView dir = QStringView(path).left(dirLen);
        if (!m_pending.empty() && (dir != QStringView(m_pending.front()).left(m_dirLen) || m_pending.size() >= kMost))
            flush();
        m_dirLen = dirLen;
        m_pending.push_back(path);
        m_pendingAt.push_back({ids.size(), move, madeDirs});
        mark(qHash(path));
        ids.emplace_back();
        known.push_back(0);
    }
    void flush()
    {
        if (m_pending.empty())
            return;
        m_probe.identifySiblings(m_pending, m_ids, m_found);
        for (size_t i = 0; i < m_pending.size(); ++i) {
            const Pending &p = m_pendingAt[i];
            ids[p.at] = m_ids[i];
            known[p.at] = m_found[i];
            if (m_recorder && p.move != BatchJob::kNoMove)
                m_recorder->moved(p.move, m_ids[i], m_found[i], p.madeDirs);
        }
        m_pending.clear();
        m_pendingAt.clear();
        std::fill(m_seen.begin(), m_seen.end(), 0);
    }

    // Per successful rename, in row order.
    std::vector<FileId> ids;
    std::vector<char> known;

private:
    static constexpr size_t kSeenBits = size_t(1) << 18;
    static constexpr size_t kMost = 16384;
    void mark(size_t h)
    {
        for (size_t b : {h % kSeenBits, (h >> 20) % kSeenBits})
            m_seen[b / 64] |= quint64(1) << (b % 64);
    }
    bool seen(size_t h) const
    {
        for (size_t b : {h % kSeenBits, (h >> 20) % kSeenBits}) {
            if (!(m_seen[b / 64] & (quint64(1) << (b % 64))))
                return false;
        }
        return true;
    }

    struct Pending {
        size_t at;  // into ids
        quint32 move;
        QStringList madeDirs;
    };
    FileProbe &m_probe;
    RunRecorder *m_recorder = nullptr;
    std::vector<QString> m_pending;  // new paths not looked at yet, one directory
    std::vector<Pending> m_pendingAt;
    qsizetype m_dirLen = 0;
    std::vector<quint64> m_seen;     // a sieve over m_pending
    std::vector<FileId> m_ids;
    std::vector<char> m_found;
};

// The paths a run has given files to, so that no row moves a file twice:
// a row whose old path is one of them finds another row's file there (its own
// left before, or that move would have failed). Two hashes of each path
// stand for it: 32 bytes a row at most, not the paths themselves.
class TakenPaths
{
public:
    explicit TakenPaths(size_t most)
    {
        size_t size = 16;
        while (size < 2 * most)
            size *= 2;
        m_slots.assign(size, Slot());
    }
    void insert(const QString &path)
    {
        const Slot s = slotOf(path);
        size_t i = s.a & (m_slots.size() - 1);
        while (m_slots[i].a != 0 || m_slots[i].b != 0) {
            if (m_slots[i].a == s.a && m_slots[i].b == s.b)
                return;
            i = (i + 1) & (m_slots.size() - 1);
        }
        m_slots[i] = s;
        ++m_count;
    }
    bool contains(const QString &path) const
    {
        if (m_count == 0)
            return false;
        const Slot s = slotOf(path);
        for (size_t i = s.a & (m_slots.size() - 1); m_slots[i].a != 0 || m_slots[i].b != 0;
             i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i].a == s.a && m_slots[i].b == s.b)
                return true;
        }
        return false;
    }

private:
    struct Slot {
        quint64 a = 0, b = 0;
    };
    static Slot slotOf(const QString &path)
    {
        Slot s{quint64(qHash(path, 0x9e3779b9u)), quint64(qHash(path, 0x85ebca6bu))};
        if (s.a == 0 && s.b == 0)
            s.b = 1;
        return s;
    }
    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// What the file operations of one run share, on whichever thread runs them.
struct RunState {
    RunState(FileProbe &probe, size_t most, bool renames)
        : moved(probe, renames ? most : 0), taken(renames ? most : 0) {}
    MovedFiles moved;
    TakenPaths taken;
    QSet<QString> folders;  // folders known to stand (or made) in this run
    RunRecorder *recorder = nullptr;
};

// Makes the folders of job's new path below its directory that are missing.
bool makeFolders(BatchJob &job, FileOps &ops, RunState &state)
{
    const QString &path = job.newPath;
    for (qsizetype at = path.indexOf(QLatin1Char('/'), job.dirLen); at >= 0;
         at = path.indexOf(QLatin1Char('/'), at + 1)) {
        const QString folder = path.left(at);
        if (state.folders.contains(folder))
            continue;
        FileId id;
        bool ok = true;
        if (ops.probe(folder, &id)) {
            if (!id.isDir) {
                job.why = folderBlockedText(folder.mid(job.dirLen));
                ok = false;
            }
        } else if (ops.makeDir(folder, &job.why)) {
            job.madeDirs.push_back(folder);
        } else {
            ok = false;
        }
        if (!ok) {
            if (job.why.isEmpty())
                job.why = systemErrorText(EIO);
            return false;
        }
        state.folders.insert(folder);
    }
    return true;
}

// A row that failed leaves no folder made for it behind.
void removeMadeFolders(BatchJob &job, FileOps &ops, RunState &state)
{
    for (qsizetype i = job.madeDirs.size(); i-- > 0;) {
        ops.removeDir(job.madeDirs[i]);
        state.folders.remove(job.madeDirs[i]);
    }
    job.madeDirs.clear();
}

void perform(BatchJob &job, FileOps &ops, RunState &state)
{
    switch (job.action) {
    case BatchJob::Nothing:
        return;
    case BatchJob::BadName:
        job.why = systemErrorText(EINVAL);
        return;
    case BatchJob::Rename: {
        // No file moves before the journal holds its move durably; one write
        // and one flush cover every row composed so far.
        if (state.recorder && job.move != BatchJob::kNoMove && job.move >= state.recorder->durable())
            state.recorder->flush();
        const auto notMoved = [&] {
            if (state.recorder && job.move != BatchJob::kNoMove)
                state.recorder->notMoved(job.move);
        };
        if (state.taken.contains(job.oldPath)) {
            job.why = sourceGoneText();  // what stands there is another row's file
            return notMoved();
        }
        if (job.folders && !makeFolders(job, ops, state)) {
            removeMadeFolders(job, ops, state);
            return notMoved();
        }
        state.moved.leaving(job.oldPath);
        const quint64 listed = job.listedIno;
        const std::function<QString(const FileId &)> accept = [listed](const FileId &id) {
            return id.ino != listed ? sourceChangedText() : QString();
        };
        // The one look at the file gives its kind and its identity.
        FileId before;
        job.ok = ops.renameChecked(job.oldPath, job.newPath, listed != 0 ? accept : nullptr, &job.why, &before);
        if (job.ok) {
            state.moved.moved(job.newPath, job.dirLen, before, job.move, job.madeDirs);
            state.taken.insert(job.newPath);
        } else {
            removeMadeFolders(job, ops, state);
            notMoved();
        }
        return;
    }
    case BatchJob::Copy:
        if (job.folders && !makeFolders(job, ops, state)) {
            removeMadeFolders(job, ops, state);
            return;
        }
        job.ok = ops.copy(job.oldPath, job.newPath, &job.why);
        if (!job.ok)
            removeMadeFolders(job, ops, state);
        return;
    }
}

// Does the file operations of batch after batch on a thread of its own, in
// row order, while the caller's thread writes results, composes more batches
// and keeps its window painted. A few batches wait in line, so that a paint
// of the window does not leave the worker without work.
class OpsThread
{
public:
    OpsThread(FileOps &ops, RunState &state) : m_ops(ops), m_state(state), m_thread([this] { loop(); }) {}
    ~OpsThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Puts a batch in line; it must stay in place until finished.
    void start(std::vector<BatchJob> *jobs)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_line.push_back(jobs);
        }
        m_wake.notify_all();
    }

    // Waits until the oldest batch not waited for yet is done, calling wait()
    // every waitMs.
    void finishOldest(int waitMs, const std::function<void()> &wait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto done = [this] { return m_finished > m_taken; };
        while (!done()) {
            if (!m_done.wait_for(lock, std::chrono::milliseconds(waitMs), done) && wait) {
                lock.unlock();
                wait();
                lock.lock();
            }
        }
        ++m_taken;
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_line.empty(); });
            if (m_quit)
                return;
            std::vector<BatchJob> *jobs = m_line.front();
            lock.unlock();
            for (BatchJob &job : *jobs)
                perform(job, m_ops, m_state);
            lock.lock();
            m_line.pop_front();
            ++m_finished;
            m_done.notify_all();
        }
    }

    FileOps &m_ops;
    RunState &m_state;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<std::vector<BatchJob> *> m_line;
    quint64 m_finished = 0;  // batches done
    quint64 m_taken = 0;     // of those, waited for
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

BatchOutcome runBatch(RenameList &list, BatchKind kind, const QString &targetDir, FileOps &ops,
                      const std::function<void(const BatchProgress &)> &tick, int tickMs,
                      bool opsOffThread, JournalStore *journal, const QString &origin)
{
    // Copies move nothing of the user's: nothing to take back.
    std::unique_ptr<RunRecorder> recorder;
    if (journal && kind == BatchKind::Rename)
        recorder = std::make_unique<RunRecorder>(*journal, origin);
    BatchOutcome out;
    const QString unchanged = outcomeUnchanged();
    const QString success = outcomeSuccess();
    const QString failure = outcomeFailure();
    const QString exists = systemErrorText(EEXIST);
    const int rowCount = list.RowCount();  // read once

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    int announced = 0;  // rows up to here have been announced to the views
    bool last = false;
    const auto report = [&](int row) {
        // Results written quietly become visible once per tick, not per row.
        // Only the two columns that change: a range over the new names makes
        // the grid repaint and check every name again, each tick. At the end
        // the whole run is announced once, for the marks the moves changed.
        if (last) {
            list.cellsChanged(1, row, ColOldName, ColResult);
        } else if (row > announced) {
            list.cellsChanged(announced + 1, row, ColOldName, ColOldName);
            list.cellsChanged(announced + 1, row, ColResult, ColResult);
        }
        announced = row;
        lastTick = clock.elapsed();
        if (tick)
            tick(BatchProgress{row, &out.failureText});
    };
    const auto reportInTime = [&](int row) {
        if (clock.elapsed() - lastTick >= tickMs)
            report(row);
    };

    const auto compose = [&](int row) {
        BatchJob job;
        job.newName = list.Cells(ColNewName, row);
        job.oldPath = list.OldPath(row);
        const QString dir = kind == BatchKind::Rename ? list.Cells(ColDir, row) : targetDir;
        job.newPath = list.NewPath(row, dir);
        job.dirLen = dir.size();
        if (!job.newName.isEmpty() && job.oldPath != job.newPath) {
            if (isUnsafeNewName(job.newName, list.Cells(ColExt, row))) {
                job.action = BatchJob::BadName;
            } else {
                job.action = kind == BatchKind::Rename ? BatchJob::Rename : BatchJob::Copy;
                job.listedIno = list.listedIno(row);
                job.folders = job.newName.contains(QLatin1Char('/'));
                if (recorder)
                    job.move = recorder->intend(dir, list.oldNameAt(row), job.newName,
                                                list.Cells(ColExt, row), job.listedIno);
            }
        }
        return job;
    };
    const auto apply = [&](int row, BatchJob &job) {
        const QString *outcome = &unchanged;
        QString reasoned;  // a failure other than an existing target
        if (job.ok) {
            outcome = &success;
            ++out.successCount;  // why may hold a reservation of the copy
        } else if (job.action != BatchJob::Nothing) {
            outcome = &failure;
            if (!job.why.isEmpty() && job.why != exists) {
                reasoned = failureOutcome(job.why);
                outcome = &reasoned;
            }
            ++out.failureCount;
            out.failureText += failureLine(job.oldPath, job.newPath, *outcome);
            out.failureText += QLatin1Char('\n');
        }
        list.setCellQuiet(ColResult, row, *outcome);
        list.setResultTipQuiet(row, job.why);
        if (job.ok)
            list.markNameApplied(row);
        if (kind == BatchKind::Rename && job.ok) {
            RenameRecord rec;
            rec.dir = list.Cells(ColDir, row);
            rec.oldName = list.Cells(ColOldName, row);
            rec.newName = job.newName;
            rec.ext = list.Cells(ColExt, row);
            rec.madeDirs = std::move(job.madeDirs);
            out.renamed.push_back(std::move(rec));
            list.setCellQuiet(ColOldName, row, job.newName);
        }
    };

    // Room for every row up front: growing by doubling would copy a million
    // records at once, a pause of the window (only the pages used are taken).
    const size_t most = kind == BatchKind::Rename ? size_t(std::max(rowCount - 1, 0)) : 0;
    out.renamed.reserve(most);
    RunState state(ops, size_t(std::max(rowCount - 1, 0)), kind == BatchKind::Rename);
    MovedFiles &moved = state.moved;
    state.recorder = recorder.get();
    moved.setRecorder(recorder.get());
    // Rows are composed in batches, so that one flush of the journal covers
    // many moves; batches grow, so that a short run waits for no long one.
    const auto batchSize = [](int batches) { return std::min(256 << std::min(batches, 4), 4096); };
    if (!opsOffThread) {
        // A large file copies in pieces; the rows before it are done meanwhile.
        int row = 1;
        ops.setTick([&] { reportInTime(row - 1); });
        const auto noTick = qScopeGuard([&ops] { ops.setTick({}); });
        std::vector<BatchJob> jobs;
        for (int batches = 0; row < rowCount; ++batches) {
            const int first = row;
            const int end = std::min(rowCount, first + batchSize(batches));
            jobs.clear();
            for (int r = first; r < end; ++r)
                jobs.push_back(compose(r));
            for (size_t i = 0; i < jobs.size(); ++i, ++row) {
                perform(jobs[i], ops, state);
                apply(row, jobs[i]);
                reportInTime(row);
            }
        }
    } else {
        // The list stays on this thread; the operations go in batches to
        // another, so that a file system that stalls one call (a journal
        // flush, a slow disk, a large file) does not stall the window. Some
        // batches are composed ahead, so that the worker goes on while this
        // thread writes results or paints.
        const size_t kAhead = 8;
        int batches = 0;
        OpsThread worker(ops, state);
        std::deque<std::vector<BatchJob>> line;  // in the worker's hands, oldest first
        int composeAt = 1;
        const auto feed = [&] {
            while (line.size() < kAhead && composeAt < rowCount) {
                std::vector<BatchJob> &jobs = line.emplace_back();
                const int size = batchSize(batches++);
                jobs.reserve(size_t(size));
                for (const int end = std::min(rowCount, composeAt + size); composeAt < end; ++composeAt)
                    jobs.push_back(compose(composeAt));
                worker.start(&jobs);
            }
        };
        feed();
        int doneFirst = 1;
        while (!line.empty()) {
            worker.finishOldest(std::max(tickMs, 1), [&] { report(announced); });
            std::vector<BatchJob> &done = line.front();
            for (size_t i = 0; i < done.size(); ++i)
                apply(doneFirst + int(i), done[i]);
            doneFirst += int(done.size());
            line.pop_front();
            reportInTime(doneFirst - 1);
            feed();
        }
    }
    moved.flush();
    for (size_t i = 0; i < std::min(out.renamed.size(), moved.ids.size()); ++i) {
        out.renamed[i].id = moved.ids[i];
        out.renamed[i].known = moved.known[i];
    }
    // The history of the new names starts anew with each run.
    list.forgetNameSteps();
    if (recorder) {
        recorder->finish();
        out.journalError = recorder->error();
    }
    last = true;
    report(rowCount - 1);
    return out;
}

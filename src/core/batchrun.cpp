#include "core/batchrun.h"

#include "core/errortext.h"
#include "core/fileops.h"
#include "core/renamelist.h"

#include <QElapsedTimer>
#include <QScopeGuard>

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

bool isUnsafeNewName(const QString &newName, const QString &ext)
{
    const auto unsafeChars = [](const QString &t) {
        return t.contains(QLatin1Char('/')) || t.contains(QChar(0));
    };
    if (unsafeChars(newName) || unsafeChars(ext))
        return true;
    const qsizetype n = newName.size() + ext.size();
    if (n == 0 || n > 2)
        return false;
    const QString name = newName + ext;
    return name == QLatin1String(".") || name == QLatin1String("..");
}

namespace {

// One row's file operation, composed on the caller's thread.
struct BatchJob {
    enum Action { Nothing, BadName, Rename, Copy } action = Nothing;
    QString oldPath;
    QString newPath;
    QString newName;
    qsizetype dirLen = 0;  // of newPath's directory, rename only
    // Filled in by the operation.
    bool ok = false;
    QString why;
};

// Which file each successful rename left at its new name, for the undo. It is
// looked up per directory in one go, once the run leaves the directory (or has
// moved many files in it), not with a second system call per file; sooner
// where a later row takes away a file the run put there.
class MovedFiles
{
public:
    MovedFiles(FileProbe &probe, size_t most) : m_probe(probe), m_seen(kSeenBits / 64, 0)
    {
        ids.reserve(most);
        known.reserve(most);
    }

    // The file at path is about to be taken away.
    void leaving(const QString &path)
    {
        if (m_pending.empty() || !seen(qHash(path)))
            return;
        if (std::find(m_pending.begin(), m_pending.end(), path) != m_pending.end())
            flush();
    }
    void moved(const QString &path, qsizetype dirLen)
    {
        const QStringView dir = QStringView(path).left(dirLen);
        if (!m_pending.empty() && (dir != QStringView(m_pending.front()).left(m_dirLen) || m_pending.size() >= kMost))
            flush();
        m_dirLen = dirLen;
        m_pending.push_back(path);
        mark(qHash(path));
        ids.emplace_back();
        known.push_back(0);
    }
    void flush()
    {
        if (m_pending.empty())
            return;
        m_probe.identifySiblings(m_pending, m_ids, m_found);
        const size_t first = ids.size() - m_pending.size();
        for (size_t i = 0; i < m_pending.size(); ++i) {
            ids[first + i] = m_ids[i];
            known[first + i] = m_found[i];
        }
        m_pending.clear();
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

    FileProbe &m_probe;
    std::vector<QString> m_pending;  // new paths not looked at yet, one directory
    qsizetype m_dirLen = 0;
    std::vector<quint64> m_seen;     // a sieve over m_pending
    std::vector<FileId> m_ids;
    std::vector<char> m_found;
};

void perform(BatchJob &job, FileOps &ops, MovedFiles &moved)
{
    switch (job.action) {
    case BatchJob::Nothing:
        return;
    case BatchJob::BadName:
        job.why = systemErrorText(EINVAL);
        return;
    case BatchJob::Rename:
        moved.leaving(job.oldPath);
        job.ok = ops.rename(job.oldPath, job.newPath, &job.why);
        if (job.ok)
            moved.moved(job.newPath, job.dirLen);
        return;
    case BatchJob::Copy:
        job.ok = ops.copy(job.oldPath, job.newPath, &job.why);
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
    OpsThread(FileOps &ops, MovedFiles &moved) : m_ops(ops), m_moved(moved), m_thread([this] { loop(); }) {}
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
                perform(job, m_ops, m_moved);
            lock.lock();
            m_line.pop_front();
            ++m_finished;
            m_done.notify_all();
        }
    }

    FileOps &m_ops;
    MovedFiles &m_moved;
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
                      bool opsOffThread)
{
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
            if (isUnsafeNewName(job.newName, list.Cells(ColExt, row)))
                job.action = BatchJob::BadName;
            else
                job.action = kind == BatchKind::Rename ? BatchJob::Rename : BatchJob::Copy;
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
            out.renamed.push_back(std::move(rec));
            list.setCellQuiet(ColOldName, row, job.newName);
        }
    };

    // Room for every row up front: growing by doubling would copy a million
    // records at once, a pause of the window (only the pages used are taken).
    const size_t most = kind == BatchKind::Rename ? size_t(std::max(rowCount - 1, 0)) : 0;
    out.renamed.reserve(most);
    MovedFiles moved(ops, most);
    if (!opsOffThread) {
        // A large file copies in pieces; the rows before it are done meanwhile.
        int row = 1;
        ops.setTick([&] { reportInTime(row - 1); });
        const auto noTick = qScopeGuard([&ops] { ops.setTick({}); });
        for (; row < rowCount; ++row) {
            BatchJob job = compose(row);
            perform(job, ops, moved);
            apply(row, job);
            reportInTime(row);
        }
    } else {
        // The list stays on this thread; the operations go in batches to
        // another, so that a file system that stalls one call (a journal
        // flush, a slow disk, a large file) does not stall the window. Some
        // batches are composed ahead, so that the worker goes on while this
        // thread writes results or paints.
        const int kBatch = 256;
        const size_t kAhead = 8;
        OpsThread worker(ops, moved);
        std::deque<std::vector<BatchJob>> line;  // in the worker's hands, oldest first
        int composeAt = 1;
        const auto feed = [&] {
            while (line.size() < kAhead && composeAt < rowCount) {
                std::vector<BatchJob> &jobs = line.emplace_back();
                jobs.reserve(size_t(kBatch));
                for (const int end = std::min(rowCount, composeAt + kBatch); composeAt < end; ++composeAt)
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
    last = true;
    report(rowCount - 1);
    return out;
}

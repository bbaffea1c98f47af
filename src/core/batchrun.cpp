#include "core/batchrun.h"

#include "core/fileops.h"
#include "core/renamelist.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <condition_variable>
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

QString failureLine(const QString &oldPath, const QString &newPath)
{
    return oldPath + QLatin1String("-->") + newPath + QStringLiteral(" 原因:") + outcomeFailure();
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
    // Filled in by the operation.
    bool ok = false;
    QString why;
    FileId id;
    bool known = false;
};

void perform(BatchJob &job, FileOps &ops)
{
    switch (job.action) {
    case BatchJob::Nothing:
        return;
    case BatchJob::BadName:
        job.why = QStringLiteral("名称无效");
        return;
    case BatchJob::Rename:
        job.ok = ops.rename(job.oldPath, job.newPath, &job.why);
        if (job.ok)
            job.known = ops.probe(job.newPath, &job.id);
        return;
    case BatchJob::Copy:
        job.ok = ops.copy(job.oldPath, job.newPath, &job.why);
        return;
    }
}

// Does the file operations of one batch of rows after another on a thread of
// its own, in row order, while the caller's thread waits and keeps its
// window painted.
class OpsThread
{
public:
    explicit OpsThread(FileOps &ops) : m_ops(ops), m_thread([this] { loop(); }) {}
    ~OpsThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void start(std::vector<BatchJob> *jobs)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs = jobs;
        }
        m_wake.notify_all();
    }

    // Waits until the started batch is done, calling wait() every waitMs.
    void finish(int waitMs, const std::function<void()> &wait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_jobs) {
            if (!m_done.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !m_jobs; })
                && wait) {
                lock.unlock();
                wait();
                lock.lock();
            }
        }
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || m_jobs; });
            if (m_quit)
                return;
            std::vector<BatchJob> *jobs = m_jobs;
            lock.unlock();
            for (BatchJob &job : *jobs)
                perform(job, m_ops);
            lock.lock();
            m_jobs = nullptr;
            m_done.notify_all();
        }
    }

    FileOps &m_ops;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<BatchJob> *m_jobs = nullptr;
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
    const int rowCount = list.RowCount();  // read once

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    int announced = 0;  // rows up to here have been announced to the views
    const auto report = [&](int row) {
        // Results written quietly become visible once per tick, not per row.
        if (row > announced)
            list.cellsChanged(announced + 1, row, ColOldName, ColResult);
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
        job.newPath = list.NewPath(row, kind == BatchKind::Rename ? list.Cells(ColDir, row) : targetDir);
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
        if (job.ok) {
            outcome = &success;
            ++out.successCount;  // why may hold a reservation of the copy
        } else if (job.action != BatchJob::Nothing) {
            outcome = &failure;
            ++out.failureCount;
            out.failureText += failureLine(job.oldPath, job.newPath);
            out.failureText += QLatin1Char('\n');
        }
        list.setCellQuiet(ColResult, row, *outcome);
        list.setResultTipQuiet(row, job.why);
        if (kind == BatchKind::Rename && job.ok) {
            RenameRecord rec;
            rec.dir = list.Cells(ColDir, row);
            rec.oldName = list.Cells(ColOldName, row);
            rec.newName = job.newName;
            rec.ext = list.Cells(ColExt, row);
            rec.id = job.id;
            rec.known = job.known;
            out.renamed.push_back(std::move(rec));
            list.setCellQuiet(ColOldName, row, job.newName);
        }
    };

    if (!opsOffThread) {
        // A large file copies in pieces; the rows before it are done meanwhile.
        int row = 1;
        ops.setTick([&] { reportInTime(row - 1); });
        const auto noTick = qScopeGuard([&ops] { ops.setTick({}); });
        for (; row < rowCount; ++row) {
            BatchJob job = compose(row);
            perform(job, ops);
            apply(row, job);
            reportInTime(row);
        }
    } else {
        // The list stays on this thread; the operations go in batches to
        // another, so that a file system that stalls one call (a journal
        // flush, a slow disk, a large file) does not stall the window. The
        // next batch is composed while the last one runs.
        const int kBatch = 256;
        OpsThread worker(ops);
        std::vector<BatchJob> running, next;
        int runningFirst = 1;
        const auto composeFrom = [&](int first, std::vector<BatchJob> &jobs) {
            jobs.clear();
            for (int row = first; row < std::min(rowCount, first + kBatch); ++row)
                jobs.push_back(compose(row));
        };
        composeFrom(1, running);
        while (!running.empty()) {
            worker.start(&running);
            const int nextFirst = runningFirst + int(running.size());
            composeFrom(nextFirst, next);
            worker.finish(std::max(tickMs, 1), [&] { report(announced); });
            for (size_t i = 0; i < running.size(); ++i)
                apply(runningFirst + int(i), running[i]);
            reportInTime(nextFirst - 1);
            std::swap(running, next);
            runningFirst = nextFirst;
        }
    }
    report(rowCount - 1);
    return out;
}

/*
 * Runs long work on extra threads while the calling thread keeps calling an idle callback. runJobs
 * starts one thread per job; each thread catches what its job throws and, under one mutex, keeps
 * the first exception and counts down the jobs left, waking the caller at zero. The caller idles,
 * joins every thread and rethrows the kept exception. forEachPart and runWhileIdle both hand their
 * jobs to runJobs.
 */
#include "core/worker.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

unsigned workerCount()
{
    // hardware_concurrency gives 0 when the count is unknown, so one worker is assumed then.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

namespace {

// Runs the jobs on threads of their own; the caller idles until all are done.
void runJobs(const std::vector<std::function<void()>> &jobs, const std::function<void()> &idle)
{
    std::mutex m;
    std::condition_variable cv;
    std::size_t left = jobs.size();
    std::exception_ptr failed;
    std::vector<std::thread> threads;
    threads.reserve(jobs.size());
    for (const std::function<void()> &job : jobs) {
        // The job is copied into its thread; the rest is taken by reference, which holds because
        // every thread is joined before runJobs returns.
        threads.emplace_back([&, job] {
            std::exception_ptr e;
            try {
                job();
            } catch (...) {
                e = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(m);
            if (e && !failed)
                failed = e;
            if (--left == 0)
                cv.notify_one();
        });
    }
    // One pass at once: whatever the step changed on screen shows from its start.
    if (idle)
        idle();
    {
        std::unique_lock<std::mutex> lock(m);
        while (left > 0) {
            // A true result means the last job has finished; a timeout falls through to another
            // idle call.
            if (cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return left == 0; }))
                break;
            if (idle) {
                // The lock is released around idle() so that finishing threads are not held up
                // while it runs.
                lock.unlock();
                idle();
                lock.lock();
            }
        }
    }
    for (std::thread &t : threads)
        t.join();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace

void runWhileIdle(const std::function<void()> &work, const std::function<void()> &idle)
{
    if (!idle) {
        work();
        return;
    }
    runJobs({work}, idle);
}

void forEachPart(std::size_t n, const std::function<void(std::size_t, std::size_t)> &part,
                 const std::function<void()> &idle)
{
    // Below this a thread costs more than it saves.
    const std::size_t minPart = 2048;
    // Each part gets at least 2048 items and there is at most one part per core: n = 5000 on 8
    // cores gives 3 parts, [0,1666), [1666,3333) and [3333,5000). n = 0 gives 0 parts and runs
    // part(0, 0) once.
    std::size_t parts = std::min<std::size_t>(workerCount(), (n + minPart - 1) / minPart);
    if (parts <= 1) {
        runWhileIdle([&] { part(0, n); }, idle);
        return;
    }
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t b = n * i / parts;
        const std::size_t e = n * (i + 1) / parts;
        jobs.push_back([&part, b, e] { part(b, e); });
    }
    runJobs(jobs, idle);
}

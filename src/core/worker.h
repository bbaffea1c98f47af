// Long indivisible steps run on worker threads while the calling thread keeps
// its window painted through an idle callback.
#pragma once

#include <cstddef>
#include <functional>

// Runs work on another thread and returns when it is done, rethrowing what it
// threw. Meanwhile the calling thread calls idle() once at the start and then
// about every 20 ms; without
// an idle callback the work runs on the calling thread. work must not touch
// what idle() may change.
void runWhileIdle(const std::function<void()> &work, const std::function<void()> &idle);

// Calls part(begin, end) for consecutive parts of [0, n), one part per core,
// all at once, and returns when all are done; the calling thread idles as
// above. Small n runs as one part.
void forEachPart(std::size_t n, const std::function<void(std::size_t, std::size_t)> &part,
                 const std::function<void()> &idle);

// Worker threads to use: the machine's cores, at least one.
unsigned workerCount();

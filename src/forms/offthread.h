// One indivisible step of a command (a library writing a workbook, a large
// file write) done on a worker thread while the window keeps painting.
#pragma once

#include "core/worker.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <functional>

// Runs work on a worker thread (runWhileIdle) and returns when it is done,
// rethrowing what it threw. Meanwhile this thread handles its events except
// user input, so nothing re-enters the running command, and calls poll (to
// move a progress bar) about every 20 ms. work must not touch widgets or the
// list.
inline void runOffThread(const std::function<void()> &work, const std::function<void()> &poll = {})
{
    runWhileIdle(work, [&poll] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (poll)
            poll();
    });
}

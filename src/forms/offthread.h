// One indivisible step of a command (a library writing a workbook, a large
// file write) done on a worker thread while the window keeps painting.
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <functional>
#include <thread>

// Runs work on a worker thread and returns when it is done, rethrowing what it
// threw. Meanwhile this thread keeps handling events except user input, so
// nothing re-enters the running command; poll is called here about every
// 50 ms (to move a progress bar). work must not touch widgets or the list.
inline void runOffThread(const std::function<void()> &work, const std::function<void()> &poll = {})
{
    QEventLoop loop;
    std::exception_ptr failed;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failed = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    QTimer timer;
    timer.setInterval(50);
    if (poll)
        QObject::connect(&timer, &QTimer::timeout, poll);
    timer.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failed)
        std::rethrow_exception(failed);
}

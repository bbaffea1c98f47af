// A step run off the window's thread: the window's event loop keeps turning
// until it is done, and what it throws reaches the command.
#include "core/errors.h"
#include "forms/offthread.h"

#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

class TestOffThread : public QObject
{
    Q_OBJECT
private slots:
    void loopTurnsUntilDone();
    void failureReachesCaller();
};

void TestOffThread::loopTurnsUntilDone()
{
    // The work ends only once the window's thread has handled a timer five
    // times, which it can do only while the work runs (10 s at most).
    std::atomic<int> turns{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++turns; });
    timer.start(1);
    bool sawTurns = false;
    std::atomic<int> polls{0};
    runOffThread(
        [&] {
            for (int i = 0; i < 10000 && turns < 5; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawTurns = turns >= 5;
            // Long enough for the poll to come round.
            for (int i = 0; i < 10000 && polls == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&] { ++polls; });
    QVERIFY(sawTurns);
    QVERIFY(polls > 0);
}

void TestOffThread::failureReachesCaller()
{
    QString caught;
    try {
        runOffThread([] { throw CommandError(QStringLiteral("坏了")); });
    } catch (const CommandError &e) {
        caught = e.message();
    }
    QCOMPARE(caught, QStringLiteral("坏了"));
}

QTEST_MAIN(TestOffThread)
#include "tst_offthread.moc"

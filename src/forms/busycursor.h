// The hourglass cursor of a long command, restored on every way out of it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

// Keeps the window painted during a long run on the one thread.
class PaintTicker
{
public:
    PaintTicker() { m_sincePaint.start(); }

    // Call often during the work: about every 50 ms the window is repainted
    // (user input waits, so nothing re-enters the running command).
    void tick()
    {
        if (m_sincePaint.elapsed() < 50)
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sincePaint.restart();
    }

private:
    QElapsedTimer m_sincePaint;
};

class BusyCursor : public PaintTicker
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

/*
 * Handles SIGINT and SIGTERM in two phases. watchInterrupts installs the handler. Until
 * deferInterrupts is called, the handler ends the process at once with status 128 plus the signal
 * number. After that it only sets a flag, which interrupted reads. StoppableOps checks that flag
 * before each rename, copy and makeDir and refuses with interruptedText as the reason, while
 * removeDir and the probes still pass through.
 */
#include "cli/interrupt.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<bool> g_deferred{false};
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int sig)
{
    if (!g_deferred.load()) {
        // Nothing has been changed yet: the usual end of an interrupted program.
        _exit(128 + sig);
    }
    g_interrupted = 1;
}

} // namespace

void watchInterrupts()
{
    struct sigaction sa = {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls cut short by the handler resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void deferInterrupts()
{
    g_deferred.store(true);
}

bool interrupted()
{
    return g_interrupted != 0;
}

QString interruptedText()
{
    return QStringLiteral("已中断，未处理");
}

bool StoppableOps::stopped(QString *why) const
{
    if (!interrupted())
        return false;
    if (why)
        *why = interruptedText();
    return true;
}

bool StoppableOps::rename(const QString &from, const QString &to, QString *why)
{
    // The flag is checked before the inner call, so a signal that arrives mid-move lets that move
    // finish, and only the next call is refused.
    return !stopped(why) && m_inner.rename(from, to, why);
}

bool StoppableOps::copy(const QString &from, const QString &to, QString *why)
{
    return !stopped(why) && m_inner.copy(from, to, why);
}

bool StoppableOps::renameChecked(const QString &from, const QString &to,
                                 const std::function<QString(const FileId &)> &accept, QString *why,
                                 FileId *moved)
{
    return !stopped(why) && m_inner.renameChecked(from, to, accept, why, moved);
}

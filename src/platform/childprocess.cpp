#include "platform/childprocess.h"

#include "core/filenamebytes.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <climits>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

struct ChildSetup {
    const char *program;
    char *const *argv;
    char *const *envp;
    int fileFd;
    int socketFd;
    int reportFd;
    pid_t parent;
    const ChildLimits *limits;
};

// Runs in the program's memory until exec, on a stack of its own: only plain
// system calls, nothing that allocates, locks or touches shared state.
[[noreturn]] void becomeChild(const char *program, char *const argv[], char *const envp[], int fileFd,
                              int socketFd, int reportFd, pid_t parent, const ChildLimits &limits)
{
    // Out of the way of the numbers they are going to take.
    const int file = ::fcntl(fileFd, F_DUPFD, 16);
    const int sock = ::fcntl(socketFd, F_DUPFD, 16);
    const int report = ::fcntl(reportFd, F_DUPFD, 16);
    const int null = ::open("/dev/null", O_RDWR);
    int failed = file < 0 || sock < 0 || report < 0 || null < 0;
    failed |= ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0;
    failed |= ::dup2(file, kChildFileFd) < 0 || ::dup2(sock, kChildSocketFd) < 0;
    failed |= ::dup2(report, 5) < 0 || ::fcntl(5, F_SETFD, FD_CLOEXEC) < 0;
    if (failed) {
        const int err = errno;
        if (report >= 0)
            (void)!::write(report, &err, sizeof err);
        ::_exit(127);
    }
    // Everything else the program had open stays with the program.
    if (::syscall(SYS_close_range, 6u, ~0u, 0u) != 0) {
        for (int fd = 6; fd < 65536; ++fd)
            ::close(fd);
    }

    // Ends with the program, and never gains rights through what it runs.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);

    struct rlimit as{rlim_t(limits.addressSpace), rlim_t(limits.addressSpace)};
    struct rlimit data{rlim_t(limits.dataBytes), rlim_t(limits.dataBytes)};
    struct rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds + 1)};
    struct rlimit none{0, 0};
    if (limits.addressSpace)
        ::setrlimit(RLIMIT_AS, &as);
    if (limits.dataBytes)
        ::setrlimit(RLIMIT_DATA, &data);
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::setrlimit(RLIMIT_CORE, &none);   // a crash leaves no core file behind
    ::setrlimit(RLIMIT_FSIZE, &none);  // and the reader writes no files

    // Signals as a fresh program has them.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &dfl, nullptr);
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);

    ::execve(program, argv, envp);
    const int err = errno;
    (void)!::write(5, &err, sizeof err);
    ::_exit(127);
}

int childEntry(void *arg)
{
    const ChildSetup &c = *static_cast<const ChildSetup *>(arg);
    becomeChild(c.program, c.argv, c.envp, c.fileFd, c.socketFd, c.reportFd, c.parent, *c.limits);
}

// The child shares the program's memory until it execs (the program waits
// meanwhile): a fork would copy the page tables of a window holding a
// million rows and make the window fault on every page it writes next.
pid_t spawnChild(ChildSetup &setup)
{
    constexpr size_t kStack = 256 * 1024;
    void *stack = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;
    // No handler of the program's may run on the child's side before exec;
    // the child resets them all, then unblocks.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::clone(childEntry, static_cast<char *>(stack) + kStack,
                              CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
    const int err = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::munmap(stack, kStack);
    errno = err;
    return pid;
}

} // namespace

LimitedChild startLimitedChild(const QByteArray &program, const QByteArrayList &args, int fileFd,
                               const ChildLimits &limits)
{
    LimitedChild out;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return out;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int err = errno;
        closeQuietly(pair[0]);
        closeQuietly(pair[1]);
        errno = err;
        return out;
    }
    // Built before the fork: the child may not allocate.
    std::vector<QByteArray> storage{program};
    for (const QByteArray &a : args)
        storage.push_back(a);
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Tunables the user set are kept as given.
    static const QByteArray tunable("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    std::vector<char *> envp;
    bool tuned = false;
    for (char **e = environ; *e; ++e) {
        envp.push_back(*e);
        tuned |= std::strncmp(*e, "GLIBC_TUNABLES=", 15) == 0;
    }
    if (limits.hugePages && !tuned)
        envp.push_back(const_cast<char *>(tunable.constData()));
    envp.push_back(nullptr);
    ChildSetup setup{storage[0].constData(), argv.data(), envp.data(), fileFd, pair[1], report[1],
                     ::getpid(), &limits};
    const pid_t pid = spawnChild(setup);
    const int forkErr = errno;
    closeQuietly(pair[1]);
    closeQuietly(report[1]);
    if (pid < 0) {
        closeQuietly(pair[0]);
        closeQuietly(report[0]);
        errno = forkErr;
        return out;
    }
    // The report pipe closes unread when exec succeeded.
    int err = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    closeQuietly(report[0]);
    if (n == ssize_t(sizeof err)) {
        reapChild(pid, false);
        closeQuietly(pair[0]);
        errno = err;
        return out;
    }
    out.pid = pid;
    out.socket = pair[0];
    return out;
}

ChildEnd reapChild(pid_t pid, bool kill)
{
    ChildEnd end;
    if (pid <= 0)
        return end;
    if (kill)
        ::kill(pid, SIGKILL);
    int status = 0;
    struct rusage use{};
    pid_t r;
    do {
        r = ::wait4(pid, &status, 0, &use);
    } while (r < 0 && errno == EINTR);
    if (r != pid)
        return end;
    end.signalled = WIFSIGNALED(status);
    end.signal = end.signalled ? WTERMSIG(status) : 0;
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    end.cpuSeconds = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec)
                     + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    end.maxRssKiB = use.ru_maxrss;
    return end;
}

QString helperProgramPath(const char *name)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    QByteArrayList candidates;
    if (n > 0) {
        QByteArray dir(self, n);
        dir.truncate(dir.lastIndexOf('/') + 1);
        candidates << dir + name;  // the build tree keeps every program in one folder
        candidates << dir + NAMESMITH_HELPER_FROM_BIN "/" + name;
    }
    candidates << QByteArray(NAMESMITH_HELPER_DIR "/") + name;
    for (const QByteArray &c : candidates) {
        if (::access(c.constData(), X_OK) == 0)
            return decodeFileName(c);
    }
    return decodeFileName(candidates.last());
}

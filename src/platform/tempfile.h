// A file written beside its target and renamed over it only when complete, so a
// failed write leaves an existing file as it was.
#pragma once

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The temporary file beside the target, removed again unless it was renamed.
class TempFile
{
public:
    explicit TempFile(const QByteArray &target)
    {
        const qsizetype slash = target.lastIndexOf('/');
        const QByteArray dir = slash < 0 ? QByteArray(".") : target.left(slash + 1);
        m_path = dir + (dir.endsWith('/') ? "" : "/") + ".namesmith-XXXXXX";
        m_fd = mkostemp(m_path.data(), O_CLOEXEC);
        m_created = m_fd >= 0;
        if (!m_created)
            m_error = errno;
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_created && !m_kept)
            ::unlink(m_path.constData());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    bool ok() const { return m_created; }
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    const QByteArray &path() const { return m_path; }

    bool writeAll(const char *p, qsizetype n)
    {
        while (n > 0) {
            const ssize_t w = ::write(m_fd, p, size_t(n));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return fail(errno);
            }
            p += w;
            n -= w;
        }
        return true;
    }

    // Lets another writer fill the file by its name.
    bool closeForOthers()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 || fail(errno);
    }

    // Gives the file the permissions of a newly created one, puts it on disk
    // and renames it over the target.
    bool commit(const QByteArray &target)
    {
        if (m_fd < 0) {
            m_fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0)
                return fail(errno);
        }
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(m_fd, 0666 & ~mask) != 0 || ::fsync(m_fd) != 0)
            return fail(errno);
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return fail(errno);
        if (::rename(m_path.constData(), target.constData()) != 0)
            return fail(errno);
        m_kept = true;
        return true;
    }

    bool fail(int err)
    {
        m_error = err;
        return false;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_created = false;
    bool m_kept = false;
};

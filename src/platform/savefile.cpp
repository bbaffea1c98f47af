#include "platform/savefile.h"

#include "core/errortext.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The file a chain of symbolic links ends at (a link's own name when it
// cannot be read; a loop ends in ELOOP when the file is opened).
QByteArray followLinks(QByteArray path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), to.data(), size_t(to.size()));
        if (n <= 0 || n >= to.size())
            return path;
        to.truncate(n);
        if (!to.startsWith('/'))
            to.prepend(path.left(path.lastIndexOf('/') + 1));
        path = to;
    }
    return path;
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int createIn(const QByteArray &dir, QByteArray *path)
{
    *path = dir + ".namesmith-XXXXXX";
    return ::mkostemp(path->data(), O_CLOEXEC);
}

bool writeAllAt(int fd, const char *p, size_t n, off_t at)
{
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

} // namespace

SaveFile::SaveFile(const QByteArray &target)
    : m_final(followLinks(target))
{
}

SaveFile::~SaveFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_staging.isEmpty() && !m_kept)
        ::unlink(m_staging.constData());
}

bool SaveFile::fail(int err)
{
    m_error = err ? err : EIO;
    return false;
}

QByteArray SaveFile::stagingDir() const
{
    return m_staging.left(m_staging.lastIndexOf('/') + 1);
}

bool SaveFile::open()
{
    // Still a link after following: a loop (a self-link, a -> b -> a).
    struct stat link;
    if (::lstat(m_final.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        return fail(ELOOP);
    m_exists = ::stat(m_final.constData(), &m_old) == 0;
    if (m_exists && S_ISDIR(m_old.st_mode))
        return fail(EISDIR);
    // A FIFO or a device is not replaced by a file, nor written into.
    if (m_exists && !S_ISREG(m_old.st_mode))
        return fail(ErrNotRegularFile);
    const qsizetype slash = m_final.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray("./") : m_final.left(slash + 1);
    m_fd = createIn(dir, &m_staging);
    if (m_fd >= 0)
        return true;
    int err = errno;
    m_staging.clear();
    // /proc and the like answer "no such file" in a folder that is there.
    struct stat dst;
    if (err == ENOENT && ::stat(dir.constData(), &dst) == 0 && S_ISDIR(dst.st_mode))
        err = ErrPlaceTakesNoFiles;
    // A directory that takes no new file around a file that may be written:
    // the content is staged elsewhere and written into the file itself.
    if (!m_exists || (err != EACCES && err != EPERM && err != EROFS))
        return fail(err);
    const int probe = ::open(m_final.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0)
        return fail(err);
    ::close(probe);
    QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
    if (!tmpDir.endsWith('/'))
        tmpDir += '/';
    m_fd = createIn(tmpDir, &m_staging);
    if (m_fd < 0) {
        m_staging.clear();
        return fail(err);
    }
    m_inPlace = true;
    return true;
}

bool SaveFile::writeAll(const char *p, qsizetype n)
{
    while (n > 0) {
        const ssize_t w = ::write(m_fd, p, size_t(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return fail(w < 0 ? errno : EIO);
        p += w;
        n -= w;
    }
    return true;
}

bool SaveFile::closeStaging()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0 || fail(errno);
}

bool SaveFile::commit()
{
    if (m_staging.isEmpty())
        return fail(EBADF);
    if (m_inPlace) {
        if (!closeStaging())
            return false;
        return copyIntoTarget();
    }
    if (m_fd < 0) {
        m_fd = ::open(m_staging.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return fail(errno);
    }
    if (m_exists) {
        // The replacement keeps the owner and bits of the file it replaces.
        // Where the owner cannot be kept but the file can be written, the
        // file is rewritten in place instead.
        if ((m_old.st_uid != ::geteuid() || m_old.st_gid != ::getegid())
            && ::fchown(m_fd, m_old.st_uid, m_old.st_gid) != 0) {
            const int probe = ::open(m_final.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
            if (probe >= 0) {
                ::close(probe);
                return closeStaging() && copyIntoTarget();
            }
            // Renaming over it would hand another user's file to the saver.
            return fail(ErrOwnerNotKept);
        }
        if (::fchmod(m_fd, m_old.st_mode & 07777) != 0)
            return fail(errno);
    } else if (::fchmod(m_fd, newFileMode()) != 0) {
        return fail(errno);
    }
    if (::fsync(m_fd) != 0)
        return fail(errno);
    if (!closeStaging())
        return false;
    if (::rename(m_staging.constData(), m_final.constData()) != 0)
        return fail(errno);
    m_kept = true;
    return true;
}

bool SaveFile::copyIntoTarget()
{
    const int in = ::open(m_staging.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    struct stat st;
    if (::fstat(in, &st) != 0) {
        const int err = errno;
        ::close(in);
        return fail(err);
    }
    const int out = ::open(m_final.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return fail(err);
    }
    const auto done = [&](int err) {
        ::close(in);
        const int closed = ::close(out) == 0 ? 0 : errno;
        if (!err)
            err = closed;
        return err ? fail(err) : true;
    };
    // Space first: a full disk is found before the old content is touched.
    if (st.st_size > 0 && ::fallocate(out, 0, 0, st.st_size) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        return done(errno);
    std::vector<char> buf(size_t(1) << 20);
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done(errno);
        if (n == 0)
            break;
        if (!writeAllAt(out, buf.data(), size_t(n), at))
            return done(errno ? errno : EIO);
        at += n;
    }
    if (at != st.st_size)
        return done(EIO);
    if (::ftruncate(out, at) != 0 || ::fsync(out) != 0)
        return done(errno);
    return done(0);
}

#include "platform/posixfileops.h"

#include "platform/fsnames.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Encodes a path for the system; a NUL inside would silently cut it short.
bool toBytes(const QString &path, QByteArray *bytes)
{
    *bytes = encodeFileName(path);
    return !bytes->isEmpty() && !bytes->contains('\0');
}

bool fail(QString *why, int err)
{
    if (why)
        *why = PosixFileOps::reasonText(err);
    return false;
}

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes and reports what close said: for some file systems the last word
    // on whether the data was written.
    int closeChecked()
    {
        const int r = ::close(m_fd);
        m_fd = -1;
        return r == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

mode_t processUmask()
{
    // Read once: umask can only be read by setting it.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

QByteArray temporaryName(const QByteArray &dir)
{
    return dir + ".namesmith-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// A new file with an unused hidden name in dir (ending in "/" or empty),
// created with the given mode; returns the descriptor (or -1 and errno).
int createTemporary(const QByteArray &dir, mode_t mode, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = temporaryName(dir);
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    name->clear();
    return -1;
}

// Gives the unnamed file behind the /proc link self an unused hidden name in
// dir. Returns 0 or the error number; *name is set only on success.
int linkTemporary(const QByteArray &self, const QByteArray &dir, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = temporaryName(dir);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            *name = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// An unnamed file can be linked into a directory through /proc/self/fd.
bool procFdAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

} // namespace

QString PosixFileOps::reasonText(int err)
{
    switch (err) {
    case EEXIST:
    case ENOTEMPTY: return QStringLiteral("目标已存在");
    case ENOENT: return QStringLiteral("源文件不存在");
    case EACCES:
    case EPERM: return QStringLiteral("权限不足");
    case EROFS: return QStringLiteral("只读文件系统");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间不足");
    case EFBIG: return QStringLiteral("文件过大");
    case ENAMETOOLONG: return QStringLiteral("名称过长");
    case EINVAL:
    case EILSEQ: return QStringLiteral("名称无效");
    case EISDIR: return QStringLiteral("目标是目录");
    case ENOTDIR: return QStringLiteral("路径中有一段不是目录");
    case EXDEV: return QStringLiteral("不在同一文件系统");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("文件正在使用");
    case ELOOP: return QStringLiteral("符号链接层数过多");
    case EIO: return QStringLiteral("读写错误");
    case EMLINK: return QStringLiteral("链接数过多");
    default: return QStringLiteral("系统错误 %1").arg(err);
    }
}

bool PosixFileOps::rename(const QString &from, const QString &to, QString *why)
{
    QByteArray a, b;
    if (!toBytes(from, &a) || !toBytes(to, &b))
        return fail(why, EINVAL);
    const int err = renameNoReplace(a.constData(), b.constData());
    if (err == 0)
        return true;
    if (err != EINVAL && err != ENOSYS)
        return fail(why, err);
    // The file system does not know the flag. A new hard link cannot replace
    // anything either; the old name goes only once the new one exists.
    if (::linkat(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), 0) != 0)
        return fail(why, errno);
    if (::unlink(a.constData()) != 0) {
        const int uerr = errno;
        ::unlink(b.constData());  // back to the one name it had
        return fail(why, uerr);
    }
    return true;
}

bool PosixFileOps::probe(const QString &path, FileId *id)
{
    QByteArray b;
    struct stat st;
    if (!toBytes(path, &b) || ::fstatat(AT_FDCWD, b.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (id) {
        id->dev = quint64(st.st_dev);
        id->ino = quint64(st.st_ino);
        id->isDir = S_ISDIR(st.st_mode);
    }
    return true;
}

bool PosixFileOps::unnamedTemporaries() const
{
    return procFdAvailable();
}

int PosixFileOps::renameNoReplace(const char *from, const char *to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int PosixFileOps::copyContents(int in, int out, off_t size)
{
    // The length known at opening is copied; a file of length 0 is read to its
    // end, since some special files report 0 and still have content.
    off_t done = 0;
    const auto finished = [&](ssize_t n) { return n == 0 || (size > 0 && done >= size); };

    // copy_file_range lets the file system share or copy blocks in the kernel;
    // sendfile and then plain read/write take over where it is refused.
    for (;;) {
        const size_t chunk = size_t(std::max<off_t>(size - done, 1 << 20));
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && done == 0
            && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break;
        if (n < 0)
            return errno;
        // Some special file systems answer "nothing" instead of refusing.
        if (n == 0 && done == 0 && size > 0)
            break;
        done += n;
        if (finished(n))
            return 0;
    }
    for (;;) {
        const ssize_t n = ::sendfile(out, in, nullptr, 1 << 20);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && done == 0 && (errno == EINVAL || errno == ENOSYS))
            break;
        if (n < 0)
            return errno;
        done += n;
        if (finished(n))
            return 0;
    }
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        for (ssize_t w = 0; w < n;) {
            const ssize_t m = ::write(out, buf + w, size_t(n - w));
            if (m < 0 && errno == EINTR)
                continue;
            if (m < 0)
                return errno;
            w += m;
        }
        done += n;
        if (finished(n))
            return 0;
    }
}

bool PosixFileOps::copy(const QString &from, const QString &to, QString *why)
{
    QByteArray a, b;
    if (!toBytes(from, &a) || !toBytes(to, &b))
        return fail(why, EINVAL);

    // O_NONBLOCK: a fifo put where a file was must not hang the run.
    Fd in(::open(a.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return fail(why, errno);
    struct stat src;
    if (::fstat(in.get(), &src) != 0)
        return fail(why, errno);
    if (!S_ISREG(src.st_mode))
        return fail(why, QStringLiteral("源不是普通文件"));

    // The copy is written into a file of its own in the target directory,
    // unnamed where the file system allows (nothing to clean up if anything
    // fails, even a crash), else under a hidden temporary name. It takes the
    // target's name only once complete.
    const mode_t mode = src.st_mode & 0777;
    const QByteArray dir = b.left(b.lastIndexOf('/') + 1);
    QByteArray tmp;  // the temporary name, while there is one
    Fd out;
    if (unnamedTemporaries()) {
        out.reset(::open(dir.isEmpty() ? "." : dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (out.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno == ENOENT ? fail(why, QStringLiteral("目标目录不存在")) : fail(why, errno);
    }
    const bool unnamed = out.get() >= 0;
    if (!unnamed) {
        out.reset(createTemporary(dir, mode, &tmp));
        if (out.get() < 0)
            return errno == ENOENT ? fail(why, QStringLiteral("目标目录不存在")) : fail(why, errno);
    }
    const auto discard = [&](const QString &reason) {
        out.reset();
        if (!tmp.isEmpty())
            ::unlink(tmp.constData());
        return fail(why, reason);
    };
    const auto discardErr = [&](int err) { return discard(reasonText(err)); };

    if (const int err = copyContents(in.get(), out.get(), src.st_size))
        return discardErr(err);
    // The umask may have taken bits away at creation.
    if ((mode & processUmask()) != 0 && ::fchmod(out.get(), mode) != 0)
        return discardErr(errno);
    const struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
    if (::futimens(out.get(), times) != 0)
        return discardErr(errno);

    // Most targets do not exist yet: a link or rename that cannot replace
    // settles those without looking at the target first.
    int err = 0;
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(out.get());
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, b.constData(), AT_SYMLINK_FOLLOW) == 0) {
            if (const int cerr = out.closeChecked()) {
                ::unlink(b.constData());  // the name just made, with a doubtful file
                return fail(why, cerr);
            }
            return true;
        }
        err = errno;
        if (err == EEXIST) {
            // Give the copy a temporary name beside the target, to rename over it.
            err = linkTemporary(self, dir, &tmp);
        }
        if (err != 0)
            return discardErr(err);
        if (const int cerr = out.closeChecked())
            return discardErr(cerr);
        err = EEXIST;
    } else {
        if (const int cerr = out.closeChecked())
            return discardErr(cerr);
        err = ::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0
                  ? 0 : errno;
        if (err == 0)
            return true;
        if (err != EEXIST && err != EINVAL && err != ENOSYS)
            return discardErr(err);
    }
    // The target exists. If it is the source under another spelling (a linked
    // directory, "/./", a hard link), it is not replaced by a copy of itself.
    struct stat dst;
    if (::stat(b.constData(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
        return discard(QStringLiteral("源文件与目标是同一文件"));
    if (::rename(tmp.constData(), b.constData()) != 0)
        return discardErr(errno);
    return true;
}

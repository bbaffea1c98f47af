#include "platform/posixfileops.h"

#include "platform/fsnames.h"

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
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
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

int PosixFileOps::renameNoReplace(const char *from, const char *to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int PosixFileOps::copyContents(int in, int out, off_t size)
{
    // copy_file_range lets the file system share or copy blocks in the kernel;
    // sendfile and plain read/write take over where it is refused.
    bool kernelCopy = true;
    off_t done = 0;
    for (;;) {
        const size_t chunk = size_t(std::max<off_t>(size - done, 1 << 20));
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            && done == 0) {
            kernelCopy = false;
            break;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0 && done == 0 && size > 0) {
            // Some special file systems answer "nothing" instead of refusing.
            kernelCopy = false;
            break;
        }
        if (n == 0)
            return 0;
        done += n;
    }
    if (!kernelCopy) {
        for (;;) {
            const ssize_t n = ::sendfile(out, in, nullptr, 1 << 20);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EINVAL || errno == ENOSYS) && done == 0)
                break;
            if (n < 0)
                return errno;
            if (n == 0)
                return 0;
            done += n;
        }
    }
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        for (ssize_t w = 0; w < n;) {
            const ssize_t m = ::write(out, buf + w, size_t(n - w));
            if (m < 0 && errno == EINTR)
                continue;
            if (m < 0)
                return errno;
            w += m;
        }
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

    // The same file under another spelling (a linked directory, "/./", a hard
    // link): replacing it by a copy of itself would gain nothing.
    struct stat dst;
    if (::stat(b.constData(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
        return fail(why, QStringLiteral("源文件与目标是同一文件"));

    const qsizetype slash = b.lastIndexOf('/');
    QByteArray tmp = b.left(slash + 1) + QByteArrayLiteral(".namesmith-XXXXXX");
    Fd out(::mkostemp(tmp.data(), O_CLOEXEC));
    if (out.get() < 0)
        return errno == ENOENT ? fail(why, QStringLiteral("目标目录不存在")) : fail(why, errno);

    int err = copyContents(in.get(), out.get(), src.st_size);
    if (err == 0 && ::fchmod(out.get(), src.st_mode & 0777) != 0)
        err = errno;
    if (err == 0) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
        if (::futimens(out.get(), times) != 0)
            err = errno;
    }
    if (err == 0)
        err = out.closeChecked();
    if (err == 0 && ::rename(tmp.constData(), b.constData()) != 0)
        err = errno;
    if (err != 0) {
        out.reset();
        ::unlink(tmp.constData());
        return fail(why, err);
    }
    return true;
}

#include "platform/textfile.h"

#include "platform/fsnames.h"

#include <QStringEncoder>
#include <cerrno>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

QByteArray localeTextBytes(const QString &text)
{
    const char *codeset = nl_langinfo(CODESET);
    if (!codeset || std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return encodeFileName(text);
    QStringEncoder enc(QStringConverter::System);
    return enc.encode(text);
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    // Written by hand: QSaveFile commits a short write (a full disk, a size
    // limit) as if it had succeeded.
    const auto fail = [error](int err) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(err));
        return false;
    };
    const QByteArray target = encodeFileName(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    QByteArray tmpl = dir + ".namesmith-XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return fail(errno);
    const auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return fail(err);
    };
    struct stat st;
    const mode_t mask = umask(0);
    umask(mask);
    // A replaced file keeps its permission bits; a new one gets the usual ones.
    const mode_t mode = ::stat(target.constData(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask);
    if (fchmod(fd, mode) != 0)
        return abandon(errno);
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return fail(err);
    }
    if (::rename(tmpl.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return fail(err);
    }
    return true;
}

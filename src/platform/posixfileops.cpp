#include "platform/posixfileops.h"

#include "platform/fsnames.h"

#include "core/errortext.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string_view>
#include <unordered_map>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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

// A new file could not be made in dir: ENOENT there means a missing folder
// only when the folder is in fact missing (/proc answers so for any name).
bool failCreating(QString *why, int err, const QByteArray &dir)
{
    if (err != ENOENT)
        return fail(why, err);
    struct stat st;
    if (::stat(dir.isEmpty() ? "." : dir.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail(why, systemErrorText(ErrPlaceTakesNoFiles));
    return fail(why, QStringLiteral("目标目录不存在"));
}

// Why a source that is not a regular file is left alone.
QString sourceKindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("源是文件夹");
    if (S_ISLNK(mode))
        return QStringLiteral("源是符号链接");
    return QStringLiteral("源不是普通文件");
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

// An unnamed file can be linked into a directory through /proc/self/fd.
bool procFdAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

} // namespace

QString PosixFileOps::reasonText(int err)
{
    // A name that is not there, met by a rename or by opening what was listed,
    // is the file the row stands for.
    return err == ENOENT ? QStringLiteral("源文件不存在") : systemErrorText(err);
}

namespace {

constexpr unsigned kIdMask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME;

qint64 nanoseconds(const struct statx_timestamp &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void fillId(const struct statx &sx, FileId *id)
{
    id->dev = quint64(::makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id->ino = quint64(sx.stx_ino);
    id->isDir = S_ISDIR(sx.stx_mode);
    id->full = true;
    id->size = qint64(sx.stx_size);
    id->mtimeNs = nanoseconds(sx.stx_mtime);
    id->ctimeNs = (sx.stx_mask & STATX_CTIME) ? nanoseconds(sx.stx_ctime) : -1;
    id->birthNs = (sx.stx_mask & STATX_BTIME) ? nanoseconds(sx.stx_btime) : -1;
}

} // namespace

bool PosixFileOps::rename(const QString &from, const QString &to, QString *why)
{
    return renameChecked(from, to, {}, why);
}

bool PosixFileOps::renameChecked(const QString &from, const QString &to,
                                 const std::function<QString(const FileId &)> &accept, QString *why,
                                 FileId *moved)
{
    QByteArray a, b;
    if (!toBytes(from, &a) || !toBytes(to, &b))
        return fail(why, EINVAL);
    // The list names files; whatever was put at the name since (a folder, a
    // link to one, a device) is not what the user meant to rename. A link to
    // a file is listed like a file and renaming it moves only the link. The
    // one look gives the kind and the identity both.
    // Names looked up below the folder held open rather than from the root:
    // a run goes through the files of one folder after another, and the
    // walk down the path costs as much as the look at the file.
    int fromDir = AT_FDCWD, toDir = AT_FDCWD;
    const char *fromName = a.constData(), *toName = b.constData();
    const qsizetype cut = a.lastIndexOf('/') + 1;
    if (cut > 0) {
        const int d = m_dir.open(a, cut);
        if (d >= 0) {
            fromDir = d;
            fromName += cut;
            if (b.size() > cut && std::memcmp(a.constData(), b.constData(), size_t(cut)) == 0
                && b.indexOf('/', cut) < 0) {
                toDir = d;
                toName += cut;
            }
        }
    }
    struct statx sx;
    if (::statx(fromDir, fromName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kIdMask, &sx) != 0)
        return fail(why, errno);
    if (S_ISLNK(sx.stx_mode)) {
        struct stat target;
        if (::fstatat(fromDir, fromName, &target, 0) == 0 && !S_ISREG(target.st_mode))
            return fail(why, sourceKindText(sx.stx_mode));
    } else if (!S_ISREG(sx.stx_mode)) {
        return fail(why, sourceKindText(sx.stx_mode));
    }
    if (accept || moved) {
        FileId id;
        fillId(sx, &id);
        if (accept) {
            const QString refusal = accept(id);
            if (!refusal.isEmpty())
                return fail(why, refusal);
        }
        if (moved)
            *moved = id;
    }
    const int err = renameNoReplace(fromDir, fromName, toDir, toName);
    if (err == 0)
        return true;
    if (err != EINVAL && err != ENOSYS)
        return fail(why, err);
    // The file system does not know the flag. A new hard link cannot replace
    // anything either; the old name goes only once the new one exists.
    if (::linkat(fromDir, fromName, toDir, toName, 0) != 0)
        return fail(why, errno);
    if (::unlinkat(fromDir, fromName, 0) != 0) {
        const int uerr = errno;
        ::unlinkat(toDir, toName, 0);  // back to the one name it had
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

namespace {

bool statxId(int at, const char *name, FileId *id)
{
    struct statx sx;
    if (::statx(at, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kIdMask, &sx) != 0)
        return false;
    if (id)
        fillId(sx, id);
    return true;
}

} // namespace

bool PosixFileOps::makeDir(const QString &path, QString *why)
{
    QByteArray b;
    if (!toBytes(path, &b))
        return fail(why, EINVAL);
    return ::mkdir(b.constData(), 0777) == 0 || fail(why, systemErrorText(errno));
}

bool PosixFileOps::removeDir(const QString &path)
{
    QByteArray b;
    return toBytes(path, &b) && ::rmdir(b.constData()) == 0;
}

bool PosixFileOps::identify(const QString &path, FileId *id)
{
    QByteArray b;
    return toBytes(path, &b) && statxId(AT_FDCWD, b.constData(), id);
}

void PosixFileOps::identifySiblings(const std::vector<QString> &paths, std::vector<FileId> &ids,
                                    std::vector<char> &found)
{
    ids.assign(paths.size(), FileId());
    found.assign(paths.size(), 0);
    Fd dfd;
    QByteArray dir;
    for (size_t i = 0; i < paths.size(); ++i) {
        QByteArray b;
        if (!toBytes(paths[i], &b))
            continue;
        const qsizetype cut = b.lastIndexOf('/') + 1;
        if (cut == 0) {
            found[i] = statxId(AT_FDCWD, b.constData(), &ids[i]);
            continue;
        }
        if (dfd.get() < 0 || QByteArrayView(b.constData(), cut) != QByteArrayView(dir)) {
            dir = b.left(cut);
            dfd.reset(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        found[i] = dfd.get() >= 0 ? statxId(dfd.get(), b.constData() + cut, &ids[i])
                                  : statxId(AT_FDCWD, b.constData(), &ids[i]);
    }
}

void PosixFileOps::probeSiblings(const std::vector<QString> &paths, std::vector<FileId> &ids,
                                 std::vector<char> &found)
{
    ids.assign(paths.size(), FileId());
    found.assign(paths.size(), 0);
    if (paths.empty())
        return;
    std::vector<QByteArray> bytes(paths.size());
    std::vector<size_t> nameAt(paths.size());  // where the name starts in bytes[i]
    QByteArray dir;
    bool oneDir = true;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!toBytes(paths[i], &bytes[i])) {
            bytes[i].clear();
            continue;
        }
        nameAt[i] = size_t(bytes[i].lastIndexOf('/') + 1);
        const QByteArrayView d(bytes[i].constData(), qsizetype(nameAt[i]));
        if (dir.isNull())
            dir = d.isEmpty() ? QByteArray("") : d.toByteArray();
        else if (d != QByteArrayView(dir))
            oneDir = false;
    }
    const Fd dfd(oneDir && !dir.isNull()
                     ? ::open(dir.isEmpty() ? "." : dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                     : -1);
    const auto lookEach = [&] {
        for (size_t i = 0; i < paths.size(); ++i) {
            if (bytes[i].isEmpty())
                continue;
            struct stat st;
            const int at = dfd.get() >= 0 ? dfd.get() : AT_FDCWD;
            const char *name = dfd.get() >= 0 ? bytes[i].constData() + nameAt[i] : bytes[i].constData();
            found[i] = ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (found[i])
                ids[i] = FileId{quint64(st.st_dev), quint64(st.st_ino), S_ISDIR(st.st_mode)};
        }
    };
    struct stat dst;
    // Reading costs about as much per entry as a look costs per name: worth
    // it when the names are a good part of the directory (its size in bytes
    // is roughly 20 to 30 per entry on the usual file systems).
    if (dfd.get() < 0 || ::fstat(dfd.get(), &dst) != 0
        || double(paths.size()) * 256 < double(dst.st_size)) {
        lookEach();
        return;
    }
    std::unordered_map<std::string_view, size_t> wanted;
    wanted.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!bytes[i].isEmpty())
            wanted.emplace(std::string_view(bytes[i].constData() + nameAt[i], size_t(bytes[i].size()) - nameAt[i]), i);
    }
    DIR *d = ::fdopendir(::fcntl(dfd.get(), F_DUPFD_CLOEXEC, 0));
    if (!d) {
        lookEach();
        return;
    }
    size_t sample = paths.size();
    while (const dirent *e = ::readdir(d)) {
        const auto it = wanted.find(std::string_view(e->d_name));
        if (it == wanted.end())
            continue;
        ids[it->second].ino = quint64(e->d_ino);
        ids[it->second].isDir = e->d_type == DT_DIR;
        found[it->second] = 1;
        sample = std::min(sample, it->second);
    }
    ::closedir(d);
    if (sample == paths.size())
        return;  // none of them is there
    // The entry numbers stand for the files only where they agree with what
    // lstat says (not so on some layered and FUSE file systems); one look
    // shows it, and gives the device, which a renamed file shares with its
    // directory's other entries.
    struct stat st;
    if (::fstatat(dfd.get(), bytes[sample].constData() + nameAt[sample], &st, AT_SYMLINK_NOFOLLOW) != 0
        || quint64(st.st_ino) != ids[sample].ino) {
        std::fill(found.begin(), found.end(), 0);
        std::fill(ids.begin(), ids.end(), FileId());
        lookEach();
        return;
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        if (found[i])
            ids[i].dev = quint64(st.st_dev);
    }
}

bool PosixFileOps::unnamedTemporaries() const
{
    return procFdAvailable();
}

int PosixFileOps::renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    return ::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

PosixFileOps::HeldDir::~HeldDir()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int PosixFileOps::HeldDir::open(const QByteArray &path, qsizetype len)
{
    if (m_fd >= 0 && m_path.size() == len && std::memcmp(m_path.constData(), path.constData(), size_t(len)) == 0)
        return m_fd;
    if (m_fd >= 0)
        ::close(m_fd);
    m_path = path.left(len);
    m_fd = ::open(m_path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return m_fd;
}

int PosixFileOps::linkUnnamed(int fd, const char *to)
{
    // Straight from the descriptor where the kernel lets anyone do it (since
    // 6.10; before, only with CAP_DAC_READ_SEARCH, else ENOENT), otherwise by
    // its /proc name.
    if (!m_emptyPathRefused) {
        if (::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT)
            return errno;
        m_emptyPathRefused = true;
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int PosixFileOps::setModTime(int fd, const struct timespec &mtime)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

namespace {

// Reads to the end of in: for files that report a length of 0 and still have
// content (some special files).
int copyStream(int in, int out, const std::function<void()> &tick)
{
    std::vector<char> buf(size_t(1) << 20);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        for (ssize_t w = 0; w < n;) {
            const ssize_t m = ::write(out, buf.data() + w, size_t(n - w));
            if (m < 0 && errno == EINTR)
                continue;
            if (m < 0)
                return errno;
            w += m;
        }
        tick();
    }
}

} // namespace

int PosixFileOps::copyContents(int in, int out, off_t size, bool mayHaveHoles)
{
    const auto ticker = [this] { tick(); };
    if (size <= 0)
        return copyStream(in, out, ticker);

    // Only the data is copied; holes stay holes in the copy (a sparse disk
    // image of gigabytes may hold a few kilobytes). copy_file_range lets the
    // file system share or copy the blocks in the kernel; pread/pwrite take
    // over where it is refused. Between chunks the caller gets a tick.
    // A chunk takes a few milliseconds even on a slow disk.
    const off_t kChunk = off_t(2) << 20;
    bool kernel = true;
    bool kernelWorked = false;
    std::vector<char> buf;
    off_t pos = 0;
    off_t end = size;  // where the copy ends: earlier if the source shrank meanwhile
    off_t written = 0;  // the fresh copy's length so far
    while (pos < end) {
        off_t dataAt = pos;
        off_t dataEnd = end;
        if (mayHaveHoles) {
            dataAt = ::lseek(in, pos, SEEK_DATA);
            if (dataAt < 0) {
                if (errno == ENXIO)
                    break;  // only a hole is left
                if (errno != EINVAL && errno != EOPNOTSUPP)
                    return errno;
                dataAt = pos;  // no hole information: all of it is data
            } else {
                const off_t hole = ::lseek(in, dataAt, SEEK_HOLE);
                if (hole >= 0)
                    dataEnd = std::min(hole, end);
            }
        }
        if (dataAt >= end)
            break;
        for (off_t at = dataAt; at < dataEnd;) {
            const size_t want = size_t(std::min(dataEnd - at, kChunk));
            ssize_t n;
            if (kernel) {
                off_t inAt = at, outAt = at;
                n = ::copy_file_range(in, &inAt, out, &outAt, want, 0);
                if (n < 0 && errno == EINTR)
                    continue;
                // Refused, or (some special file systems) "nothing" instead of refusing.
                if ((n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
                    || (n == 0 && !kernelWorked)) {
                    kernel = false;
                    continue;
                }
                if (n > 0)
                    kernelWorked = true;
            } else {
                if (buf.empty())
                    buf.resize(size_t(1) << 20);
                n = ::pread(in, buf.data(), std::min(want, buf.size()), at);
                if (n < 0 && errno == EINTR)
                    continue;
                for (ssize_t w = 0; w < n;) {
                    const ssize_t m = ::pwrite(out, buf.data() + w, size_t(n - w), at + w);
                    if (m < 0 && errno == EINTR)
                        continue;
                    if (m < 0)
                        return errno;
                    w += m;
                }
            }
            if (n < 0)
                return errno;
            if (n == 0) {  // the source is shorter than it was
                end = at;
                break;
            }
            at += n;
            written = std::max(written, at);
            tick();
        }
        pos = std::max(pos, std::min(dataEnd, end));
    }
    // A hole at the end is made by the length alone.
    if (written == end)
        return 0;
    return ::ftruncate(out, end) == 0 ? 0 : errno;
}

bool PosixFileOps::copy(const QString &from, const QString &to, QString *why)
{
    QByteArray a, b;
    if (!toBytes(from, &a) || !toBytes(to, &b))
        return fail(why, EINVAL);

    // O_NONBLOCK: a fifo put where a file was must not hang the run. A link
    // to a file is listed like a file and copies what it points to; whatever
    // else stands there now (a folder, a device, a link to one) is refused.
    Fd in(::open(a.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        return fail(why, errno);
    struct stat src;
    if (::fstat(in.get(), &src) != 0)
        return fail(why, errno);
    if (!S_ISREG(src.st_mode)) {
        struct stat st;
        if (::lstat(a.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return fail(why, sourceKindText(st.st_mode));
        return fail(why, sourceKindText(src.st_mode));
    }

    const QByteArray dir = b.left(b.lastIndexOf('/') + 1);
    // The first try may find that the file system makes unnamed files but
    // refuses to link them in; the second goes by a hidden name.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 && ::lseek(in.get(), 0, SEEK_SET) < 0)
            return fail(why, errno);
        bool linkRefused = false;
        const bool done = copyOnce(in.get(), src, b, dir, why, &linkRefused);
        if (done || !linkRefused)
            return done;
        m_linkRefused = true;
    }
    return fail(why, EPERM);
}

bool PosixFileOps::copyOnce(int in, const struct stat &src, const QByteArray &b, const QByteArray &dir,
                            QString *why, bool *linkRefused)
{
    // The copy is written into a file of its own in the target directory,
    // unnamed where the file system allows (nothing to clean up if anything
    // fails, even a crash), else under a hidden temporary name. It takes the
    // target's name only once complete.
    const mode_t mode = src.st_mode & 0777;
    QByteArray tmp;  // the temporary name, while there is one
    Fd out;
    if (!m_linkRefused && unnamedTemporaries()) {
        out.reset(::open(dir.isEmpty() ? "." : dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (out.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return failCreating(why, errno, dir);
    }
    const bool unnamed = out.get() >= 0;
    if (!unnamed) {
        out.reset(createTemporary(dir, mode, &tmp));
        if (out.get() < 0)
            return failCreating(why, errno, dir);
    }
    const auto discard = [&](const QString &reason) {
        out.reset();
        if (!tmp.isEmpty())
            ::unlink(tmp.constData());
        return fail(why, reason);
    };
    const auto discardErr = [&](int err) { return discard(reasonText(err)); };

    if (const int err = copyContents(in, out.get(), src.st_size,
                                        off_t(src.st_blocks) * 512 < src.st_size))
        return discardErr(err);
    // The umask may have taken bits away at creation.
    if ((mode & processUmask()) != 0 && ::fchmod(out.get(), mode) != 0)
        return discardErr(errno);
    // Some file systems (FUSE, vfat mounts) refuse to set the time: the copy
    // is still good, and the result says what it lacks.
    QString note;
    if (const int err = setModTime(out.get(), src.st_mtim)) {
        if (err != EPERM && err != EACCES && err != EOPNOTSUPP && err != ENOSYS)
            return discardErr(err);
        note = QStringLiteral("未能保留修改时间（%1）").arg(reasonText(err));
    }
    const auto succeed = [&] {
        if (why && !note.isEmpty())
            *why = note;
        return true;
    };

    // Most targets do not exist yet: a link or rename that cannot replace
    // settles those without looking at the target first.
    int err = 0;
    if (unnamed) {
        err = linkUnnamed(out.get(), b.constData());
        if (err == 0) {
            if (const int cerr = out.closeChecked()) {
                ::unlink(b.constData());  // the name just made, with a doubtful file
                return fail(why, cerr);
            }
            return succeed();
        }
        if (err == EEXIST) {
            // Give the copy a temporary name beside the target, to rename over it.
            for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
                tmp = temporaryName(dir);
                err = linkUnnamed(out.get(), tmp.constData());
            }
            if (err != 0)
                tmp.clear();
        }
        if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS) {
            *linkRefused = true;
            return discardErr(err);
        }
        if (err != 0)
            return discardErr(err);
        if (const int cerr = out.closeChecked())
            return discardErr(cerr);
    } else {
        if (const int cerr = out.closeChecked())
            return discardErr(cerr);
        err = ::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0
                  ? 0 : errno;
        if (err == 0)
            return succeed();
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
    return succeed();
}

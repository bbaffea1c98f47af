/*
 * Keeps run journals as run-<number>.journal files in a private per-user state directory and hands
 * them out as PosixJournalFile objects. Each public call opens the directory again through
 * openDir. openDir refuses a link, another owner, and group or other access that it cannot
 * tighten. Files are then opened relative to that directory descriptor. create holds an exclusive
 * flock on a new file, reopen takes an exclusive one without waiting, and read takes a shared one
 * without waiting, so a journal still being written reports busy instead of being read.
 */
#include "platform/journalstore.h"

#include "core/errortext.h"
#include "core/filenamebytes.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs' files: run-<number>.journal, the number in decimal.
const char kPrefix[] = "run-";
const char kSuffix[] = ".journal";
// A journal file read whole is at most this large: the kept runs together
// are far below it.
const qint64 kReadMost = qint64(2) << 30;

QByteArray fileName(quint64 number)
{
    // Example: number 12 gives "run-12.journal".
    return kPrefix + QByteArray::number(number) + kSuffix;
}

bool numberOf(const char *name, quint64 *number)
{
    const QByteArrayView n(name);
    if (!n.startsWith(kPrefix) || !n.endsWith(kSuffix))
        return false;
    // sizeof counts the terminating NUL, hence the - 1 on each.
    const qsizetype head = qsizetype(sizeof kPrefix) - 1;
    const qsizetype tail = qsizetype(sizeof kSuffix) - 1;
    // A name with no digits, such as "run-.journal", is rejected here.
    if (n.size() <= head + tail)
        return false;
    const QByteArrayView digits = n.sliced(head, n.size() - head - tail);
    // At most 19 decimal digits always fit in a quint64, so the conversion below cannot overflow.
    if (digits.size() > 19 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    bool ok = false;
    *number = digits.toByteArray().toULongLong(&ok);
    return ok;
}

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

bool failErr(QString *why, int err)
{
    return fail(why, systemErrorText(err));
}

// A file of ours: a regular file of this user, no one else's to read.
bool ownFile(int fd, QString *why)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return failErr(why, errno);
    // The owner must be the effective user this process runs as.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return fail(why, QStringLiteral("记录文件不属于当前用户"));
    return true;
}

class PosixJournalFile : public JournalFile
{
public:
    // Owns both descriptors. dirFd may be -1 when no directory is kept, and name is used only by
    // discard.
    PosixJournalFile(int dirFd, int fd, QByteArray name) : m_dir(dirFd), m_fd(fd), m_name(std::move(name)) {}
    ~PosixJournalFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);  // the lock goes with it
        if (m_dir >= 0)
            ::close(m_dir);
    }
    bool append(const QByteArray &bytes, QString *why) override
    {
        const char *p = bytes.constData();
        qsizetype left = bytes.size();
        // write may take only part of the buffer, so the loop continues from where it stopped, and
        // an interrupted write is retried.
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failErr(why, errno);
            }
            p += n;
            left -= n;
        }
        return true;
    }
    bool sync(QString *why) override
    {
        // Retried for as long as the call is interrupted, so that any other failure is the one
        // reported.
        while (::fdatasync(m_fd) != 0) {
            if (errno != EINTR)
                return failErr(why, errno);
        }
        return true;
    }
    bool readAll(QByteArray *bytes, QString *why) override
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return failErr(why, errno);
        if (st.st_size > kReadMost)
            return fail(why, QStringLiteral("记录文件过大"));
        bytes->resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes->size()) {
            // pread counts offsets from the start of the file, whatever the descriptor's own
            // offset is.
            const ssize_t n = ::pread(m_fd, bytes->data() + got, size_t(bytes->size() - got), off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failErr(why, errno);
            // An early end of file, from a file cut short meanwhile, ends the read with the bytes
            // got so far.
            if (n == 0)
                break;
            got += n;
        }
        bytes->truncate(got);
        return true;
    }
    // The name is removed relative to the kept directory descriptor, and closing the file drops
    // its lock. The directory descriptor stays open until destruction.
    void discard() override
    {
        ::unlinkat(m_dir, m_name.constData(), 0);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_dir;
    int m_fd;
    QByteArray m_name;
};

} // namespace

PlatformJournalStore::PlatformJournalStore(const QString &dir) : m_dir(dir.isEmpty() ? defaultDir() : dir) {}

QString PlatformJournalStore::defaultDir()
{
    // XDG_STATE_HOME counts only as an absolute path; a relative one is ignored.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.startsWith(QLatin1Char('/')))
        return state + QStringLiteral("/namesmith");
    return QDir::homePath() + QStringLiteral("/.local/state/namesmith");
}

int PlatformJournalStore::openDir(bool make, QString *why)
{
    const QByteArray path = encodeFileName(m_dir);
    if (make) {
        // Missing parents are made private too (mode 0700), as XDG state
        // folders are meant to be.
        for (qsizetype at = path.indexOf('/', 1); at >= 0; at = path.indexOf('/', at + 1))
            ::mkdir(path.left(at).constData(), 0700);
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            failErr(why, errno);
            return -1;
        }
    }
    // O_NOFOLLOW refuses a final symbolic link: ELOOP and ENOTDIR below are how a link or a plain
    // file shows up.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP || err == ENOTDIR)
            fail(why, QStringLiteral("记录文件夹“%1”是一个链接或文件，不使用").arg(m_dir));
        else
            failErr(why, err);
        return -1;
    }
    struct stat st;
    // The owner is checked on the opened descriptor, so the check and the later use concern the
    // same directory.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        fail(why, QStringLiteral("记录文件夹“%1”不属于当前用户，不使用").arg(m_dir));
        return -1;
    }
    // Ours but open to others (made by hand, or by an older umask): closed.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        fail(why, QStringLiteral("记录文件夹“%1”对其他用户开放，不使用").arg(m_dir));
        return -1;
    }
    return fd;
}

std::vector<JournalStore::Entry> PlatformJournalStore::list(QString *why)
{
    std::vector<Entry> out;
    // list never creates the directory, so a missing one gives an empty list with why set.
    const int dfd = openDir(false, why);
    if (dfd < 0)
        return out;
    // On success fdopendir takes over dfd, and closedir below closes it.
    DIR *d = ::fdopendir(dfd);
    if (!d) {
        failErr(why, errno);
        ::close(dfd);
        return out;
    }
    while (const dirent *e = ::readdir(d)) {
        Entry entry;
        struct stat st;
        // Only names that parse as run numbers and name regular files (links not followed) are
        // listed.
        if (!numberOf(e->d_name, &entry.number)
            || ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        entry.size = qint64(st.st_size);
        out.push_back(entry);
    }
    ::closedir(d);
    // Newest first: the highest number comes first, and create takes its next number from it.
    std::sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) { return a.number > b.number; });
    return out;
}

std::unique_ptr<JournalFile> PlatformJournalStore::create(quint64 *number, QString *why)
{
    const int dfd = openDir(true, why);
    if (dfd < 0)
        return {};
    const std::vector<Entry> runs = list(why);
    // Example: with runs 3 and 7 present, the new file is tried as run-8 first.
    quint64 next = runs.empty() ? 1 : runs.front().number + 1;
    // O_EXCL makes the open fail on an existing name, so two programs never share a number; up to
    // 1000 successive numbers are tried.
    for (int attempt = 0; attempt < 1000; ++attempt, ++next) {
        const QByteArray name = fileName(next);
        const int fd = ::openat(dfd, name.constData(),
                                O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;  // another program began a run just now
            failErr(why, errno);
            break;
        }
        ::flock(fd, LOCK_EX);
        // The file's name is durable before the first file moves.
        ::fsync(dfd);
        *number = next;
        // The journal takes over dfd and fd; on the failure paths dfd is closed below instead.
        return std::make_unique<PosixJournalFile>(dfd, fd, name);
    }
    ::close(dfd);
    return {};
}

bool PlatformJournalStore::read(quint64 number, QByteArray *bytes, bool *busy, QString *why)
{
    *busy = false;
    bytes->clear();
    const int dfd = openDir(false, why);
    if (dfd < 0)
        return false;
    const int fd = ::openat(dfd, fileName(number).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // errno is kept before close can change it.
    const int err = errno;
    ::close(dfd);
    if (fd < 0)
        return failErr(why, err);
    // From here on fd is owned and closed on every return; a directory of -1 means no directory
    // descriptor is closed.
    PosixJournalFile file(-1, fd, {});
    if (!ownFile(fd, why))
        return false;
    // A shared lock taken without waiting: a run still holding its exclusive lock sets busy true.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        *busy = errno == EWOULDBLOCK;
        return failErr(why, errno);
    }
    return file.readAll(bytes, why);
}

std::unique_ptr<JournalFile> PlatformJournalStore::reopen(quint64 number, bool *busy, QString *why)
{
    *busy = false;
    const int dfd = openDir(false, why);
    if (dfd < 0)
        return {};
    const QByteArray name = fileName(number);
    const int fd = ::openat(dfd, name.constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        failErr(why, errno);
        ::close(dfd);
        return {};
    }
    // Made before the checks so that both descriptors close on any early return.
    auto file = std::make_unique<PosixJournalFile>(dfd, fd, name);
    if (!ownFile(fd, why))
        return {};
    // Exclusive and without waiting, so a reopened run has one holder at a time.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *busy = errno == EWOULDBLOCK;
        failErr(why, errno);
        return {};
    }
    return file;
}

void PlatformJournalStore::remove(quint64 number)
{
    // Failures are dropped here and nothing is reported to the caller.
    QString why;
    const int dfd = openDir(false, &why);
    if (dfd < 0)
        return;
    ::unlinkat(dfd, fileName(number).constData(), 0);
    ::close(dfd);
}

/*
 * Opens a finished zip file, finds its end record by scanning backward from the file's end, and
 * requires the central directory to end exactly where that record starts. It then walks every
 * directory header to find the named member, reads that member's local header, and passes the
 * member's bytes, stored or raw-deflated, to the sink in pieces of up to 1 MiB. The length and
 * CRC-32 are checked against the directory only after every piece has already gone through the
 * sink, so a caller must treat what it received as provisional until true comes back. Every
 * failure returns false through one lambda that fills *why when it is given.
 */
#include "workbooks/zipcheck.h"
#include "core/errortext.h"

#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

quint32 le16(const unsigned char *p)
{
    // The result is widened to 32 bits so that le32 can shift it left by 16 without losing bits.
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 le32(const unsigned char *p)
{
    // Little-endian: the bytes 50 4b 05 06 give 0x06054b50.
    return le16(p) | le16(p + 2) << 16;
}

// Reads at an absolute offset, looping over short reads and retrying on EINTR; a read that hits
// the file's end (r == 0) or fails returns false, so a truncated file reads as damaged rather than
// as short data.
bool readAt(int fd, void *buf, size_t n, off_t at)
{
    auto *p = static_cast<char *>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, at);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
        at += r;
    }
    return true;
}

// Closes the descriptor on every return out of readZipMember, including each early fail.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool readZipMember(const QByteArray &path, const QByteArray &name,
                   const std::function<void(const char *, size_t)> &sink, QString *why)
{
    // Always returns false, so each check can end with return fail(...); why may be null.
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const QString damaged = QStringLiteral("写出的文件不完整");
    Fd file{::open(path.constData(), O_RDONLY | O_CLOEXEC)};
    struct stat st;
    // Only open and fstat failures report the system's own text; every later failure reports the
    // single damaged text.
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0)
        return fail(systemErrorText(errno));

    // The end record lies in the last 22 bytes plus a comment of at most 64 KiB.
    const off_t tailLen = std::min<off_t>(st.st_size, 22 + 0xFFFF);
    std::vector<unsigned char> tail(static_cast<size_t>(tailLen));
    // A file shorter than 22 bytes cannot hold an end record.
    if (tailLen < 22 || !readAt(file.fd, tail.data(), tail.size(), st.st_size - tailLen))
        return fail(damaged);
    qsizetype end = -1;
    // Tries the last possible start first and accepts a signature only if its comment length
    // reaches exactly to the file's end. With a 10-byte comment the record starts 32 bytes before
    // the end, and 32 == 22 + 10. A signature inside the comment fails that test.
    for (qsizetype i = qsizetype(tail.size()) - 22; i >= 0; --i) {
        if (le32(&tail[size_t(i)]) == 0x06054b50
            && size_t(i) + 22 + le16(&tail[size_t(i) + 20]) == tail.size()) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return fail(damaged);
    const unsigned char *eocd = &tail[size_t(end)];
    const quint32 members = le16(eocd + 10);
    const quint32 dirSize = le32(eocd + 12);
    const quint32 dirAt = le32(eocd + 16);
    const off_t endAt = st.st_size - tailLen + end;
    // The directory must end exactly where the end record begins: dirAt 1000 and dirSize 200 need
    // endAt 1200. This also bounds the allocation below by the file's size.
    if (off_t(dirAt) + off_t(dirSize) != endAt)
        return fail(damaged);

    std::vector<unsigned char> dir(dirSize);
    if (dirSize > 0 && !readAt(file.fd, dir.data(), dir.size(), dirAt))
        return fail(damaged);
    bool found = false;
    quint32 method = 0, crc = 0, packed = 0, size = 0, localAt = 0;
    size_t p = 0;
    // Each header is 46 fixed bytes followed by a name, an extra field and a comment, whose
    // lengths sit at +28, +30 and +32.
    for (quint32 m = 0; m < members; ++m) {
        if (p + 46 > dir.size() || le32(&dir[p]) != 0x02014b50)
            return fail(damaged);
        const quint32 nameLen = le16(&dir[p + 28]);
        const size_t next = p + 46 + nameLen + le16(&dir[p + 30]) + le16(&dir[p + 32]);
        if (next > dir.size())
            return fail(damaged);
        // If the name appears more than once, the last matching header's values are the ones kept.
        if (QByteArray::fromRawData(reinterpret_cast<const char *>(&dir[p + 46]), qsizetype(nameLen)) == name) {
            found = true;
            method = le16(&dir[p + 10]);
            crc = le32(&dir[p + 16]);
            packed = le32(&dir[p + 20]);
            size = le32(&dir[p + 24]);
            localAt = le32(&dir[p + 42]);
        }
        p = next;
    }
    // The headers must use up the whole directory exactly; only method 0 (stored) and 8 (deflate)
    // are read.
    if (p != dir.size() || !found || (method != 0 && method != 8))
        return fail(damaged);

    unsigned char local[30];
    if (!readAt(file.fd, local, sizeof local, localAt) || le32(local) != 0x04034b50)
        return fail(damaged);
    // The data start uses the local header's own name and extra lengths, which may differ from the
    // directory's.
    off_t at = off_t(localAt) + 30 + le16(local + 26) + le16(local + 28);
    // The packed bytes must end at or before the directory's start.
    if (at + off_t(packed) > off_t(dirAt))
        return fail(damaged);

    std::vector<unsigned char> in(size_t(1) << 20), out(size_t(1) << 20);
    // zlib's initial CRC value.
    uLong sum = crc32(0, nullptr, 0);
    quint64 total = 0;
    quint64 left = packed;
    if (method == 0) {
        while (left > 0) {
            const size_t n = size_t(std::min<quint64>(left, in.size()));
            if (!readAt(file.fd, in.data(), n, at))
                return fail(damaged);
            sum = crc32(sum, in.data(), uInt(n));
            sink(reinterpret_cast<const char *>(in.data()), n);
            total += n;
            at += off_t(n);
            left -= n;
        }
    } else {
        z_stream z = {};
        // Negative window bits select raw deflate without a zlib header, which is how zip stores
        // it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return fail(damaged);
        // The checksum and the reader of the text take one piece on another
        // thread while the next piece is inflated: the check is nearly all
        // inflate then, about a tenth of a large export.
        std::vector<unsigned char> other(out.size());
        std::future<void> taking;
        // Waits for the previous piece's job before starting the next, so sum, total and sink are
        // touched by one job at a time and in order; got == 0 only waits.
        const auto take = [&](const unsigned char *piece, size_t got) {
            if (taking.valid())
                taking.get();
            if (got == 0)
                return;
            taking = std::async(std::launch::async, [&sum, &sink, &total, piece, got] {
                sum = crc32(sum, piece, uInt(got));
                sink(reinterpret_cast<const char *>(piece), got);
                total += got;
            });
        };
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            // Input is refilled only when zlib has consumed all of it; a failed read ends the
            // loop, and the whole check below then fails.
            if (z.avail_in == 0) {
                if (left == 0)
                    break;
                const size_t n = size_t(std::min<quint64>(left, in.size()));
                if (!readAt(file.fd, in.data(), n, at))
                    break;
                at += off_t(n);
                left -= n;
                z.next_in = in.data();
                z.avail_in = uInt(n);
            }
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            // Any other result ends the loop and leaves whole false.
            if (rc != Z_OK && rc != Z_STREAM_END)
                break;
            take(out.data(), out.size() - z.avail_out);
            // The buffers alternate. Inflate writes into one while the job reads the other, and
            // take has already waited on the job that last read the buffer written next.
            std::swap(out, other);  // the piece being taken is left alone
        }
        // Must come before any return, because the job holds references to sum, total and sink.
        take(nullptr, 0);  // waits for the last piece
        // The stream must end, every packed byte must be read, and none may be left unconsumed:
        // trailing bytes after the stream's end count as damage.
        const bool whole = rc == Z_STREAM_END && left == 0 && z.avail_in == 0;
        inflateEnd(&z);
        if (!whole)
            return fail(damaged);
    }
    // size and crc come from the directory header.
    if (total != size || sum != crc)
        return fail(damaged);
    return true;
}

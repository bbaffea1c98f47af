/*
 * Reads a zip archive directly with pread. The constructor finds the end record in the file's
 * tail, follows it or its Zip64 form to the central directory, and lists each entry's name,
 * method, sizes, CRC and local header offset. stream finds an entry's data after its local header,
 * then passes stored data through or inflates deflated data in chunks to a sink, enforcing the
 * size limit and the CRC; read collects the stream into one array. The descriptor is closed on any
 * constructor failure and in the destructor, and every read names its own offset.
 */
#include "workbooks/ziparchive.h"
#include "core/errortext.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

quint16 u16(const char *p)
{
    // Little-endian bytes; each is cast through quint8 so a negative char does not spread its
    // sign.
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

quint32 u32(const char *p)
{
    return quint32(u16(p)) | (quint32(u16(p + 2)) << 16);
}

quint64 u64(const char *p)
{
    return quint64(u32(p)) | (quint64(u32(p + 4)) << 32);
}

ZipArchive::Error damagedArchive()
{
    return {QStringLiteral("文件已损坏或内容不完整（压缩内容无法解开）")};
}

// More entries than any workbook holds; a directory claiming more is refused
// before it costs memory.
constexpr size_t kMaxEntries = 200000;

} // namespace

ZipArchive::ZipArchive(const QByteArray &path)
{
    // O_CLOEXEC keeps the descriptor out of child processes.
    m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw Error{QStringLiteral("无法读取文件（%1）").arg(systemErrorText(errno))};
    struct stat st {};
    // Only a regular file is accepted, since its size from fstat locates the end record.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        throw Error{QStringLiteral("无法读取文件")};
    }
    m_fileSize = quint64(st.st_size);
    try {
        // The end record sits in the last 64 KiB + 22 bytes (its comment may be that long).
        const quint64 tailSize = std::min<quint64>(m_fileSize, 65535 + 22);
        QByteArray tail(qsizetype(tailSize), '\0');
        if (!readAt(m_fileSize - tailSize, tail.data(), tail.size()))
            throw damagedArchive();
        qsizetype end = -1;
        // Scans backward from the last offset where a 22-byte record fits.
        for (qsizetype i = tail.size() - 22; i >= 0; --i) {
            if (u32(tail.constData() + i) == 0x06054b50) {
                end = i;
                break;
            }
        }
        if (end < 0)
            throw damagedArchive();
        const char *e = tail.constData() + end;
        // Directory size and offset; 0xFFFFFFFF in either means the true value is in the Zip64
        // record.
        quint64 dirSize = u32(e + 12);
        quint64 dirOffset = u32(e + 16);
        if (dirOffset == 0xFFFFFFFF || dirSize == 0xFFFFFFFF) {
            // Zip64: the locator stands right before the end record.
            const quint64 endAt = m_fileSize - tailSize + quint64(end);
            char loc[20];
            char rec[56];
            // The locator's bytes 8–15 give the Zip64 end record's position, and that record's
            // bytes 40 and 48 give the directory's size and offset.
            if (endAt < 20 || !readAt(endAt - 20, loc, 20) || u32(loc) != 0x07064b50
                || !readAt(u64(loc + 8), rec, 56) || u32(rec) != 0x06064b50)
                throw damagedArchive();
            dirSize = u64(rec + 40);
            dirOffset = u64(rec + 48);
        }
        // Written as a subtraction so offset plus size cannot overflow.
        if (dirOffset > m_fileSize || dirSize > m_fileSize - dirOffset)
            throw damagedArchive();
        QByteArray dir(qsizetype(dirSize), '\0');
        if (!readAt(dirOffset, dir.data(), dir.size()))
            throw damagedArchive();
        const char *p = dir.constData();
        const char *const stop = p + dir.size();
        // Reading stops at the first record without the directory signature.
        while (stop - p >= 46 && u32(p) == 0x02014b50) {
            const quint16 nameLen = u16(p + 28);
            const quint16 extraLen = u16(p + 30);
            const quint16 commentLen = u16(p + 32);
            // The name, extra and comment fields must all fit in the directory before they are
            // read.
            if (stop - p < 46 + nameLen + extraLen + commentLen)
                throw damagedArchive();
            Entry entry;
            entry.method = u16(p + 10);
            entry.crc = u32(p + 16);
            entry.compressed = u32(p + 20);
            entry.size = u32(p + 24);
            entry.localHeader = u32(p + 42);
            entry.name = QByteArray(p + 46, nameLen);
            // Zip64 sizes and offset, in the order of the fields that overflowed.
            const char *x = p + 46 + nameLen;
            const char *const xEnd = x + extraLen;
            // A Zip64 extra block holds only the fields whose 32-bit value was 0xFFFFFFFF, in the
            // order size, compressed size, offset. Each is taken only if its own field overflowed,
            // and a block that runs past the extra field ends the scan.
            while (xEnd - x >= 4) {
                const quint16 id = u16(x);
                const quint16 len = u16(x + 2);
                if (xEnd - x - 4 < len)
                    break;
                if (id == 0x0001) {
                    const char *f = x + 4;
                    const char *const fEnd = f + len;
                    if (entry.size == 0xFFFFFFFF && fEnd - f >= 8) {
                        entry.size = u64(f);
                        f += 8;
                    }
                    if (entry.compressed == 0xFFFFFFFF && fEnd - f >= 8) {
                        entry.compressed = u64(f);
                        f += 8;
                    }
                    if (entry.localHeader == 0xFFFFFFFF && fEnd - f >= 8)
                        entry.localHeader = u64(f);
                }
                x += 4 + len;
            }
            if (m_entries.size() >= kMaxEntries)
                throw Error{QStringLiteral("压缩包中的文件过多")};
            m_entries.push_back(std::move(entry));
            p += 46 + nameLen + extraLen + commentLen;
        }
        if (m_entries.empty())
            throw damagedArchive();
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

ZipArchive::~ZipArchive()
{
    ::close(m_fd);
}

bool ZipArchive::readAt(quint64 at, char *buf, qint64 n) const
{
    // pread may return fewer bytes than asked, so it loops; EINTR is retried, and zero bytes means
    // the file ended early.
    while (n > 0) {
        const ssize_t got = ::pread(m_fd, buf, size_t(n), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buf += got;
        n -= got;
        at += quint64(got);
    }
    return true;
}

int ZipArchive::find(const QByteArray &name) const
{
    // A linear search; with duplicate names the first entry wins.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].name == name)
            return int(i);
    }
    return -1;
}

QByteArray ZipArchive::read(const QByteArray &name, qint64 limit) const
{
    QByteArray out;
    stream(name, limit, [&out](const char *data, qsizetype n) {
        out.append(data, n);
        return true;
    });
    return out;
}

void ZipArchive::stream(const QByteArray &name, qint64 limit,
                        const std::function<bool(const char *, qsizetype)> &sink) const
{
    const int index = find(name);
    if (index < 0)
        throw Error{QStringLiteral("缺少“%1”").arg(QString::fromUtf8(name))};
    const Entry &entry = m_entries[size_t(index)];
    // Built once for its three uses; limit >> 20 is the limit in MiB.
    const Error tooLarge{QStringLiteral("“%1”解压后超过 %2 MB，不予读取")
                             .arg(QString::fromUtf8(name))
                             .arg(limit >> 20)};
    char local[30];
    // The local header's name and extra lengths may differ from the directory's, so the data
    // offset comes from the local header itself.
    if (entry.localHeader > m_fileSize || !readAt(entry.localHeader, local, 30) || u32(local) != 0x04034b50)
        throw damagedArchive();
    const quint64 dataAt = entry.localHeader + 30 + u16(local + 26) + u16(local + 28);
    // The compressed data must lie wholly inside the file, checked without overflow.
    if (dataAt > m_fileSize || entry.compressed > m_fileSize - dataAt)
        throw damagedArchive();
    if (entry.method != 0 && entry.method != 8)
        throw Error{QStringLiteral("“%1”使用了无法识别的压缩方式").arg(QString::fromUtf8(name))};
    if (entry.size > quint64(limit))
        throw tooLarge;  // as it says; one that lies is stopped while it inflates

    // A damaged entry may still inflate, and XML may still parse, to the wrong text.
    uLong crc = crc32(0, nullptr, 0);
    const auto checkCrc = [&] {
        if (quint32(crc) != entry.crc)
            throw Error{QStringLiteral("文件已损坏或内容不完整（“%1”与其校验值不符）").arg(QString::fromUtf8(name))};
    };
    constexpr qint64 kChunk = 1 << 16;
    QByteArray in(kChunk, '\0');
    quint64 left = entry.compressed;
    quint64 at = dataAt;
    qint64 total = 0;
    if (entry.method == 0) {
        // Stored data is its own output, so its length is checked against the limit too.
        if (entry.compressed > quint64(limit))
            throw tooLarge;
        while (left > 0) {
            const qint64 n = qint64(std::min<quint64>(left, kChunk));
            if (!readAt(at, in.data(), n))
                throw damagedArchive();
            at += quint64(n);
            left -= quint64(n);
            crc = crc32(crc, reinterpret_cast<const Bytef *>(in.constData()), uInt(n));
            // A sink that stops early skips the CRC, since not all data was seen.
            if (!sink(in.constData(), n))
                return;
        }
        checkCrc();
        return;
    }

    z_stream z{};
    // Negative window bits select raw deflate with no zlib header, as zip stores it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw Error{QStringLiteral("内存不足")};
    // Frees the inflate state on every exit, including throws.
    struct End {
        z_stream &z;
        ~End() { inflateEnd(&z); }
    } end{z};
    // Each inflate call may produce up to four input chunks of output, 256 KiB.
    QByteArray out(4 * kChunk, '\0');
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0) {
            // Inflate still wants input but the entry's compressed bytes are used up, so the
            // stream is truncated.
            if (left == 0)
                throw damagedArchive();  // the deflate stream ends before its end marker
            const qint64 n = qint64(std::min<quint64>(left, kChunk));
            if (!readAt(at, in.data(), n))
                throw damagedArchive();
            at += quint64(n);
            left -= quint64(n);
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = uInt(n);
        }
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw damagedArchive();
        const qint64 produced = out.size() - qint64(z.avail_out);
        // Z_BUF_ERROR is tolerated as a call that made no progress, but no output with input still
        // waiting means the stream is stuck.
        if (rc == Z_BUF_ERROR && produced == 0 && z.avail_in != 0)
            throw damagedArchive();
        total += produced;
        // The real inflated total is checked, which catches an entry whose declared size was too
        // small.
        if (total > limit)
            throw tooLarge;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(out.constData()), uInt(produced));
        if (produced > 0 && !sink(out.constData(), produced))
            return;
    }
    // The CRC is checked only once the deflate stream has ended.
    checkCrc();
}

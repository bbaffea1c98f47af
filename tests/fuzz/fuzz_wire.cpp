// libFuzzer target: the table-reading helper as it runs, answering over its
// socket. The input's first byte is the header row asked for, the rest the
// file; this side asks for every sheet and up to 64 columns, and checks that
// each answer is well formed, as the program would.
#include "workbooks/childprocess.h"
#include "workbooks/tablechild.h"
#include "workbooks/tablewire.h"

#include <QString>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

bool readAll(int fd, void *to, size_t n)
{
    char *p = static_cast<char *>(to);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

bool u32(int fd, quint32 &v)
{
    if (!readAll(fd, &v, 4))
        return false;
    v = qFromLittleEndian(v);
    return true;
}

bool text(int fd, QString &out)
{
    quint16 n;
    if (!readAll(fd, &n, 2))
        return false;
    n = qFromLittleEndian(n);
    if (n > tablewire::kMaxText)
        std::abort();  // the helper never sends more
    std::vector<char16_t> units(n);
    if (n > 0 && !readAll(fd, units.data(), 2 * size_t(n)))
        return false;
    out = QString::fromUtf16(units.data(), n);
    return true;
}

// Drives the helper like the program does; false when the socket ended.
bool drive(int fd, quint32 headerRow)
{
    char tag = 0;
    if (!readAll(fd, &tag, 1))
        return false;
    QString s;
    if (tag == tablewire::kError || tag == tablewire::kHint)
        return text(fd, s);
    if (tag != tablewire::kBook)
        std::abort();
    quint8 format;
    quint32 count;
    if (!readAll(fd, &format, 1) || !u32(fd, count))
        return false;
    QStringList sheets;
    for (quint32 i = 0; i < count; ++i) {
        if (!text(fd, s))
            return false;
        sheets << s;
    }
    for (const QString &sheet : sheets) {
        QByteArray request(1, tablewire::kOpenSheet);
        tablewire::putText(request, sheet);
        tablewire::putU32(request, headerRow);
        if (::write(fd, request.constData(), size_t(request.size())) != request.size())
            return false;
        if (!readAll(fd, &tag, 1))
            return false;
        if (tag == tablewire::kError) {
            if (!text(fd, s))
                return false;
            continue;
        }
        if (tag != tablewire::kTable)
            std::abort();
        quint32 records, fields;
        if (!u32(fd, records) || !u32(fd, fields))
            return false;
        for (quint32 i = 0; i < fields; ++i) {
            if (!text(fd, s))
                return false;
        }
        for (quint32 f = 0; f < std::min<quint32>(fields, 64); ++f) {
            QByteArray column(1, tablewire::kReadColumn);
            tablewire::putU32(column, f);
            if (::write(fd, column.constData(), size_t(column.size())) != column.size())
                return false;
            if (!readAll(fd, &tag, 1))
                return false;
            if (tag == tablewire::kError) {
                if (!text(fd, s))
                    return false;
                continue;
            }
            quint32 n;
            if (tag != tablewire::kColumn || !u32(fd, n) || n != records)
                std::abort();
            for (quint32 r = 0; r < n;) {
                quint32 k;
                if (!u32(fd, k))
                    return false;
                if (k == 0 || k > n - r)
                    std::abort();  // a chunk holds at least one cell and no more than are left
                std::vector<quint16> lengths(k);
                if (!readAll(fd, lengths.data(), 2 * size_t(k)))
                    return false;
                size_t units = 0;
                for (quint16 len : lengths) {
                    len = qFromLittleEndian(len);
                    if (len > tablewire::kMaxText)
                        std::abort();
                    units += len;
                }
                std::vector<char16_t> text(units);
                if (units > 0 && !readAll(fd, text.data(), 2 * units))
                    return false;
                r += k;
            }
            quint32 uncomputed;
            if (!u32(fd, uncomputed) || uncomputed > records)
                std::abort();
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t marker = sizeof kTestMarker - 1;
    if (size - 1 >= marker && std::memcmp(data + 1, kTestMarker, marker) == 0)
        return 0;  // the tests' misbehaving helper: spins and hogs on purpose
    static const int file = memfd_create("fuzz-wire", 0);
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, data + 1, size - 1, 0) != ssize_t(size - 1))
        return 0;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    // The helper's descriptors as it finds them when started.
    if (::dup2(file, kChildFileFd) < 0 || ::dup2(pair[1], kChildSocketFd) < 0)
        std::abort();
    ::close(pair[1]);
    std::thread helper([] {
        serveWorkbook("表.csv");
        ::close(kChildSocketFd);
    });
    drive(pair[0], quint32(data[0]) % 8 + 1);
    ::shutdown(pair[0], SHUT_WR);  // the program closes the workbook
    char sink[4096];
    while (::read(pair[0], sink, sizeof sink) > 0) {
    }
    helper.join();
    ::close(pair[0]);
    return 0;
}

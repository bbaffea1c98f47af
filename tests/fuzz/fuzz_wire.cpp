// libFuzzer target: the table-reading helper as it runs, answering over its
// socket. The input's first byte picks how this side talks to it:
//  - top bit clear: the low three bits are the header row asked for and the
//    rest of the input is the file; this side asks for every sheet and its
//    first columns as the program would;
//  - top bit set: a 16-bit little-endian count follows, then that many bytes
//    sent to the helper as its requests, whatever they hold, then the file.
// Either way every answer must be well formed.
#include "workbooks/childwire.h"
#include "workbooks/tablechild.h"
#include "workbooks/tablewire.h"

#include <QString>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Sheets and columns asked for: the program opens one sheet at a time and
// asks for two of its columns.
constexpr qsizetype kSheetsRead = 32;
constexpr quint32 kColumns = 8;

// This side's reads, buffered: a column of a million empty cells would
// otherwise cost two system calls a cell.
struct {
    char bytes[1 << 16];
    size_t at = 0;
    size_t end = 0;
} received;

bool readAll(int fd, void *to, size_t n)
{
    char *p = static_cast<char *>(to);
    while (n > 0) {
        if (received.at == received.end) {
            const ssize_t got = ::read(fd, received.bytes, sizeof received.bytes);
            if (got <= 0)
                return false;
            received.at = 0;
            received.end = size_t(got);
        }
        const size_t take = std::min(n, received.end - received.at);
        std::memcpy(p, received.bytes + received.at, take);
        received.at += take;
        p += take;
        n -= take;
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

// The n cells of a column answer, chunk by chunk; false when the socket ended.
bool columnCells(int fd, quint32 n)
{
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
                std::abort();  // the helper never sends more
            units += len;
        }
        std::vector<char16_t> text(units);
        if (units > 0 && !readAll(fd, text.data(), 2 * units))
            return false;
        r += k;
    }
    return true;
}

// Sends one request and reads the tag of its answer, and the whole answer
// when it is an error; false when the socket ended.
bool ask(int fd, const QByteArray &request, char &tag)
{
    if (::write(fd, request.constData(), size_t(request.size())) != request.size())
        return false;
    if (!readAll(fd, &tag, 1))
        return false;
    QString message;
    return tag != tablewire::kError || text(fd, message);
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
    for (const QString &sheet : sheets.mid(0, kSheetsRead)) {
        QByteArray request(1, tablewire::kOpenSheet);
        tablewire::putText(request, sheet);
        tablewire::putU32(request, headerRow);
        if (!ask(fd, request, tag))
            return false;
        if (tag == tablewire::kError)
            continue;
        if (tag != tablewire::kTable)
            std::abort();
        quint32 records, fields;
        if (!u32(fd, records) || !u32(fd, fields))
            return false;
        for (quint32 i = 0; i < fields; ++i) {
            if (!text(fd, s))
                return false;
        }
        for (quint32 f = 0; f < std::min<quint32>(fields, kColumns); ++f) {
            QByteArray column(1, tablewire::kReadColumn);
            tablewire::putU32(column, f);
            if (!ask(fd, column, tag))
                return false;
            if (tag == tablewire::kError)
                continue;
            quint32 n;
            if (tag != tablewire::kColumn || !u32(fd, n) || n != records)
                std::abort();
            if (!columnCells(fd, n))
                return false;
            quint32 uncomputed;
            if (!u32(fd, uncomputed) || uncomputed > records)
                std::abort();
        }
    }
    return true;
}

// The descriptor moved out of the way of the helper's own two, which would
// otherwise take the place of the file or of this side's socket.
int aboveChildFds(int fd)
{
    if (fd < 0 || fd > kChildSocketFd)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kChildSocketFd + 1);
    ::close(fd);
    return moved;
}

// libFuzzer keeps files of its own open (a merge's control file among them):
// descriptors 3 and 4 are taken before it starts and stay taken between
// inputs, so that none of its files lands where each input puts the
// helper's file and socket.
int nullFd()
{
    static const int fd = aboveChildFds(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    return fd;
}

__attribute__((constructor)) void holdChildFds()
{
    for (int fd : {kChildFileFd, kChildSocketFd}) {
        if (::fcntl(fd, F_GETFD) < 0 && ::dup2(nullFd(), fd) < 0)
            std::abort();
    }
}

// One answer to a request of any kind; false when the socket ended.
bool anyAnswer(int fd)
{
    char tag = 0;
    if (!readAll(fd, &tag, 1))
        return false;
    QString s;
    quint32 n;
    switch (tag) {
    case tablewire::kError:
    case tablewire::kHint:
        return text(fd, s);
    case tablewire::kTable: {
        quint32 records;
        if (!u32(fd, records) || !u32(fd, n))
            return false;
        if (records > tablewire::kMaxRecords || n > tablewire::kMaxFields)
            std::abort();
        for (quint32 i = 0; i < n; ++i) {
            if (!text(fd, s))
                return false;
        }
        return true;
    }
    case tablewire::kColumn: {
        if (!u32(fd, n))
            return false;
        if (n > tablewire::kMaxRecords)
            std::abort();
        if (!columnCells(fd, n))
            return false;
        quint32 uncomputed;
        if (!u32(fd, uncomputed))
            return false;
        if (uncomputed > n)
            std::abort();
        return true;
    }
    default:
        std::abort();  // no such answer
    }
}

// Sends requests as they are, then reads every answer until the helper ends.
void driveRaw(int fd, const uint8_t *requests, size_t size)
{
    char tag = 0;
    if (!readAll(fd, &tag, 1))
        return;
    QString s;
    if (tag == tablewire::kError || tag == tablewire::kHint) {
        text(fd, s);
        return;
    }
    if (tag != tablewire::kBook)
        std::abort();
    quint8 format;
    quint32 count;
    if (!readAll(fd, &format, 1) || !u32(fd, count))
        return;
    if (count > tablewire::kMaxSheets)
        std::abort();
    for (quint32 i = 0; i < count; ++i) {
        if (!text(fd, s))
            return;
    }
    // Small enough to sit in the socket's buffer whatever the helper does.
    if (size > 0 && ::write(fd, requests, size) != ssize_t(size))
        return;
    ::shutdown(fd, SHUT_WR);
    while (anyAnswer(fd)) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool raw = data[0] & 0x80;
    const uint8_t *requests = nullptr;
    size_t requestSize = 0;
    const uint8_t *book = data + 1;
    size_t bookSize = size - 1;
    if (raw) {
        if (size < 3)
            return 0;
        requestSize = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
        requestSize = std::min<size_t>(requestSize, 4096);
        requests = data + 3;
        book = requests + requestSize;
        bookSize = size - 3 - requestSize;
    }
    const size_t marker = sizeof kTestMarker - 1;
    if (bookSize >= marker && std::memcmp(book, kTestMarker, marker) == 0)
        return 0;  // the tests' misbehaving helper: spins and hogs on purpose
    static const int file = aboveChildFds(memfd_create("fuzz-wire", 0));
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, book, bookSize, 0) != ssize_t(bookSize))
        return 0;
    received.at = received.end = 0;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    pair[0] = aboveChildFds(pair[0]);
    pair[1] = aboveChildFds(pair[1]);
    if (pair[0] < 0 || pair[1] < 0)
        std::abort();
    // The helper's descriptors as it finds them when started.
    if (::dup2(file, kChildFileFd) < 0 || ::dup2(pair[1], kChildSocketFd) < 0)
        std::abort();
    ::close(pair[1]);
    std::thread helper([] {
        serveWorkbook("表.csv");
        ::dup2(nullFd(), kChildSocketFd);  // the helper's end closed, the place kept
    });
    if (raw)
        driveRaw(pair[0], requests, requestSize);
    else
        drive(pair[0], quint32(data[0]) % 8 + 1);
    ::shutdown(pair[0], SHUT_WR);  // the program closes the workbook
    char sink[4096];
    while (::read(pair[0], sink, sizeof sink) > 0) {
    }
    helper.join();
    ::close(pair[0]);
    return 0;
}

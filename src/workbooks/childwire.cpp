/*
 * Loops write() and read() on the child's socket descriptor until every byte is moved, retrying
 * calls a signal interrupted and returning false on any other error or end of stream.
 */
#include "workbooks/childwire.h"

#include <cerrno>
#include <unistd.h>

bool childWriteAll(const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(kChildSocketFd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

bool childReadAll(void *to, size_t size)
{
    char *p = static_cast<char *>(to);
    while (size > 0) {
        const ssize_t n = ::read(kChildSocketFd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of zero bytes means the other side closed, so stopping here keeps the loop from
        // spinning forever on a short message.
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

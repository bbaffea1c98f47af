// libFuzzer target: the text-table reader, which the program runs in its own
// process; any input must end in cells or an error, nothing else.
#include "core/errors.h"
#include "workbooks/workbookreader.h"
#include "readall.h"

#include <QString>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int fd = memfd_create("fuzz-csv", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    WorkbookReader reader;
    try {
        reader.openText(QStringLiteral("/proc/self/fd/%1").arg(fd), QStringLiteral("表.csv"));
    } catch (const CommandError &) {
        return 0;
    }
    readEverySheet(reader, QStringLiteral("a"));
    return 0;
}

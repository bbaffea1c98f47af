// libFuzzer target: the text-table reader, which the program runs in its own
// process; any input must end in cells or an error, nothing else.
#include "core/errors.h"
#include "platform/workbooks/workbookreader.h"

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
        reader.openSheet(QStringLiteral("表"));
    } catch (const CommandError &) {
        return 0;
    }
    const int fields = int(reader.fieldNames().size());
    for (int f = 0; f < std::min(fields, 64); ++f) {
        for (qsizetype r = 0; r < std::min<qsizetype>(reader.recordCount(), 2000); ++r)
            (void)reader.cellText(r, f);
    }
    if (fields > 0)
        (void)reader.findRecord(reader.fieldNames().first(), QStringLiteral("a"));
    return 0;
}

// libFuzzer target: every in-process workbook reader, chosen by content as
// the program chooses it, over one input held in a memory file. Crashes in
// the parsing libraries end up here too; the program itself reads workbooks
// in a helper process, where such a crash ends only the helper.
#include "core/errors.h"
#include "workbooks/workbookreader.h"
#include "readall.h"

#include <QString>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int memoryFile()
{
    static const int fd = memfd_create("fuzz-workbook", 0);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    WorkbookReader reader;
    try {
        reader.open(path);
    } catch (const CommandError &) {
        return 0;
    }
    readEverySheet(reader, QStringLiteral("IMG_0001"));
    return 0;
}

// libFuzzer target: our own compound-file and BIFF8 reader alone, with no
// library around it, so that every finding is ours.
#include "platform/workbooks/biffcells.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::vector<biff::StoredSheet> sheets = biff::storedCells(file);
    size_t cells = 0;
    for (const biff::StoredSheet &s : sheets)
        cells += s.cells.size();
    if (cells > size)
        std::abort();  // every cell costs the file a record of its own
    return 0;
}

// libFuzzer target: our own compound-file and BIFF8 reader alone, with no
// library around it, so that every finding is ours.
#include "workbooks/biffcells.h"
#include "workbooks/book.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const biff::Workbook book = biff::readWorkbook(file);
        (void)book;
    } catch (const BookFailure &) {
        // too many cells for a table: refused, as it should be
    }
    return 0;
}

// libFuzzer target: the number-format renderer, whose codes come from the
// files it reads; any code and value must end in bounded text.
#include "workbooks/numberformat.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < sizeof(double))
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const QString code = QString::fromUtf8(reinterpret_cast<const char *>(data) + sizeof value,
                                           qsizetype(size - sizeof value));
    const NumberFormat format(code);
    if (format.text(value).size() > 32767 || format.text(code).size() > 32767)
        std::abort();
    format.text(value, QDate(1904, 1, 1));
    return 0;
}

#include "core/pathorder.h"

#include "core/global.h"
#include "core/worker.h"

#include <QLocale>

#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

PathCollator::PathCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    m_coll = ucol_open(programLocale().name().toLatin1().constData(), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("collator not available");
    ucol_setAttribute(m_coll, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    // Secondary strength: accents count, letter case does not.
    ucol_setAttribute(m_coll, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    // Chinese collation puts Han first; listings put digits and Latin first.
    const int32_t codes[] = {UCOL_REORDER_CODE_DIGIT, USCRIPT_LATIN, USCRIPT_HAN};
    ucol_setReorderCodes(m_coll, codes, 3, &status);
    if (U_FAILURE(status)) {
        ucol_close(m_coll);
        throw std::runtime_error("collator not available");
    }
}

PathCollator::PathCollator(const PathCollator &other)
{
    UErrorCode status = U_ZERO_ERROR;
    m_coll = ucol_clone(other.m_coll, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("collator not available");
}

PathCollator::~PathCollator()
{
    ucol_close(m_coll);
}

void PathCollator::appendKey(QStringView text, std::string &out) const
{
    const auto *s = reinterpret_cast<const UChar *>(text.utf16());
    const auto len = int32_t(text.size());
    const std::size_t start = out.size();
    // Keys run a little longer than their texts; retry once when short.
    std::size_t room = std::size_t(len) * 2 + 16;
    out.resize(start + room);
    int32_t need = ucol_getSortKey(m_coll, s, len, reinterpret_cast<uint8_t *>(&out[start]),
                                   int32_t(room));
    if (std::size_t(need) > room) {
        out.resize(start + std::size_t(need));
        need = ucol_getSortKey(m_coll, s, len, reinterpret_cast<uint8_t *>(&out[start]), need);
    }
    out.resize(start + std::size_t(need));  // need counts the terminating 0
}

int PathCollator::compare(QStringView a, QStringView b) const
{
    const UCollationResult r = ucol_strcoll(m_coll, reinterpret_cast<const UChar *>(a.utf16()),
                                            int32_t(a.size()),
                                            reinterpret_cast<const UChar *>(b.utf16()),
                                            int32_t(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

namespace {

struct KeyedItem {
    const char *key;
    quint32 item;
};

bool keyLess(const KeyedItem &a, const KeyedItem &b)
{
    const int c = std::strcmp(a.key, b.key);
    return c != 0 ? c < 0 : a.item < b.item;
}

} // namespace

std::vector<quint32> collationOrder(std::size_t n, const TextOfItem &textOf,
                                    const std::function<void()> &idle,
                                    std::atomic<std::size_t> *keysDone)
{
    const PathCollator collator;
    std::vector<std::string> pools(workerCount());
    std::vector<quint32> offsets(n);
    std::vector<KeyedItem> items(n);
    std::mutex m;
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    // Keys are independent: each part builds its own with its own collator.
    forEachPart(n, [&](std::size_t b, std::size_t e) {
        std::size_t slot;
        {
            std::lock_guard<std::mutex> lock(m);
            slot = parts.size();
            parts.emplace_back(b, e);
        }
        const PathCollator own(collator);
        std::string &pool = pools[slot];
        QString scratch;
        for (std::size_t i = b; i < e; ++i) {
            offsets[i] = quint32(pool.size());
            own.appendKey(textOf(i, scratch), pool);
            if (keysDone && (i - b) % 4096 == 4095)
                keysDone->fetch_add(4096, std::memory_order_relaxed);
        }
        pool.shrink_to_fit();
        for (std::size_t i = b; i < e; ++i)
            items[i] = {pool.data() + offsets[i], quint32(i)};
        std::sort(items.begin() + std::ptrdiff_t(b), items.begin() + std::ptrdiff_t(e), keyLess);
    }, idle);
    offsets = {};
    std::sort(parts.begin(), parts.end());
    runWhileIdle([&] {
        for (std::size_t p = 1; p < parts.size(); ++p)
            std::inplace_merge(items.begin(), items.begin() + std::ptrdiff_t(parts[p].first),
                               items.begin() + std::ptrdiff_t(parts[p].second), keyLess);
    }, idle);
    std::vector<quint32> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = items[i].item;
    return order;
}

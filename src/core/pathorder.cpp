/*
 * Builds locale sort keys for many texts and turns them into an order of item numbers.
 * PathCollator wraps one ICU collator set to the program locale, and a copy clones that collator
 * so each thread can hold its own. collationOrder splits the items into parts. Each part writes
 * its keys into its own KeyPool through its own collator copy, with the item number in front of
 * each key, then sorts its range of key pointers. The sorted parts are merged in order of their
 * start, and the item numbers are read back from the key prefixes.
 */
#include "core/pathorder.h"

#include "core/global.h"
#include "core/worker.h"

#include <QLocale>

#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

PathCollator::PathCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    m_coll = ucol_open(programLocale().name().toLatin1().constData(), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("collator not available");
    // Every ICU call below returns at once if status already holds a failure, so the one check
    // after the three setup calls covers all of them.
    ucol_setAttribute(m_coll, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    // Secondary strength: accents count, letter case does not.
    ucol_setAttribute(m_coll, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    // Chinese collation puts Han first; listings put digits and Latin first.
    const int32_t codes[] = {UCOL_REORDER_CODE_DIGIT, USCRIPT_LATIN, USCRIPT_HAN};
    ucol_setReorderCodes(m_coll, codes, 3, &status);
    if (U_FAILURE(status)) {
        // The collator opened above is closed before throwing, since no destructor runs for a
        // constructor that throws.
        ucol_close(m_coll);
        throw std::runtime_error("collator not available");
    }
}

PathCollator::PathCollator(const PathCollator &other)
{
    UErrorCode status = U_ZERO_ERROR;
    // Each copy gets its own clone rather than sharing the handle, so copies can sort on different
    // threads.
    m_coll = ucol_clone(other.m_coll, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("collator not available");
}

PathCollator::~PathCollator()
{
    ucol_close(m_coll);
}

std::size_t PathCollator::keyInto(QStringView text, char *out, std::size_t room) const
{
    // ICU returns the full key length even when room is too small, which is how callers learn how
    // much space to allocate.
    const auto need = ucol_getSortKey(m_coll, reinterpret_cast<const UChar *>(text.utf16()),
                                      int32_t(text.size()), reinterpret_cast<uint8_t *>(out),
                                      int32_t(std::min<std::size_t>(room, INT32_MAX)));
    return std::size_t(need);  // counts the terminating 0
}

void PathCollator::appendKey(QStringView text, std::string &out) const
{
    const std::size_t start = out.size();
    // Keys run a little longer than their texts; retry once when short.
    const std::size_t room = std::size_t(text.size()) * 2 + 16;
    out.resize(start + room);
    const std::size_t need = keyInto(text, &out[start], room);
    // The resize comes before the second write so the retry has room, and it also trims the unused
    // bytes when the first try fitted.
    out.resize(start + need);
    if (need > room)
        keyInto(text, &out[start], need);
}

int PathCollator::compare(QStringView a, QStringView b) const
{
    const UCollationResult r = ucol_strcoll(m_coll, reinterpret_cast<const UChar *>(a.utf16()),
                                            int32_t(a.size()),
                                            reinterpret_cast<const UChar *>(b.utf16()),
                                            int32_t(b.size()));
    // ICU's three results are mapped to -1, 0 and 1 so callers can test the sign.
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

namespace {

// Keys of one part, written into blocks that never move: no copying as the
// pool grows, no slack to trim afterwards. Each key is preceded by the
// position of its item, so the sort moves bare pointers.
class KeyPool
{
public:
    // Returns a pointer to the 4-byte item number, with the key right after it. A fresh pool has
    // no block and a block size of 0, so the first call goes straight to newBlock.
    const char *add(const PathCollator &collator, QStringView text, quint32 item)
    {
        for (;;) {
            const std::size_t room = m_blockSize - m_used;
            if (room > sizeof item) {
                char *at = m_blocks.back().get() + m_used;
                const std::size_t need = collator.keyInto(text, at + sizeof item, room - sizeof item);
                // A key that does not fit leaves m_used as it was, so the bytes it partly wrote
                // are overwritten by the next key or left unused.
                if (need + sizeof item <= room) {
                    std::memcpy(at, &item, sizeof item);
                    m_used += need + sizeof item;
                    return at;
                }
                // Example: a key larger than 1 MiB meeting an empty block sets the size to key
                // plus 4 bytes. newBlock then replaces that empty block with one of exactly this
                // size, the retry fills it, and the next add finds no room and starts a normal
                // block.
                if (m_used == 0)  // longer than a whole block: one of its own
                    m_blockSize = need + sizeof item;
            }
            newBlock();
        }
    }

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 20;
    void newBlock()
    {
        // An untouched last block is replaced rather than kept, so no empty block stays in the
        // list.
        if (m_used > 0 || m_blocks.empty()) {
            m_blockSize = kBlock;
            m_blocks.emplace_back(new char[m_blockSize]);
        } else {
            m_blocks.back().reset(new char[m_blockSize]);
        }
        m_used = 0;
    }

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockSize = 0;
    std::size_t m_used = 0;
};

quint32 itemOf(const char *k)
{
    // Read with memcpy because the item number can sit at any byte offset inside a block.
    quint32 item;
    std::memcpy(&item, k, sizeof item);
    return item;
}

bool keyLess(const char *a, const char *b)
{
    // Equal keys fall back to item number, so equal texts keep item order and the result does not
    // depend on how the parts were split.
    const int c = std::strcmp(a + sizeof(quint32), b + sizeof(quint32));
    return c != 0 ? c < 0 : itemOf(a) < itemOf(b);
}

} // namespace

std::vector<quint32> collationOrder(std::size_t n, const TextOfItem &textOf,
                                    const std::function<void()> &idle,
                                    std::atomic<std::size_t> *keysDone)
{
    const PathCollator collator;
    // slot is given in the order parts start and indexes both pools and parts.
    std::vector<KeyPool> pools(workerCount());
    // Each part writes only its own range of this shared vector, so it needs no lock.
    std::vector<const char *> keys(n);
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
        // Copied here, on the part's own thread, since one collator must not serve two threads.
        const PathCollator own(collator);
        KeyPool &pool = pools[slot];
        QString scratch;
        for (std::size_t i = b; i < e; ++i) {
            keys[i] = pool.add(own, textOf(i, scratch), quint32(i));
            // Progress is added in runs of 4096, so keysDone can lag the true count by up to 4095
            // per part.
            if (keysDone && (i - b) % 4096 == 4095)
                keysDone->fetch_add(4096, std::memory_order_relaxed);
        }
        std::sort(keys.begin() + std::ptrdiff_t(b), keys.begin() + std::ptrdiff_t(e), keyLess);
    }, idle);
    // With the parts sorted by start, each merge below joins the already merged prefix with the
    // next part. For parts [0,100) and [100,250), one merge over [0,250) gives the full order.
    std::sort(parts.begin(), parts.end());
    runWhileIdle([&] {
        for (std::size_t p = 1; p < parts.size(); ++p)
            std::inplace_merge(keys.begin(), keys.begin() + std::ptrdiff_t(parts[p].first),
                               keys.begin() + std::ptrdiff_t(parts[p].second), keyLess);
    }, idle);
    std::vector<quint32> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = itemOf(keys[i]);
    return order;
}

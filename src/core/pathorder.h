// The order in which the directory scan lists paths: the program locale's
// collation (pinyin for Chinese), letter case ignored, with digits and Latin
// letters before Han as file managers show them.
#pragma once

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct UCollator;

class PathCollator
{
public:
    PathCollator();
    // An independent copy: one collator must not be used by two threads at once.
    PathCollator(const PathCollator &other);
    PathCollator &operator=(const PathCollator &) = delete;
    ~PathCollator();

    // Appends the sort key of text and a terminating 0 byte; two keys compare
    // as C strings (strcmp) exactly as compare() compares their texts.
    void appendKey(QStringView text, std::string &out) const;
    // Writes the key into out when it fits in room bytes; returns its length
    // with the 0 byte either way.
    std::size_t keyInto(QStringView text, char *out, std::size_t room) const;
    int compare(QStringView a, QStringView b) const;

private:
    UCollator *m_coll = nullptr;
};

// Gives the text of item i; it may build it in scratch and return a view of it.
using TextOfItem = std::function<QStringView(std::size_t i, QString &scratch)>;

// The items 0 .. n-1 in collation order of their texts, equal texts in item
// order. The keys are built and sorted on every core; meanwhile the calling
// thread calls idle() about every 20 ms (see worker.h). textOf is called from
// several threads at once.
// keysDone, if given, counts the keys built so far (read it from idle).
std::vector<quint32> collationOrder(std::size_t n, const TextOfItem &textOf,
                                    const std::function<void()> &idle = {},
                                    std::atomic<std::size_t> *keysDone = nullptr);

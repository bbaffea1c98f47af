#include "core/namecollide.h"

#include "core/namechecks.h"
#include "core/renamelist.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>

namespace {

// "stem_k" with k a whole number from 1, written without leading zeros: the
// form the suffixes take. IMG_0012 is not one.
bool splitSuffix(QStringView name, QStringView &stem, qint64 &k)
{
    const qsizetype bar = name.lastIndexOf(QLatin1Char('_'));
    if (bar < 0 || bar + 1 >= name.size() || name.size() - bar > 19 || name.at(bar + 1) == QLatin1Char('0'))
        return false;
    qint64 n = 0;
    for (qsizetype i = bar + 1; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
    }
    stem = name.left(bar);
    k = n;
    return true;
}

// Which suffixes a name has given out: every k below next is taken, except
// those in freed (names a row of the run has moved away since).
struct Suffixes {
    qint64 next = 1;
    std::priority_queue<qint64, std::vector<qint64>, std::greater<qint64>> freed;
};

enum : quint8 {
    OnDisk = 1,
    Freed = 2,     // on disk, moved away by a row gone by
    Assigned = 4,  // given to a proposed row
    Reserved = 8,  // the target of a row the command leaves alone
};

// 64-bit hash of UTF-16 text, eight bytes a step; seed keeps folders apart.
quint64 hashText(QStringView text, quint64 seed)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.utf16());
    size_t n = size_t(text.size()) * sizeof(char16_t);
    quint64 h = seed ^ (quint64(n) * 0x9E3779B97F4A7C15ull);
    for (; n >= 8; n -= 8, p += 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0x94D049BB133111EBull;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// Names by folder, found through an open-addressed table of hashes. A
// folder's listed names are read where the listing holds them; names added
// later are copied into blocks of a pool. No name costs an allocation of its
// own, and an entry is 16 bytes, so a folder of 100,000 files stays small.
class NameTable
{
public:
    static quint64 hashOf(int folder, QStringView text)
    {
        return hashText(text, quint64(folder) * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
    }
    // Room for more entries without a rehash on the way.
    void reserveMore(size_t more)
    {
        const size_t need = m_entries.size() + more;
        if (need > m_entries.capacity()) {
            m_entries.reserve(std::max(need, 2 * m_entries.capacity()));
            m_flags.reserve(m_entries.capacity());
        }
        if (need * 2 > m_slots.size())
            rehash(std::max(need * 2, 2 * m_slots.size()));
    }
    // Where name's slot lies, to be fetched ahead of a find.
    const void *slotOf(quint64 hash) const { return m_slots.empty() ? nullptr : &m_slots[size_t(hash) & m_mask]; }
    // The entry's number, or -1; the text is head followed by tail.
    qint32 find(int folder, QStringView head, QStringView tail, quint64 hash) const
    {
        if (m_slots.empty())
            return -1;
        const quint32 tag = quint32(hash >> 32);
        for (size_t i = size_t(hash) & m_mask;; i = (i + 1) & m_mask) {
            const Slot s = m_slots[i];
            if (s.entry == 0)
                return -1;
            if (s.tag == tag && same(m_entries[s.entry - 1], folder, head, tail))
                return qint32(s.entry - 1);
        }
    }
    qint32 find(int folder, QStringView text, quint64 hash) const { return find(folder, text, {}, hash); }
    // The entry's number, added with no flags when missing.
    qint32 add(int folder, QStringView text, quint64 hash)
    {
        if ((m_entries.size() + 1) * 2 > m_slots.size())
            rehash(std::max<size_t>(64, m_slots.size() * 2));
        const quint32 tag = quint32(hash >> 32);
        size_t i = size_t(hash) & m_mask;
        for (;; i = (i + 1) & m_mask) {
            const Slot s = m_slots[i];
            if (s.entry == 0)
                break;
            if (s.tag == tag && same(m_entries[s.entry - 1], folder, text, {}))
                return qint32(s.entry - 1);
        }
        m_entries.push_back({keep(text), quint32(text.size()), qint32(folder)});
        m_flags.push_back(0);
        m_slots[i] = {quint32(m_entries.size()), tag};
        return qint32(m_entries.size() - 1);
    }
    // A folder's listed names, each once, with the flags given; the names
    // outlive the table. Hashed first, then placed with their slots fetched
    // ahead, so that the cache misses overlap.
    void addListed(int folder, const std::vector<QString> &names, quint8 flags)
    {
        reserveMore(names.size());
        std::vector<quint64> hashes(names.size());
        for (size_t j = 0; j < names.size(); ++j)
            hashes[j] = hashOf(folder, names[j]);
        constexpr size_t kAhead = 16;
        for (size_t j = 0; j < names.size(); ++j) {
            if (j + kAhead < names.size())
                __builtin_prefetch(slotOf(hashes[j + kAhead]), 1);
            size_t i = size_t(hashes[j]) & m_mask;
            while (m_slots[i].entry != 0)
                i = (i + 1) & m_mask;
            m_entries.push_back({reinterpret_cast<const char16_t *>(names[j].constData()), quint32(names[j].size()), qint32(folder)});
            m_flags.push_back(flags);
            m_slots[i] = {quint32(m_entries.size()), quint32(hashes[j] >> 32)};
        }
    }
    quint8 &flags(qint32 e) { return m_flags[size_t(e)]; }

private:
    struct Entry {
        const char16_t *text;
        quint32 size;
        qint32 folder;
    };
    struct Slot {
        quint32 entry;  // number + 1; 0: free
        quint32 tag;    // the hash's high half, checked before the entry is read
    };
    static bool same(const Entry &e, int folder, QStringView head, QStringView tail)
    {
        return e.folder == folder && e.size == size_t(head.size() + tail.size())
            && std::memcmp(e.text, head.utf16(), size_t(head.size()) * sizeof(char16_t)) == 0
            && std::memcmp(e.text + head.size(), tail.utf16(), size_t(tail.size()) * sizeof(char16_t)) == 0;
    }
    const char16_t *keep(QStringView text)
    {
        const size_t n = size_t(text.size());
        if (n > m_left) {
            const size_t block = std::max<size_t>(n, 32768);
            m_blocks.push_back(std::make_unique<char16_t[]>(block));
            m_free = m_blocks.back().get();
            m_left = block;
        }
        char16_t *at = m_free;
        std::memcpy(at, text.utf16(), n * sizeof(char16_t));
        m_free += n;
        m_left -= n;
        return at;
    }
    void rehash(size_t want)
    {
        size_t size = 64;
        while (size < want)
            size *= 2;
        m_slots.assign(size, Slot{0, 0});
        m_mask = size - 1;
        for (size_t e = 0; e < m_entries.size(); ++e) {
            const Entry &en = m_entries[e];
            const quint64 hash = hashOf(en.folder, QStringView(en.text, qsizetype(en.size)));
            size_t i = size_t(hash) & m_mask;
            while (m_slots[i].entry != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = {quint32(e + 1), quint32(hash >> 32)};
        }
    }

    std::vector<Entry> m_entries;
    std::vector<quint8> m_flags;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    char16_t *m_free = nullptr;
    size_t m_left = 0;
};

class Resolver
{
public:
    Resolver(const RenameList &list, const FolderNames &folderNames)
        : m_list(list), m_folderNames(folderNames)
    {
    }

    int run(std::vector<ProposedName> &proposed);

private:
    // The file name the row's file gets under newName, in the folder it goes
    // to (its own, or one named in newName); slash: where that folder's part
    // of newName ends (-1 for none). False when the run would leave the file
    // where it is.
    bool fileOf(int row, const QString &newName, const QString &ext, QString &file, qsizetype &slash) const
    {
        if (newName.isEmpty() || newName == m_list.oldNameAt(row) || isInvalidNewName(newName, ext))
            return false;
        slash = newName.lastIndexOf(QLatin1Char('/'));
        file.resize(0);
        file += QStringView(newName).mid(slash + 1);
        file += ext;
        return true;
    }
    // The index of the folder a target goes to, listing it the first time
    // when list is set; -1 when the run leaves the file or the folder was not
    // listed.
    int targetFolder(int row, const QString &newName, const QString &ext, QString &file, bool list)
    {
        qsizetype slash = -1;
        if (!fileOf(row, newName, ext, file, slash))
            return -1;
        if (slash < 0)
            return folderIndex(m_list.Cells(ColDir, row), list);
        return folderIndex(m_list.Cells(ColDir, row) + newName.left(slash + 1), list);
    }
    int folderIndex(const QString &folder, bool list);
    static bool taken(quint8 flags, bool own)
    {
        return (flags & (Assigned | Reserved)) || ((flags & (OnDisk | Freed)) == OnDisk && !own);
    }
    void findOwnFiles(int rows);
    void moveAway(int row);
    bool resolve(int row, QString &name, int folder, const QString &file, bool home);
    void compose(QStringView stem, qint64 k, const QString &ext);

    const RenameList &m_list;
    const FolderNames &m_folderNames;
    QHash<QString, int> m_folderIndex;
    std::vector<std::vector<QString>> m_listed;  // the table reads the names here
    NameTable m_table;
    NameTable m_counterTable;  // entry k counts for m_counters[k]; few, so cached
    std::vector<Suffixes> m_counters;
    std::vector<int> m_dirFolder;  // per row: the index of its own folder, -1 unlisted
    std::vector<qint32> m_own;     // per row: its file's entry, -1 for none
    QString m_lastFolder;  // most rows share a folder: it is looked up once
    int m_lastIndex = -1;
    size_t m_expected = 0;  // names the proposed rows may add
    // The last name that needed a number, and its counter: a burst's rows
    // follow each other.
    int m_lastBaseFolder = -1;
    qint32 m_lastBaseEntry = -1;
    QString m_lastBaseFile;
    qint32 m_lastBaseCounter = -1;
    QString m_buffer, m_candidate, m_file;
};

int Resolver::folderIndex(const QString &folder, bool list)
{
    if (m_lastIndex >= 0 && folder == m_lastFolder)
        return m_lastIndex;
    auto it = m_folderIndex.constFind(folder);
    int index = -1;
    if (it != m_folderIndex.cend()) {
        index = *it;
    } else if (list) {
        index = int(m_listed.size());
        m_folderIndex.insert(folder, index);
        const std::vector<QString> &names = m_listed.emplace_back(m_folderNames(folder));
        m_table.reserveMore(names.size() + m_expected);
        m_expected = 0;
        m_table.addListed(index, names, OnDisk);
    }
    if (index >= 0) {
        m_lastFolder = folder;
        m_lastIndex = index;
    }
    return index;
}

// Every row's own file in the listed folders, looked up once: a loop of
// independent look-ups, fetched ahead, so that their cache misses overlap.
void Resolver::findOwnFiles(int rows)
{
    m_dirFolder.assign(size_t(rows) + 1, -1);
    m_own.assign(size_t(rows) + 1, -1);
    std::vector<quint64> hashes(size_t(rows) + 1, 0);
    for (int row = 1; row <= rows; ++row) {
        const int index = folderIndex(m_list.Cells(ColDir, row), false);
        m_dirFolder[size_t(row)] = index;
        if (index < 0)
            continue;
        m_buffer.resize(0);
        m_buffer += m_list.oldNameAt(row);
        m_buffer += m_list.Cells(ColExt, row);
        hashes[size_t(row)] = NameTable::hashOf(index, m_buffer);
    }
    constexpr int kAhead = 16;
    for (int row = 1; row <= rows; ++row) {
        if (row + kAhead <= rows && m_dirFolder[size_t(row + kAhead)] >= 0)
            __builtin_prefetch(m_table.slotOf(hashes[size_t(row + kAhead)]));
        const int index = m_dirFolder[size_t(row)];
        if (index < 0)
            continue;
        const qint32 e = m_table.find(index, m_list.oldNameAt(row), m_list.Cells(ColExt, row), hashes[size_t(row)]);
        if (e >= 0 && (m_table.flags(e) & OnDisk))
            m_own[size_t(row)] = e;
    }
}

void Resolver::moveAway(int row)
{
    const qint32 e = m_own[size_t(row)];
    if (e < 0)
        return;  // frees nothing a proposed name could want
    m_table.flags(e) |= Freed;
    if (e == m_lastBaseEntry)
        m_lastBaseFolder = -1;  // the name a burst wanted is free again
    QStringView stem;
    qint64 k = 0;
    const QString &old = m_list.oldNameAt(row);
    if (m_counters.empty() || !splitSuffix(old, stem, k))
        return;
    const int index = m_dirFolder[size_t(row)];
    m_buffer.resize(0);
    m_buffer += stem;
    m_buffer += QChar(0);
    m_buffer += m_list.Cells(ColExt, row);
    const qint32 c = m_counterTable.find(index, m_buffer, NameTable::hashOf(index, m_buffer));
    if (c < 0)
        return;
    Suffixes &s = m_counters[size_t(c)];
    if (k < s.next)
        s.freed.push(k);
}

// Appends k in decimal, without a temporary text.
void appendNumber(QString &out, qint64 k)
{
    char16_t digits[20];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + k % 10);
        k /= 10;
    } while (k > 0);
    while (n > 0)
        out += QChar(digits[--n]);
}

void Resolver::compose(QStringView stem, qint64 k, const QString &ext)
{
    m_candidate.resize(0);
    m_candidate += stem;
    m_candidate += QLatin1Char('_');
    appendNumber(m_candidate, k);
    m_candidate += ext;
}

// Gives name its number where the target, file in folder index, is taken;
// true when it did. home: the row's own file is in that folder, and its name
// is free for the row itself.
bool Resolver::resolve(int row, QString &name, int index, const QString &file, bool home)
{
    const QString &old = m_list.oldNameAt(row);
    const QString ext = m_list.Cells(ColExt, row);
    const auto isOwn = [&](const QString &fileName) {
        return home && fileName.size() == old.size() + ext.size() && fileName.startsWith(old)
            && fileName.endsWith(ext);
    };
    const auto entryOf = [&](const QString &text) {
        return m_table.add(index, text, NameTable::hashOf(index, text));
    };
    // A burst: the row before wanted the same name, which is taken now.
    const bool again = index == m_lastBaseFolder && file == m_lastBaseFile;
    if (!again) {
        const qint32 e = entryOf(file);
        if (!taken(m_table.flags(e), isOwn(file))) {
            m_table.flags(e) |= Assigned;
            m_lastBaseFolder = -1;
            return false;
        }
        // The name as written in the folder, before its extension, and its counter.
        m_buffer.resize(0);
        m_buffer += QStringView(file).left(file.size() - ext.size());
        m_buffer += QChar(0);
        m_buffer += ext;
        const qint32 c = m_counterTable.add(index, m_buffer, NameTable::hashOf(index, m_buffer));
        if (size_t(c) == m_counters.size())
            m_counters.emplace_back();
        m_lastBaseFolder = index;
        m_lastBaseEntry = e;
        m_lastBaseFile = file;
        m_lastBaseCounter = c;
    }
    const QStringView stem = QStringView(file).left(file.size() - ext.size());
    Suffixes &s = m_counters[size_t(m_lastBaseCounter)];
    const auto isTaken = [&](qint64 k) {
        compose(stem, k, ext);
        const qint32 e = m_table.find(index, m_candidate, NameTable::hashOf(index, m_candidate));
        return e >= 0 && taken(m_table.flags(e), isOwn(m_candidate));
    };
    while (!s.freed.empty() && isTaken(s.freed.top()))
        s.freed.pop();
    // The counter's first free number, marked as given out at once.
    qint64 counted = s.next;
    qint32 countedEntry = -1;
    for (;; ++counted) {
        compose(stem, counted, ext);
        countedEntry = entryOf(m_candidate);
        if (!taken(m_table.flags(countedEntry), isOwn(m_candidate)))
            break;
    }
    s.next = counted;
    qint64 k = counted;
    if (!s.freed.empty() && s.freed.top() < k)
        k = s.freed.top();
    // Below the counter every name is taken for the others, but the row's
    // own old name is free for it: a second run leaves a burst as it is.
    QStringView ownStem;
    qint64 ownK = 0;
    if (home && splitSuffix(old, ownStem, ownK) && ownK < k && ownStem == stem) {
        compose(stem, ownK, ext);
        const qint32 e = m_table.find(index, m_candidate, NameTable::hashOf(index, m_candidate));
        if (e < 0 || !(m_table.flags(e) & (Assigned | Reserved)))
            k = ownK;
    }
    if (k == counted) {
        s.next = counted + 1;
        m_table.flags(countedEntry) |= Assigned;
    } else {
        if (k != ownK)
            s.freed.pop();
        compose(stem, k, ext);
        m_table.flags(entryOf(m_candidate)) |= Assigned;
    }
    name.reserve(name.size() + 21);
    name += QLatin1Char('_');
    appendNumber(name, k);
    return true;
}

int Resolver::run(std::vector<ProposedName> &proposed)
{
    const int rows = m_list.RowCount() - 1;
    std::vector<int> at(size_t(std::max(rows, 0)) + 1, -1);
    std::vector<int> folderOf(proposed.size(), -1);
    m_expected = proposed.size();
    for (size_t i = 0; i < proposed.size(); ++i) {
        const int row = proposed[i].row;
        if (row < 1 || row > rows)
            continue;
        at[size_t(row)] = int(i);
        folderOf[i] = targetFolder(row, proposed[i].name, m_list.Cells(ColExt, row), m_file, true);
    }
    if (m_listed.empty())
        return 0;
    std::vector<char> leftMoving(size_t(rows) + 1, 0);
    for (int row = 1; row <= rows; ++row) {
        if (at[size_t(row)] >= 0)
            continue;
        const QString newName = m_list.Cells(ColNewName, row);
        qsizetype slash = -1;
        if (!fileOf(row, newName, m_list.Cells(ColExt, row), m_file, slash))
            continue;
        leftMoving[size_t(row)] = 1;
        const int index = targetFolder(row, newName, m_list.Cells(ColExt, row), m_file, false);
        if (index >= 0)
            m_table.flags(m_table.add(index, m_file, NameTable::hashOf(index, m_file))) |= Reserved;
    }
    findOwnFiles(rows);
    int changed = 0;
    // In the run's order: a file is gone once its row has gone by.
    for (int row = 1; row <= rows; ++row) {
        const int i = at[size_t(row)];
        if (i < 0) {
            if (leftMoving[size_t(row)])
                moveAway(row);
            continue;
        }
        if (folderOf[size_t(i)] < 0)
            continue;
        ProposedName &p = proposed[size_t(i)];
        qsizetype slash = -1;
        fileOf(row, p.name, m_list.Cells(ColExt, row), m_file, slash);
        const bool home = m_dirFolder[size_t(row)] == folderOf[size_t(i)];
        if (resolve(row, p.name, folderOf[size_t(i)], m_file, home))
            ++changed;
        if (p.name != m_list.oldNameAt(row))
            moveAway(row);
    }
    return changed;
}

} // namespace

int numberCollisions(const RenameList &list, std::vector<ProposedName> &proposed,
                     const FolderNames &folderNames)
{
    return Resolver(list, folderNames).run(proposed);
}

int numberCollisions(const RenameList &list, int first, std::vector<std::optional<QString>> &names,
                     const FolderNames &folderNames)
{
    std::vector<ProposedName> proposed;
    std::vector<size_t> from;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!names[i])
            continue;
        proposed.push_back({first + int(i), *names[i]});
        from.push_back(i);
    }
    const int changed = numberCollisions(list, proposed, folderNames);
    if (changed > 0) {
        for (size_t j = 0; j < proposed.size(); ++j)
            names[from[j]] = std::move(proposed[j].name);
    }
    return changed;
}

int numberWrittenCollisions(RenameList &list, const std::vector<int> &rows, const FolderNames &folderNames)
{
    std::vector<ProposedName> proposed;
    proposed.reserve(rows.size());
    for (int row : rows)
        proposed.push_back({row, list.Cells(ColNewName, row)});
    const int changed = numberCollisions(list, proposed, folderNames);
    if (changed == 0)
        return 0;
    int first = INT_MAX, last = 0;
    for (size_t j = 0; j < proposed.size(); ++j) {
        if (proposed[j].name == list.Cells(ColNewName, proposed[j].row))
            continue;
        list.setCellQuiet(ColNewName, proposed[j].row, proposed[j].name);
        first = std::min(first, proposed[j].row);
        last = std::max(last, proposed[j].row);
    }
    list.cellsChanged(first, last, ColNewName, ColNewName);
    return changed;
}

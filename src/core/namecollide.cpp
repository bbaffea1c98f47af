#include "core/namecollide.h"

#include "core/namechecks.h"
#include "core/renamelist.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <functional>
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

// One listed folder: its file names (name and extension) and what is known
// of each, and the suffixes given out by name.
struct Folder {
    QHash<QString, quint8> names;
    QHash<QString, Suffixes> suffixes;  // name, NUL, extension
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
    // Where the row's file goes under newName: the folder (its own, or one
    // named in newName) and the file name there. False when the run would
    // leave the file where it is.
    bool targetOf(int row, const QString &newName, QString &folder, QString &file) const
    {
        if (newName.isEmpty() || newName == m_list.oldNameAt(row))
            return false;
        const QString ext = m_list.Cells(ColExt, row);
        if (isInvalidNewName(newName, ext))
            return false;
        folder = m_list.Cells(ColDir, row);
        const qsizetype slash = newName.lastIndexOf(QLatin1Char('/'));
        file.resize(0);
        if (slash >= 0) {
            folder += QStringView(newName).left(slash + 1);
            file += QStringView(newName).mid(slash + 1);
        } else {
            file += newName;
        }
        file += ext;
        return true;
    }
    // The folder's index, listing it the first time when list is set; -1
    // for a folder not listed.
    int folderIndex(const QString &folder, bool list);
    static bool taken(quint8 flags, bool own)
    {
        return (flags & (Assigned | Reserved)) || ((flags & (OnDisk | Freed)) == OnDisk && !own);
    }
    void moveAway(int row);
    QString resolve(int row, const QString &name, int folder, const QString &file, bool home);

    const RenameList &m_list;
    const FolderNames &m_folderNames;
    QHash<QString, int> m_folderIndex;
    std::vector<Folder> m_folders;
    QString m_lastFolder;  // most rows share a folder: it is looked up once
    int m_lastIndex = -1;
    qsizetype m_expected = 0;  // names the proposed rows may add to a folder
    // The last name that needed a number, and its counter: a burst's rows
    // follow each other.
    struct {
        int folder = -1;
        QString file;
        Suffixes *suffixes = nullptr;
    } m_lastBase;
    QString m_buffer, m_candidate;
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
        index = int(m_folders.size());
        m_folderIndex.insert(folder, index);
        Folder &f = m_folders.emplace_back();
        std::vector<QString> names = m_folderNames(folder);
        f.names.reserve(qsizetype(names.size()) + m_expected);
        for (QString &name : names)
            f.names.insert(std::move(name), OnDisk);
    }
    if (index >= 0) {
        m_lastFolder = folder;
        m_lastIndex = index;
    }
    return index;
}

void Resolver::moveAway(int row)
{
    const int index = folderIndex(m_list.Cells(ColDir, row), false);
    if (index < 0)
        return;  // frees nothing a proposed name could want
    Folder &f = m_folders[size_t(index)];
    const QString &old = m_list.oldNameAt(row);
    const QString ext = m_list.Cells(ColExt, row);
    m_buffer.resize(0);
    m_buffer += old;
    m_buffer += ext;
    const auto it = f.names.find(m_buffer);
    if (it == f.names.end() || !(*it & OnDisk))
        return;
    *it |= Freed;
    if (index == m_lastBase.folder && m_buffer == m_lastBase.file)
        m_lastBase.folder = -1;  // the name a burst wanted is free again
    QStringView stem;
    qint64 k = 0;
    if (f.suffixes.isEmpty() || !splitSuffix(old, stem, k))
        return;
    m_buffer.resize(0);
    m_buffer += stem;
    m_buffer += QChar(0);
    m_buffer += ext;
    const auto s = f.suffixes.find(m_buffer);
    if (s != f.suffixes.end() && k < s->next)
        s->freed.push(k);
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

// The name for row, whose target is file in folder index; home: the row's own
// file is in that folder, and its name is free for the row itself.
QString Resolver::resolve(int row, const QString &name, int index, const QString &file, bool home)
{
    Folder &f = m_folders[size_t(index)];
    const QString &old = m_list.oldNameAt(row);
    const QString ext = m_list.Cells(ColExt, row);
    const auto isOwn = [&](const QString &fileName) {
        return home && fileName.size() == old.size() + ext.size() && fileName.startsWith(old)
            && fileName.endsWith(ext);
    };
    // A burst: the row before wanted the same name, which is taken now.
    const bool again = index == m_lastBase.folder && file == m_lastBase.file;
    if (!again) {
        quint8 &flags = f.names[file];
        if (!taken(flags, isOwn(file))) {
            flags |= Assigned;
            m_lastBase.folder = -1;
            return name;
        }
    }
    // The name as written in the folder, before its extension.
    const QStringView stem = QStringView(file).left(file.size() - ext.size());
    if (!again) {
        m_buffer.resize(0);
        m_buffer += stem;
        m_buffer += QChar(0);
        m_buffer += ext;
        m_lastBase = {index, file, &f.suffixes[m_buffer]};
    }
    Suffixes &s = *m_lastBase.suffixes;
    const auto compose = [&](qint64 k) {
        m_candidate.resize(0);
        m_candidate += stem;
        m_candidate += QLatin1Char('_');
        appendNumber(m_candidate, k);
        m_candidate += ext;
    };
    const auto isTaken = [&](qint64 k) {
        compose(k);
        const auto it = f.names.constFind(m_candidate);
        return it != f.names.cend() && taken(*it, isOwn(m_candidate));
    };
    while (!s.freed.empty() && isTaken(s.freed.top()))
        s.freed.pop();
    // The counter's first free number, marked as given out at once.
    qint64 counted = s.next;
    for (;; ++counted) {
        compose(counted);
        quint8 &flags = f.names[m_candidate];
        if (!taken(flags, isOwn(m_candidate)))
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
        compose(ownK);
        const auto it = f.names.constFind(m_candidate);
        if (it == f.names.cend() || !(*it & (Assigned | Reserved)))
            k = ownK;
    }
    if (k == counted)
        s.next = counted + 1;
    else if (k != ownK)
        s.freed.pop();
    compose(k);
    f.names[m_candidate] |= Assigned;
    QString out;
    out.reserve(name.size() + 21);
    out += name;
    out += QLatin1Char('_');
    appendNumber(out, k);
    return out;
}

int Resolver::run(std::vector<ProposedName> &proposed)
{
    const int rows = m_list.RowCount() - 1;
    std::vector<int> at(size_t(std::max(rows, 0)) + 1, -1);
    std::vector<int> folderOf(proposed.size(), -1);
    std::vector<QString> files(proposed.size());
    m_expected = qsizetype(proposed.size());
    QString folder;
    for (size_t i = 0; i < proposed.size(); ++i) {
        const int row = proposed[i].row;
        if (row < 1 || row > rows)
            continue;
        at[size_t(row)] = int(i);
        if (targetOf(row, proposed[i].name, folder, files[i]))
            folderOf[i] = folderIndex(folder, true);
    }
    if (m_folders.empty())
        return 0;
    std::vector<char> leftMoving(size_t(rows) + 1, 0);
    QString file;
    for (int row = 1; row <= rows; ++row) {
        if (at[size_t(row)] >= 0 || !targetOf(row, m_list.Cells(ColNewName, row), folder, file))
            continue;
        leftMoving[size_t(row)] = 1;
        const int index = folderIndex(folder, false);
        if (index >= 0)
            m_folders[size_t(index)].names[file] |= Reserved;
    }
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
        const bool home = folderIndex(m_list.Cells(ColDir, row), false) == folderOf[size_t(i)];
        QString name = resolve(row, p.name, folderOf[size_t(i)], files[size_t(i)], home);
        if (name != p.name) {
            ++changed;
            p.name = std::move(name);
        }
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

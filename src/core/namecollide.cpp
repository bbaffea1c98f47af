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

QStringView folderOf(const QString &path)
{
    return QStringView(path).left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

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

// Which suffixes a name with suffixes has given out: every k below next is
// taken, except those in freed (names a row of the run has moved away since).
struct Suffixes {
    qint64 next = 1;
    std::priority_queue<qint64, std::vector<qint64>, std::greater<qint64>> freed;
};

// One name of the suffixed kind: the path up to the suffix, and the extension.
QString baseKey(QStringView dir, QStringView stem, QStringView ext)
{
    QString key;
    key.reserve(dir.size() + stem.size() + 1 + ext.size());
    key += dir;
    key += stem;
    key += QChar(0);  // never in a name: keeps "a" + ".b.c" apart from "a.b" + ".c"
    key += ext;
    return key;
}

class Resolver
{
public:
    Resolver(const RenameList &list, const FolderNames &folderNames)
        : m_list(list), m_folderNames(folderNames)
    {
    }

    int run(std::vector<ProposedName> &proposed);

private:
    // The path the row's file goes to under newName, or an empty text when
    // the run would leave it where it is.
    QString targetOf(int row, const QString &newName) const
    {
        if (newName.isEmpty() || newName == m_list.oldNameAt(row))
            return {};
        const QString ext = m_list.Cells(ColExt, row);
        if (isInvalidNewName(newName, ext))
            return {};
        return m_list.Cells(ColDir, row) + newName + ext;
    }
    void readFolder(QStringView folder);
    bool taken(const QString &path, const QString &own) const
    {
        if (m_assigned.contains(path) || m_reserved.contains(path))
            return true;
        return path != own && m_onDisk.contains(path) && !m_freed.contains(path);
    }
    void moveAway(int row);
    QString resolve(int row, const QString &name, const QString &target);

    const RenameList &m_list;
    const FolderNames &m_folderNames;
    QSet<QString> m_folders;    // listed already
    QSet<QString> m_onDisk;     // paths in those folders
    QSet<QString> m_reserved;   // targets of rows the command leaves alone
    QSet<QString> m_assigned;   // targets given to proposed rows so far
    QSet<QString> m_freed;      // paths on disk that an earlier row moves away
    QHash<QString, Suffixes> m_suffixes;
};

void Resolver::readFolder(QStringView folder)
{
    if (m_folders.contains(folder.toString()))
        return;
    const QString dir = folder.toString();
    m_folders.insert(dir);
    for (const QString &name : m_folderNames(dir))
        m_onDisk.insert(dir + name);
}

void Resolver::moveAway(int row)
{
    const QString from = m_list.OldPath(row);
    if (!m_onDisk.contains(from))
        return;  // frees nothing a proposed name could want
    m_freed.insert(from);
    QStringView stem;
    qint64 k = 0;
    if (!splitSuffix(m_list.oldNameAt(row), stem, k))
        return;
    const auto it = m_suffixes.find(baseKey(m_list.Cells(ColDir, row), stem, m_list.Cells(ColExt, row)));
    if (it != m_suffixes.end() && k < it->next)
        it->freed.push(k);
}

QString Resolver::resolve(int row, const QString &name, const QString &target)
{
    const QString own = m_list.OldPath(row);
    if (!taken(target, own)) {
        m_assigned.insert(target);
        return name;
    }
    const QString dir = m_list.Cells(ColDir, row);
    const QString ext = m_list.Cells(ColExt, row);
    Suffixes &s = m_suffixes[baseKey(dir, name, ext)];
    const auto path = [&](qint64 k) {
        return dir + name + QLatin1Char('_') + QString::number(k) + ext;
    };
    while (!s.freed.empty() && taken(path(s.freed.top()), own))
        s.freed.pop();
    qint64 counted = s.next;
    while (taken(path(counted), own))
        ++counted;
    s.next = counted;
    qint64 k = counted;
    if (!s.freed.empty() && s.freed.top() < k)
        k = s.freed.top();
    // Below the counter every name is taken for the others, but the row's
    // own old name is free for it: a second run leaves a burst as it is.
    QStringView ownStem;
    qint64 ownK = 0;
    if (splitSuffix(m_list.oldNameAt(row), ownStem, ownK) && ownK < k && ownStem == name
        && !taken(own, own)) {
        k = ownK;
    } else if (k == counted) {
        s.next = counted + 1;
    } else {
        s.freed.pop();
    }
    m_assigned.insert(path(k));
    return name + QLatin1Char('_') + QString::number(k);
}

int Resolver::run(std::vector<ProposedName> &proposed)
{
    const int rows = m_list.RowCount() - 1;
    std::vector<int> at(size_t(std::max(rows, 0)) + 1, -1);
    std::vector<QString> targets(proposed.size());
    for (size_t i = 0; i < proposed.size(); ++i) {
        const int row = proposed[i].row;
        if (row < 1 || row > rows)
            continue;
        at[size_t(row)] = int(i);
        targets[i] = targetOf(row, proposed[i].name);
        if (!targets[i].isEmpty())
            readFolder(folderOf(targets[i]));
    }
    if (m_folders.isEmpty())
        return 0;
    std::vector<char> leftMoving(size_t(rows) + 1, 0);
    for (int row = 1; row <= rows; ++row) {
        if (at[size_t(row)] >= 0)
            continue;
        const QString t = targetOf(row, m_list.Cells(ColNewName, row));
        if (t.isEmpty())
            continue;
        leftMoving[size_t(row)] = 1;
        if (m_folders.contains(folderOf(t).toString()))
            m_reserved.insert(t);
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
        if (targets[size_t(i)].isEmpty())
            continue;
        ProposedName &p = proposed[size_t(i)];
        QString name = resolve(row, p.name, targets[size_t(i)]);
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

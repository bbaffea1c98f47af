#include "core/namechecks.h"

#include "core/batchrun.h"
#include "core/fileops.h"
#include "core/renamelist.h"

#include <QHash>
#include <QSet>

qsizetype fileNameBytes(const QString &name)
{
    qsizetype bytes = 0;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name.at(i).unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < n && name.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF)
            bytes += 1;  // a byte of a name that was not UTF-8, kept as it was
        else
            bytes += 3;
    }
    return bytes;
}

bool isInvalidNewName(const QString &newName, const QString &ext)
{
    // No UTF-16 unit takes more than 3 bytes: short names need no count.
    const qsizetype units = newName.size() + ext.size();
    return isUnsafeNewName(newName, ext)
        || (units * 3 > kNameMaxBytes && fileNameBytes(newName) + fileNameBytes(ext) > kNameMaxBytes);
}

NameChecks::NameChecks(const RenameList *list, FileProbe *probe, QObject *parent)
    : QObject(parent), m_list(list), m_probe(probe)
{
    const auto changed = [this] { listChanged(); };
    connect(list, &QAbstractItemModel::modelReset, this, changed);
    connect(list, &RenameList::rowsPermuted, this, &NameChecks::rowsPermuted);
    connect(list, &QAbstractItemModel::layoutChanged, this, [this] {
        if (m_permuted)
            m_permuted = false;  // the marks moved with their rows
        else
            listChanged();
    });
    connect(list, &QAbstractItemModel::rowsInserted, this, changed);
    connect(list, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(list, &QAbstractItemModel::rowsMoved, this, changed);
    connect(list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                const int c0 = from.column(), c1 = to.column();
                const auto covers = [&](int c) { return c0 <= c && c <= c1; };
                // Old names, extensions or directories change when files move
                // (a run, an undo): what the disk said may no longer hold.
                if (covers(ColOldName) || covers(ColExt) || covers(ColDir)) {
                    m_forgetDisk = true;
                    namesChanged(from.row(), to.row());
                } else if (covers(ColNewName)) {
                    namesChanged(from.row(), to.row());
                }
            });
}

void NameChecks::listChanged()
{
    m_allChanged = true;
    m_changedRows.clear();
}

void NameChecks::rowsPermuted(const std::vector<std::size_t> &from)
{
    // A sort changes no row, so each row keeps its marks, the duplicates
    // among them included: far cheaper than checking a million names again.
    if (m_allChanged || !m_changedRows.empty() || m_state.size() != from.size())
        return;
    std::vector<quint8> state(from.size());
    std::vector<size_t> hash(from.size());
    for (size_t i = 0; i < from.size(); ++i) {
        state[i] = m_state[from[i]];
        hash[i] = m_hash[from[i]];
    }
    m_state.swap(state);
    m_hash.swap(hash);
    m_permuted = true;
}

void NameChecks::namesChanged(int first, int last)
{
    if (m_allChanged)
        return;
    // Many scattered changes: one pass over everything is as cheap.
    if (m_changedRows.size() >= 64)
        listChanged();
    else
        m_changedRows.emplace_back(first, last);
}

// The marks a row's own cells decide, and the hash of its new path.
void NameChecks::checkOwnName(size_t r, QString &path)
{
    const int row = int(r) + 1;
    quint8 &st = m_state[r];
    const QString newName = m_list->Cells(ColNewName, row);
    if (newName.isEmpty() || newName == m_list->Cells(ColOldName, row)) {
        st = 0;  // nothing would happen to this row
        return;
    }
    const QString ext = m_list->Cells(ColExt, row);
    if (isInvalidNewName(newName, ext)) {
        st = MarkInvalid;
        return;
    }
    st = Candidate;
    if (!ext.isEmpty() && newName.endsWith(ext, Qt::CaseInsensitive))
        st |= MarkDoubledExt;
    path.resize(0);
    path += m_list->Cells(ColDir, row);
    path += newName;
    path += ext;
    m_hash[r] = qHash(path);
}

void NameChecks::refresh()
{
    const size_t n = size_t(std::max(m_list->RowCount() - 1, 0));
    QString path;
    if (m_allChanged || m_state.size() != n) {
        m_state.assign(n, 0);
        m_hash.assign(n, 0);
        for (size_t r = 0; r < n; ++r)
            checkOwnName(r, path);
    } else {
        if (m_forgetDisk) {
            for (quint8 &st : m_state)
                st &= quint8(~DiskBits);
        }
        for (const auto &[first, last] : m_changedRows) {
            for (int r = std::max(first, 0); r <= last && size_t(r) < n; ++r)
                checkOwnName(size_t(r), path);  // forgets what the disk said of it
        }
    }
    m_allChanged = false;
    m_forgetDisk = false;
    m_changedRows.clear();
    findDuplicates();
}

// One pass over the cached hashes; paths are composed again only where two
// hashes meet.
void NameChecks::findDuplicates()
{
    const size_t n = m_state.size();
    size_t size = 16;
    while (size < 2 * n)
        size *= 2;
    const size_t mask = size - 1;
    std::vector<quint32> table(size, 0);  // row + 1, 0 = free
    QString path, other;
    const auto compose = [this](QString &out, size_t r) {
        const int row = int(r) + 1;
        out.resize(0);
        out += m_list->Cells(ColDir, row);
        out += m_list->Cells(ColNewName, row);
        out += m_list->Cells(ColExt, row);
    };
    for (size_t r = 0; r < n; ++r) {
        quint8 &st = m_state[r];
        st &= quint8(~MarkDuplicate);
        if (!(st & Candidate))
            continue;
        const size_t h = m_hash[r];
        bool composed = false;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const quint32 s = table[i];
            if (s == 0) {
                table[i] = quint32(r + 1);
                break;
            }
            if (m_hash[s - 1] != h)
                continue;
            if (!composed) {
                compose(path, r);
                composed = true;
            }
            compose(other, s - 1);
            if (other == path) {  // byte for byte, as the file system compares
                st |= MarkDuplicate;
                m_state[s - 1] |= MarkDuplicate;
                break;
            }
        }
    }
}

void NameChecks::probeRow(size_t r)
{
    const int row = int(r) + 1;
    const QString dir = m_list->Cells(ColDir, row);
    const QString newName = m_list->Cells(ColNewName, row);
    const QString oldName = m_list->Cells(ColOldName, row);
    const QString ext = m_list->Cells(ColExt, row);
    FileId target;
    bool taken = m_probe->probe(dir + newName + ext, &target);
    // A change of letter case only, on a file system that ignores case, finds
    // the row's own file: no conflict.
    if (taken && newName.compare(oldName, Qt::CaseInsensitive) == 0) {
        FileId own;
        if (m_probe->probe(dir + oldName + ext, &own) && own.sameFile(target))
            taken = false;
    }
    m_state[r] = quint8((m_state[r] & ~DiskBits) | DiskKnown | (taken ? MarkExists : 0));
}

quint8 NameChecks::marks(int row)
{
    if (m_allChanged || !m_changedRows.empty()
        || m_state.size() != size_t(std::max(m_list->RowCount() - 1, 0)))
        refresh();
    if (row < 1 || size_t(row) > m_state.size())
        return 0;
    const size_t r = size_t(row - 1);
    if ((m_state[r] & (Candidate | DiskKnown)) == Candidate)
        probeRow(r);
    return m_state[r] & (kErrorMarks | MarkDoubledExt);
}

void NameChecks::checkAll()
{
    if (m_allChanged || !m_changedRows.empty()
        || m_state.size() != size_t(std::max(m_list->RowCount() - 1, 0)))
        refresh();
    for (size_t r = 0; r < m_state.size(); ++r) {
        if ((m_state[r] & (Candidate | DiskKnown)) == Candidate)
            probeRow(r);
    }
}

QString NameChecks::tip(int row)
{
    const QString newName = m_list->Cells(ColNewName, row);
    if (newName.isEmpty())
        return QString();
    const QString ext = m_list->Cells(ColExt, row);
    const QString fileName = newName + ext;
    const quint8 m = marks(row);
    QStringList lines;
    if (m & MarkInvalid) {
        if (fileName.contains(QLatin1Char('/')))
            lines << QStringLiteral("名称无效：不能含有“/”");
        else if (fileName.contains(QChar(0)))
            lines << QStringLiteral("名称无效：不能含有空字符");
        else if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
            lines << QStringLiteral("名称无效：不能是“.”或“..”");
        else
            lines << QStringLiteral("名称过长：超过 %1 字节").arg(kNameMaxBytes);
    }
    if (m & MarkDuplicate)
        lines << QStringLiteral("新名称重复：另有一行也改成这个名字");
    if (m & MarkExists)
        lines << QStringLiteral("已有同名文件：换名时这一行会失败");
    if (m & MarkDoubledExt)
        lines << QStringLiteral("提醒：新名称已带后缀，后缀会重复");
    lines << fileName;
    return lines.join(QLatin1Char('\n'));
}

OverwriteCount countCopyOverwrites(const RenameList &list, const QString &targetDir,
                                   FileProbe &probe, const std::function<void()> &tick)
{
    OverwriteCount count;
    QSet<QString> written;
    QSet<QString> sources;
    bool sourcesKnown = false;
    const int rows = list.RowCount();
    // The targets are asked for a piece of the list at a time, in one look at
    // the target directory where that is cheaper than one per name.
    const int kPiece = 4096;
    std::vector<int> pieceRows;
    std::vector<QString> targets;
    std::vector<FileId> ids;
    std::vector<char> there;
    for (int first = 1; first < rows; first += kPiece) {
        if (tick)
            tick();
        pieceRows.clear();
        targets.clear();
        for (int row = first; row < std::min(rows, first + kPiece); ++row) {
            const QString newName = list.Cells(ColNewName, row);
            if (newName.isEmpty())
                continue;
            const QString ext = list.Cells(ColExt, row);
            QString to = targetDir + newName + ext;
            if (to == list.OldPath(row) || isInvalidNewName(newName, ext))
                continue;  // skipped or refused: nothing is written
            pieceRows.push_back(row);
            targets.push_back(std::move(to));
        }
        probe.probeSiblings(targets, ids, there);
        for (size_t i = 0; i < targets.size(); ++i) {
            const QString &to = targets[i];
            if (written.contains(to)) {
                ++count.files;  // replaces the copy an earlier row made
                continue;
            }
            written.insert(to);
            FileId target, own;
            if (!there[i] || !probe.probe(to, &target) || target.isDir)
                continue;
            if (probe.probe(list.OldPath(pieceRows[i]), &own) && own.sameFile(target))
                continue;  // a copy onto itself is refused, nothing lost
            ++count.files;
            if (!sourcesKnown) {
                sourcesKnown = true;
                sources.reserve(rows);
                for (int r = 1; r < rows; ++r)
                    sources.insert(list.OldPath(r));
            }
            if (sources.contains(to))
                ++count.sources;
        }
    }
    return count;
}

QString overwriteQuestion(const OverwriteCount &count)
{
    QString text = QStringLiteral("将覆盖 %1 个已有文件").arg(count.files);
    if (count.sources > 0)
        text += QStringLiteral("（其中 %1 个是列表中的原文件）").arg(count.sources);
    return text + QStringLiteral("，继续吗？");
}

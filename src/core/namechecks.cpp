#include "core/namechecks.h"

#include "core/batchrun.h"
#include "core/fileops.h"
#include "core/renamelist.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>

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

bool isNameTooLong(const QString &newName, const QString &ext)
{
    // No UTF-16 unit takes more than 3 bytes: short names need no count.
    const qsizetype units = newName.size() + ext.size();
    if (units * 3 <= kNameMaxBytes)
        return false;
    // Each folder of the name and the file's own name are held to the limit.
    const qsizetype slash = newName.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        for (const QStringView part : QStringView(newName).first(slash).split(QLatin1Char('/'))) {
            if (part.size() * 3 > kNameMaxBytes && fileNameBytes(part.toString()) > kNameMaxBytes)
                return true;
        }
    }
    return fileNameBytes(newName.mid(slash + 1)) + fileNameBytes(ext) > kNameMaxBytes;
}

bool isInvalidNewName(const QString &newName, const QString &ext)
{
    return isUnsafeNewName(newName, ext) || isNameTooLong(newName, ext);
}

// One pass over the list, built beside the marks the window shows until it is
// done. Duplicates are found as the rows go by: a row is compared only with
// rows before it, which the pass has already seen.
struct NameChecks::Pass {
    size_t n = 0;
    size_t next = 0;                          // the first row not seen yet
    bool all = true;                          // every row's own name is checked again
    bool forgetDisk = false;
    std::vector<std::pair<size_t, size_t>> ranges;  // or these rows, sorted, apart
    size_t range = 0;                         // the first range not behind next
    std::vector<quint8> state;
    std::vector<size_t> hash;
    std::vector<quint32> table;               // row + 1 by hash of new path, 0 = free
    size_t mask = 0;
    QString path, other;
};

NameChecks::NameChecks(const RenameList *list, FileProbe *probe, QObject *parent)
    : QObject(parent), m_list(list), m_probe(probe), m_sliceTimer(new QTimer(this))
{
    m_sliceTimer->setSingleShot(true);
    m_sliceTimer->setInterval(0);
    connect(m_sliceTimer, &QTimer::timeout, this, &NameChecks::nextSlice);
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

NameChecks::~NameChecks() = default;

void NameChecks::listChanged()
{
    m_passStale = true;
    m_allChanged = true;
    m_changedRows.clear();
    // The old marks belong to other rows now: none are shown until the pass.
    m_state.clear();
    m_hash.clear();
    m_oldTable.clear();
    m_newTable.clear();
}

void NameChecks::rowsPermuted(const std::vector<std::size_t> &from)
{
    // A sort changes no row, so each row keeps its marks, the duplicates
    // among them included: far cheaper than checking a million names again.
    if (stale() || m_state.size() != from.size())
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
    // The run's order changed: which row frees a name for which, too.
    m_oldTable.clear();
    m_newTable.clear();
    if (m_relied)
        m_forgetDisk = true;
}

void NameChecks::namesChanged(int first, int last)
{
    m_passStale = true;
    // A row that relied on another's move may rely on a changed row.
    if (m_relied)
        m_forgetDisk = true;
    if (m_allChanged)
        return;
    // Many scattered changes: one pass over everything is as cheap.
    if (m_changedRows.size() >= 64)
        listChanged();
    else
        m_changedRows.emplace_back(first, last);
}

bool NameChecks::stale() const
{
    return m_allChanged || !m_changedRows.empty() || m_forgetDisk
        || m_state.size() != size_t(std::max(m_list->RowCount() - 1, 0));
}

// The marks a row's own cells decide, and the hash of its new path.
quint8 NameChecks::ownState(size_t r, QString &path, size_t &hash) const
{
    const int row = int(r) + 1;
    const QString newName = m_list->Cells(ColNewName, row);
    if (newName.isEmpty() || newName == m_list->Cells(ColOldName, row))
        return 0;  // nothing would happen to this row
    const QString ext = m_list->Cells(ColExt, row);
    if (isInvalidNewName(newName, ext))
        return MarkInvalid;
    quint8 st = Candidate;
    if (!ext.isEmpty() && newName.endsWith(ext, Qt::CaseInsensitive))
        st |= MarkDoubledExt;
    path.resize(0);
    path += m_list->Cells(ColDir, row);
    path += newName;
    path += ext;
    hash = qHash(path);
    return st;
}

void NameChecks::startPass()
{
    // A restart keeps the buffers of the pass it replaces: a run that changes
    // rows restarts it every slice, and faulting in fresh memory for a million
    // rows each time costs more than the slice.
    std::unique_ptr<Pass> pass = m_pass ? std::move(m_pass) : std::make_unique<Pass>();
    const size_t n = size_t(std::max(m_list->RowCount() - 1, 0));
    pass->n = n;
    pass->next = 0;
    pass->range = 0;
    pass->ranges.clear();
    pass->all = m_allChanged || m_state.size() != n;
    pass->forgetDisk = m_forgetDisk;
    if (!pass->all) {
        for (const auto &[first, last] : m_changedRows) {
            if (last >= 0 && size_t(std::max(first, 0)) < n)
                pass->ranges.emplace_back(size_t(std::max(first, 0)), std::min(size_t(last), n - 1));
        }
        std::sort(pass->ranges.begin(), pass->ranges.end());
    }
    pass->state.resize(n);
    pass->hash.resize(n);
    size_t size = 16;
    while (size < 2 * n)
        size *= 2;
    pass->mask = size - 1;
    pass->table.assign(size, 0);
    m_pass = std::move(pass);
    m_passStale = false;
}

// Rows of one slice at most: a few milliseconds.
constexpr size_t kSliceRows = 32768;

// Goes on with the pass for about budgetNs (all of it for a negative budget);
// true once every row has been seen.
bool NameChecks::runPass(qint64 budgetNs)
{
    Pass &p = *m_pass;
    QElapsedTimer clock;
    clock.start();
    const auto compose = [this](QString &out, size_t r) {
        const int row = int(r) + 1;
        out.resize(0);
        out += m_list->Cells(ColDir, row);
        out += m_list->Cells(ColNewName, row);
        out += m_list->Cells(ColExt, row);
    };
    const size_t sliceStart = p.next;
    // A few thousand rows at a time: their own names first, then their paths
    // into the table, a loop short enough to overlap its cache misses.
    const size_t kChunk = 4096;
    while (p.next < p.n) {
        if (budgetNs >= 0 && p.next > sliceStart
            && (p.next - sliceStart >= kSliceRows || clock.nsecsElapsed() > budgetNs))
            return false;
        const size_t first = p.next, end = std::min(p.n, first + kChunk);
        for (size_t r = first; r < end; ++r) {
            while (p.range < p.ranges.size() && p.ranges[p.range].second < r)
                ++p.range;
            const bool own = p.all || (p.range < p.ranges.size() && p.ranges[p.range].first <= r);
            if (own) {
                p.state[r] = ownState(r, p.path, p.hash[r]);  // forgets what the disk said of it
            } else {
                p.state[r] = p.forgetDisk ? quint8(m_state[r] & ~DiskBits) : m_state[r];
                p.hash[r] = m_hash[r];
            }
        }
        for (size_t r = first; r < end; ++r) {
            quint8 &st = p.state[r];
            st &= quint8(~MarkDuplicate);
            if (!(st & Candidate))
                continue;
            // Paths are composed again only where two hashes meet.
            const size_t h = p.hash[r];
            bool composed = false;
            for (size_t i = h & p.mask;; i = (i + 1) & p.mask) {
                const quint32 s = p.table[i];
                if (s == 0) {
                    p.table[i] = quint32(r + 1);
                    break;
                }
                if (p.hash[s - 1] != h)
                    continue;
                if (!composed) {
                    compose(p.path, r);
                    composed = true;
                }
                compose(p.other, s - 1);
                if (p.other == p.path) {  // byte for byte, as the file system compares
                    st |= MarkDuplicate;
                    p.state[s - 1] |= MarkDuplicate;
                    break;
                }
            }
        }
        p.next = end;
    }
    m_state.swap(p.state);
    m_hash.swap(p.hash);
    m_pass.reset();
    m_oldTable.clear();
    m_newTable.clear();
    if (p.forgetDisk || p.all)
        m_relied = false;
    m_allChanged = false;
    m_forgetDisk = false;
    m_changedRows.clear();
    return true;
}

void NameChecks::refresh()
{
    const bool sliced = m_sliceTimer->isActive();
    m_sliceTimer->stop();
    if (!m_pass || m_passStale)
        startPass();
    runPass(-1);
    if (sliced)
        emit marksChanged();  // the window may show what the slices had not done
}

void NameChecks::nextSlice()
{
    if (!m_pass)
        return;
    if (m_passStale)
        startPass();  // what was done so far may no longer hold
    // Short enough that the window paints between two slices.
    if (runPass(20 * 1000 * 1000))
        emit marksChanged();
    else
        m_sliceTimer->start();
}

bool NameChecks::targetTaken(size_t r)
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
    return taken;
}

void NameChecks::buildOrderTables()
{
    if (!m_oldTable.empty())
        return;
    const size_t n = m_state.size();
    size_t size = 16;
    while (size < 2 * n)
        size *= 2;
    m_oldTable.assign(size, 0);
    m_newTable.assign(size, 0);
    m_oldHash.assign(n, 0);
    QString path, other;
    // Rows in order, each path once: the table holds the first row with it,
    // so that a thousand rows aiming at one name cost a thousand look-ups,
    // not a walk past all the others each time.
    const auto place = [&](std::vector<quint32> &table, size_t h, size_t r, const std::vector<size_t> &hashes,
                           const auto &pathOf) {
        bool composed = false;
        size_t i = h & (size - 1);
        for (; table[i] != 0; i = (i + 1) & (size - 1)) {
            const size_t s = table[i] - 1;
            if (hashes[s] != h)
                continue;
            if (!composed) {
                pathOf(r, path);
                composed = true;
            }
            pathOf(s, other);
            if (other == path)
                return;  // an earlier row has it
        }
        table[i] = quint32(r + 1);
    };
    const auto oldPathOf = [this](size_t r, QString &out) { out = m_list->OldPath(int(r) + 1); };
    const auto newPathOf = [this](size_t r, QString &out) { composeTarget(r, out); };
    for (size_t r = 0; r < n; ++r) {
        if (!(m_state[r] & Candidate))
            continue;
        m_oldHash[r] = qHash(m_list->OldPath(int(r) + 1));
        place(m_oldTable, m_oldHash[r], r, m_oldHash, oldPathOf);
        place(m_newTable, m_hash[r], r, m_hash, newPathOf);
    }
}

void NameChecks::composeTarget(size_t r, QString &out) const
{
    const int row = int(r) + 1;
    out.resize(0);
    out += m_list->Cells(ColDir, row);
    out += m_list->Cells(ColNewName, row);
    out += m_list->Cells(ColExt, row);
}

// The earliest row before r that moves the file at r's target away, or -1.
long NameChecks::earlierFreer(size_t r)
{
    buildOrderTables();
    QString target;
    composeTarget(r, target);
    const size_t h = qHash(target), mask = m_oldTable.size() - 1;
    for (size_t i = h & mask; m_oldTable[i] != 0; i = (i + 1) & mask) {
        const size_t s = m_oldTable[i] - 1;
        if (m_oldHash[s] == h && m_list->OldPath(int(s) + 1) == target)
            return s < r ? long(s) : -1;
    }
    return -1;
}

// Whether no row before r aims at r's new path (of rows aiming at one path,
// the first takes it).
bool NameChecks::firstWithTarget(size_t r)
{
    buildOrderTables();
    QString target, other;
    composeTarget(r, target);
    const size_t h = m_hash[r], mask = m_newTable.size() - 1;
    for (size_t i = h & mask; m_newTable[i] != 0; i = (i + 1) & mask) {
        const size_t s = m_newTable[i] - 1;
        if (m_hash[s] != h)
            continue;
        composeTarget(s, other);
        if (other == target)
            return s >= r;
    }
    return true;
}

// Whether the run would move row r's file, as far as the marks can tell.
bool NameChecks::succeeds(size_t r)
{
    const quint8 st = m_state[r];
    if (!(st & Candidate) || (st & (MarkInvalid | MarkExists)))
        return false;
    return !(st & MarkDuplicate) || firstWithTarget(r);
}

void NameChecks::probeRow(size_t r)
{
    // A taken target is free by the time the row comes if an earlier row of
    // the run moves that file away (a -> c, then b -> a): follow such rows
    // back to one whose fate is known, then settle them forwards.
    std::vector<size_t> waiting;
    size_t cur = r;
    bool freed = false;
    for (;;) {
        const bool taken = targetTaken(cur);
        const long s = taken ? earlierFreer(cur) : -1;
        if (!taken || s < 0) {
            m_state[cur] = quint8((m_state[cur] & ~DiskBits) | DiskKnown | (taken ? MarkExists : 0));
            freed = succeeds(cur);
            break;
        }
        waiting.push_back(cur);
        if (m_state[size_t(s)] & DiskKnown) {
            freed = succeeds(size_t(s));
            break;
        }
        cur = size_t(s);
    }
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
        m_state[*it] = quint8((m_state[*it] & ~DiskBits) | DiskKnown | Relied | (freed ? 0 : MarkExists));
        m_relied = true;
        freed = succeeds(*it);
    }
}

quint8 NameChecks::marks(int row)
{
    if (stale()) {
        if (size_t(std::max(m_list->RowCount() - 1, 0)) < kSlicedRows) {
            refresh();
        } else {
            // Previous marks meanwhile, and no disk asked for them.
            if (!m_pass) {
                startPass();
                m_sliceTimer->start();
            }
            if (row < 1 || size_t(row) > m_state.size())
                return 0;
            const quint8 shown = m_forgetDisk ? quint8(kErrorMarks & ~MarkExists) : kErrorMarks;
            return m_state[size_t(row - 1)] & (shown | MarkDoubledExt);
        }
    }
    if (row < 1 || size_t(row) > m_state.size())
        return 0;
    const size_t r = size_t(row - 1);
    if ((m_state[r] & (Candidate | DiskKnown)) == Candidate)
        probeRow(r);
    return m_state[r] & (kErrorMarks | MarkDoubledExt);
}

void NameChecks::checkAll()
{
    if (stale())
        refresh();
    for (size_t r = 0; r < m_state.size(); ++r) {
        if ((m_state[r] & (Candidate | DiskKnown)) == Candidate)
            probeRow(r);
    }
}

bool NameChecks::recheck(int first, int last)
{
    if (stale())
        return false;  // a pass will ask anyway
    bool changed = false;
    for (int row = std::max(first, 1); row <= last && size_t(row) <= m_state.size(); ++row) {
        const size_t r = size_t(row - 1);
        if (!(m_state[r] & DiskKnown))
            continue;
        const quint8 before = m_state[r] & MarkExists;
        probeRow(r);
        changed = changed || (m_state[r] & MarkExists) != before;
    }
    return changed;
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
        switch (newNameFault(newName, ext)) {
        case NameFault::Nul:
            lines << QStringLiteral("名称无效：不能含有空字符");
            break;
        case NameFault::Control:
            lines << QStringLiteral("名称无效：不能含有换行、制表符等控制字符");
            break;
        case NameFault::Absolute:
            lines << QStringLiteral("名称无效：不能以“/”开头（文件夹只能建在文件所在的文件夹里）");
            break;
        case NameFault::EmptyFolder:
            lines << QStringLiteral("名称无效：“/”前后不能是空的");
            break;
        case NameFault::DotFolder:
            lines << QStringLiteral("名称无效：文件夹不能是“.”或“..”");
            break;
        case NameFault::DotName:
            lines << QStringLiteral("名称无效：不能是“.”或“..”");
            break;
        case NameFault::None:
            lines << QStringLiteral("名称过长：超过 %1 字节").arg(kNameMaxBytes);
            break;
        }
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

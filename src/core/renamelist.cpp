/*
 * Holds the rename grid as a Qt table model over a compact row store. Each row keeps its old and
 * new name and indexes into shared tables of directory texts, extensions and result/tip pairs.
 * Grid rows count from 1, with row 0 as the header, while model rows start at 0. Writes to the
 * new-name column are recorded as edits grouped into undo steps; sorting renumbers these steps,
 * and a refill hands them away with the old rows. Sorting builds per-cell keys and breaks ties
 * with the columns that follow.
 */
#include "core/renamelist.h"

#include "core/fileops.h"
#include "core/filenamebytes.h"
#include "core/worker.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Indexed by column; the first column has no caption.
const char *const kHeaders[ColCount] = {"", "序号", "原名称", "新名称", "后缀", "目录", "处理结果"};

// A cell reduced once to what the sort compares. Numbers (and the empty cell,
// which counts as 0) come first, dates next, texts last: within a kind the
// cells compare by its own rule, and mixing kinds still gives one total order.
struct SortKey {
    enum Kind : quint8 { Number = 0, Date = 1, Text = 2 };
    Kind kind = Number;
    double value = 0;
    // Text: where its GB18030 bytes lie in the sort's shared byte pool.
    quint32 offset = 0;
    quint32 length = 0;
};

// Accepts text made only of digits, minus signs, the decimal point and the group separator, with
// at most one minus and one decimal point in any position. Example with group ',' and decimal '.':
// "1,234.5" passes and "1.2.3" fails.
bool isNumberText(const QString &t, QChar group, QChar decimal)
{
    int minus = 0;
    int decimals = 0;
    for (QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            continue;
        if (c == QLatin1Char('-'))
            ++minus;
        else if (c == decimal)
            ++decimals;
        else if (c != group)
            return false;
    }
    return minus <= 1 && decimals <= 1;
}

bool isDateText(const QString &t)
{
    // A bounds-checked digit test, so positions before the start or past the end read as no digit.
    const auto digit = [&](qsizetype i) { return i >= 0 && i < t.size() && t.at(i).isDigit(); };
    // A slash at index 1 or 2 with a digit on each side marks a date, which covers a first field
    // of one or two digits; the slash may not be the last character.
    for (qsizetype i : {qsizetype(1), qsizetype(2)}) {
        if (i < t.size() - 1 && t.at(i) == QLatin1Char('/') && digit(i - 1) && digit(i + 1))
            return true;
    }
    return false;
}

double readNumber(const QString &t, QChar group, QChar decimal)
{
    QString s;
    s.reserve(t.size());
    for (QChar c : t) {
        if (c == group)
            continue;
        s.append(c == decimal ? QLatin1Char('.') : c);
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    // Text that passes isNumberText yet does not parse, such as a lone minus, sorts as 0.
    return ok ? v : 0;
}

double readDate(const QString &t, const QLocale &loc)
{
    // Date with time is tried first; a date alone counts as its midnight, and text that neither
    // form reads sorts as 0.
    QDateTime dt = loc.toDateTime(t, QLocale::ShortFormat);
    if (!dt.isValid()) {
        const QDate d = loc.toDate(t, QLocale::ShortFormat);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid())
        return 0;
    // Day number plus fraction of the day, so one number orders both date and time: noon adds 0.5.
    return double(dt.date().toJulianDay()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

struct KeyMaker {
    QLocale loc = programLocale();
    // A locale separator longer than one character is replaced by a fixed single character, since
    // the tests compare one character at a time.
    QChar group = loc.groupSeparator().size() == 1 ? loc.groupSeparator().at(0) : QChar(0x2C);
    QChar decimal = loc.decimalPoint().size() == 1 ? loc.decimalPoint().at(0) : QChar(0x2E);

    // Texts go into pool, one buffer for every key of a sort.
    SortKey make(const QString &t, QByteArray &pool) const
    {
        SortKey k;
        // An empty cell stays a Number with value 0.
        if (t.isEmpty())
            return k;
        if (isNumberText(t, group, decimal)) {
            k.value = readNumber(t, group, decimal);
        } else if (isDateText(t)) {
            k.kind = SortKey::Date;
            k.value = readDate(t, loc);
        } else {
            k.kind = SortKey::Text;
            k.offset = quint32(pool.size());
            // Only offset and length are kept, because the pool may be reallocated as later keys
            // are added.
            appendGb18030Bytes(pool, t);
            k.length = quint32(pool.size()) - k.offset;
        }
        return k;
    }
};

int compareKeys(const SortKey &a, const SortKey &b, const char *pool)
{
    // Kinds are compared first, which gives one total order across mixed cells.
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind != SortKey::Text)
        return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    const quint32 n = std::min(a.length, b.length);
    // With a zero common length no bytes are read.
    const int c = n ? std::memcmp(pool + a.offset, pool + b.offset, n) : 0;
    if (c != 0)
        return c;
    // When the common bytes are equal, the shorter text comes first: "ab" before "abc".
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

} // namespace

RenameList::RenameList(QObject *parent)
    : QAbstractTableModel(parent)
{
    // The start state: one empty data row.
    m_data.m_dirs.emplace_back();
    // Index 0 of the directory and extension tables holds an empty text, so a default row with
    // indices 0 resolves in both.
    m_data.addExt(QStringView());
    m_data.m_rows.resize(1);
}

QString RenameList::headerText(int col)
{
    // A column outside the range gets an empty caption.
    return (col >= 0 && col < ColCount) ? QString::fromUtf8(kHeaders[col]) : QString();
}

const QString &RenameList::field(const Row &r, int col) const
{
    // Returned by reference, so columns without stored text need a lasting empty string.
    static const QString empty;
    switch (col) {
    case ColOldName: return r.oldName;
    case ColNewName: return r.newName;
    case ColExt: return m_data.m_exts[r.ext];
    case ColDir: return m_data.m_dirs[r.dir];
    // Index 0 of the outcome table is the empty result, matching outcomeOf's 0 for an empty pair.
    case ColResult: return m_outcomes[r.outcome].result;
    default: return empty;
    }
}

void RenameList::setField(Row &r, int col, const QString &text)
{
    switch (col) {
    case ColOldName: r.oldName = text; break;
    case ColNewName: r.newName = text; break;
    case ColExt: r.ext = m_data.addExt(text); break;
    case ColDir:
        // A changed directory becomes a new table entry instead of editing the shared one, so
        // other rows that point at the old entry keep their text; writing the same text adds
        // nothing.
        if (text != m_data.m_dirs[r.dir]) {
            r.dir = quint32(m_data.m_dirs.size());
            m_data.m_dirs.push_back(text);
        }
        break;
    // Replaces the result text and keeps the row's current tip.
    case ColResult: r.outcome = outcomeOf(text, m_outcomes[r.outcome].tip); break;
    default: break;
    }
}

quint32 RenameList::outcomeOf(const QString &result, const QString &tip)
{
    // The empty pair maps to 0 and never enters the index.
    if (result.isEmpty() && tip.isEmpty())
        return 0;
    QString key = result;
    key += QChar(0);  // neither text holds a NUL: it keeps the pair apart
    key += tip;
    // Each distinct pair is stored once and shared by index. Example: ("a", "bc") and ("ab", "c")
    // give keys a NUL bc and ab NUL c, so they stay two entries.
    const auto it = m_outcomeIndex.constFind(key);
    if (it != m_outcomeIndex.constEnd())
        return it.value();
    const auto i = quint32(m_outcomes.size());
    m_outcomes.push_back({result, tip});
    m_outcomeIndex.insert(key, i);
    return i;
}

QString RenameList::numberText(int row) const
{
    // Numbers show only while m_numbered is set; the text is the grid row, counted from 1.
    return m_numbered ? QString::number(row) : QString();
}

QString RenameList::Cells(int col, int row) const
{
    // Grid row 0 is the header; data rows are stored from index 0, at grid row minus 1.
    if (row == 0)
        return headerText(col);
    if (row < 1 || row >= RowCount())
        return QString();
    if (col == ColNumber)
        return numberText(row);
    return field(m_data.m_rows[size_t(row - 1)], col);
}

void RenameList::setCellQuiet(int col, int row, const QString &text)
{
    // Copies the text and hands it to the moving overload, so both overloads share the undo
    // bookkeeping.
    setCellQuiet(col, row, QString(text));
}

void RenameList::setCellQuiet(int col, int row, QString &&text)
{
    // Writes without emitting; setCell, or a caller's cellsChanged, reports the change and may
    // close the open step.
    if (row < 1 || row >= RowCount())
        return;
    Row &r = m_data.m_rows[size_t(row - 1)];
    if (col == ColNewName) {
        // Writing the text a row already has records nothing.
        if (r.newName == text)
            return;
        // The replaced text goes into the open step as it is: no copy.
        m_open.push_back({quint32(row - 1), std::move(r.newName)});
        r.newName = std::move(text);
        // The row counts as pending until markNameApplied clears it.
        r.unapplied = true;
        return;
    }
    // Other columns change without an undo record.
    setField(r, col, text);
}

void RenameList::setResultTipQuiet(int row, const QString &tip)
{
    if (row >= 1 && row < RowCount()) {
        Row &r = m_data.m_rows[size_t(row - 1)];
        // Keeps the result text, replaces the tip and looks the pair up again.
        r.outcome = outcomeOf(m_outcomes[r.outcome].result, tip);
    }
}

void RenameList::setCell(int col, int row, const QString &text)
{
    setCellQuiet(col, row, text);
    // The write ignored rows out of range, so no signal is sent for them.
    if (row >= 1 && row < RowCount())
        cellsChanged(row, row, col, col);
}

void RenameList::cellsChanged(int firstRow, int lastRow, int firstCol, int lastCol)
{
    // Outside a name-change bracket, each reported change ends the open step, so a single edit is
    // a single undo step.
    if (m_changeDepth == 0)
        closeNameStep();
    firstRow = std::max(firstRow, 1);
    lastRow = std::min(lastRow, RowCount() - 1);
    if (firstRow > lastRow)
        return;
    // Grid rows are shifted down by one to model rows.
    emit dataChanged(index(firstRow - 1, firstCol), index(lastRow - 1, lastCol));
}

void RenameList::identifyListed(FileProbe &probe)
{
    std::vector<QString> paths;
    std::vector<size_t> rows;
    std::vector<FileId> ids;
    std::vector<char> found;
    // The loop reads ids and found by the position of each path in the batch, which matches its
    // entry in rows.
    const auto flush = [&] {
        probe.probeSiblings(paths, ids, found);
        for (size_t i = 0; i < rows.size(); ++i) {
            // Only files take the probed inode; a path found to be a directory leaves the row's
            // ino at 0.
            if (found[i] && !ids[i].isDir)
                m_data.m_rows[rows[i]].ino = ids[i].ino;
        }
        paths.clear();
        rows.clear();
    };
    for (size_t r = 0; r < m_data.m_rows.size(); ++r) {
        const Row &row = m_data.m_rows[r];
        // Rows that already have an inode are skipped.
        if (row.ino != 0)
            continue;
        // A batch holds paths of one directory and is cut when the directory changes or 4096 paths
        // are collected. Rows of one directory that are not consecutive fall into separate
        // batches.
        if (!rows.empty() && (row.dir != m_data.m_rows[rows.back()].dir || rows.size() >= 4096))
            flush();
        // OldPath takes the grid row, hence r + 1.
        paths.push_back(OldPath(int(r) + 1));
        rows.push_back(r);
    }
    if (!rows.empty())
        flush();
}

QString RenameList::OldPath(int row) const
{
    if (row < 1 || row >= RowCount())
        return QString();
    const Row &r = m_data.m_rows[size_t(row - 1)];
    // The directory text, name and extension are joined as they are, with no separator added.
    return m_data.m_dirs[r.dir] + r.oldName + m_data.m_exts[r.ext];
}

QString RenameList::NewPath(int row, const QString &base) const
{
    if (row < 1 || row >= RowCount())
        return QString();
    const Row &r = m_data.m_rows[size_t(row - 1)];
    // Same as OldPath, with base in place of the row's directory.
    return base + r.newName + m_data.m_exts[r.ext];
}

quint32 RenameRows::addExt(QStringView ext)
{
    // Most rows share a handful of extensions: look at the last one first.
    if (!m_exts.empty() && m_exts.back() == ext)
        return quint32(m_exts.size() - 1);
    // Otherwise the hash index finds an existing extension, or a new one is appended with the next
    // index.
    const QString text = ext.toString();
    const auto it = m_extIndex.constFind(text);
    if (it != m_extIndex.constEnd())
        return it.value();
    const auto i = quint32(m_exts.size());
    m_exts.push_back(text);
    m_extIndex.insert(text, i);
    return i;
}

RenameRows RenameRows::fromPaths(const QStringList &paths)
{
    RenameRows out;
    out.m_rows.reserve(size_t(paths.size()));
    for (const QString &path : paths) {
        PathParts p = splitPath(path);
        Row r;
        // Consecutive rows of one directory share its text.
        if (out.m_dirs.empty() || p.dir != out.m_dirs.back())
            out.m_dirs.push_back(std::move(p.dir));
        // A directory seen earlier but not just before gets a further entry, since only the last
        // entry is compared.
        r.dir = quint32(out.m_dirs.size() - 1);
        r.oldName = std::move(p.name);
        r.ext = out.addExt(p.ext);
        out.m_rows.push_back(std::move(r));
    }
    return out;
}

RenameRows RenameRows::fromScan(ScannedFiles &files, const std::vector<quint32> &order)
{
    RenameRows out;
    // The directory table is taken whole, so each file's dir index stays valid unchanged.
    out.m_dirs = std::move(files.dirs);
    out.m_rows.reserve(order.size());
    // order gives, for each row in turn, the scanned file it takes.
    for (quint32 i : order) {
        ScannedFiles::File &f = files.files[i];
        Row r;
        r.oldName = std::move(f.name);
        // A name holds no separator: its extension starts at its last dot.
        const qsizetype dot = r.oldName.lastIndexOf(QLatin1Char('.'));
        // Example: "a.tar.gz" gives name "a.tar" and extension ".gz"; ".profile" gives an empty
        // name and extension ".profile".
        if (dot >= 0) {
            r.ext = out.addExt(QStringView(r.oldName).sliced(dot));
            r.oldName.truncate(dot);  // in place: the name keeps its one allocation
        } else {
            r.ext = out.addExt(QStringView());
        }
        r.dir = f.dir;
        r.ino = f.ino;
        out.m_rows.push_back(std::move(r));
    }
    // The names were moved out, and the emptied file list is released here.
    files.files = {};
    return out;
}

void RenameList::fillGrid(const QStringList &paths)
{
    // Replaces the list with rows built from the paths; the previous rows that fillRows returns
    // are dropped here.
    fillRows(RenameRows::fromPaths(paths));
}

RenameRows RenameList::fillRows(RenameRows rows)
{
    beginResetModel();
    m_markerLoaded = true;
    // After the swap, rows holds the previous rows, which go back to the caller.
    std::swap(m_data, rows);
    // The steps belong to the rows they wrote; they leave with them.
    closeNameStep();
    for (std::deque<NameStep> *steps : {&m_undo, &m_redo}) {
        for (NameStep &s : *steps)
            rows.m_retiredSteps.push_back(std::move(s));
        steps->clear();
    }
    m_keptEdits = 0;
    // The outcome table is cut back to its empty entry 0, and its index is emptied.
    m_outcomes.resize(1);
    m_outcomeIndex.clear();
    m_numbered = true;  // RenumberRows: every row shows its position
    endResetModel();
    emit filled();
    return rows;
}

void RenameList::RenumberRows()
{
    if (m_data.m_rows.empty())
        return;
    m_numbered = true;
    // Only the number column is repainted; it shows positions, so nothing is stored per row.
    emit dataChanged(index(0, ColNumber), index(int(m_data.m_rows.size()) - 1, ColNumber));
}

void RenameList::actClearResultExecute()
{
    if (m_data.m_rows.empty())
        return;
    // Every row points back to the empty outcome before the table is cut down to that entry.
    for (Row &r : m_data.m_rows)
        r.outcome = 0;
    m_outcomes.resize(1);
    m_outcomeIndex.clear();
    emit dataChanged(index(0, ColResult), index(int(m_data.m_rows.size()) - 1, ColResult));
}

bool RenameList::clickSort(int col)
{
    // Below two rows there is nothing to order; false tells the caller no sort took place.
    if (col < 0 || col >= ColCount || m_data.m_rows.size() < 2)
        return false;
    // A second click on the same column reverses the direction; a new column starts ascending.
    if (col == m_sortColumn) {
        m_sortDirection = m_sortDirection == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                : Qt::AscendingOrder;
    } else {
        m_sortColumn = col;
        m_sortDirection = Qt::AscendingOrder;
    }
    // A large list is sorted on workers while the window keeps painting, and
    // the rows are put in order there as copies (their texts are shared, not
    // copied), since the window still reads the list meanwhile. Here the
    // copies only take the list's place.
    const std::function<void()> idle =
        m_data.m_rows.size() >= 20000 ? m_idle : std::function<void()>();
    std::vector<size_t> order;
    std::vector<Row> sorted;
    runWhileIdle([&] {
        // order[i] is the old index of the row that ends at position i.
        order = sortedOrder(col, m_sortDirection == Qt::DescendingOrder);
        sorted.reserve(order.size());
        // sorted[i] copies old row order[i], and the step renumbering below uses the same order.
        for (size_t i : order)
            sorted.push_back(m_data.m_rows[i]);
        renumberSteps(order);  // the steps follow their rows
    }, idle);
    // The current cell keeps its row number, so persistent indexes stay put.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_data.m_rows.swap(sorted);
    // Tells listeners how old rows map to new ones, between the two layout signals.
    emit rowsPermuted(order);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // The replaced rows let go of a million shared texts: a while, too.
    runWhileIdle([&] { sorted = {}; order = {}; }, idle);
    // After a sort, each row's number shows its new position.
    RenumberRows();
    return true;
}

std::vector<size_t> RenameList::sortedOrder(int col, bool descending) const
{
    const size_t n = m_data.m_rows.size();
    // One KeyMaker serves the whole sort, so the locale separators are read once.
    const KeyMaker maker;
    // Keys are built once per cell, and for the tie-breaking columns only when
    // a tie asks for them.
    std::vector<std::vector<SortKey>> keys(ColCount);
    std::vector<std::vector<bool>> built(ColCount);
    QByteArray pool;
    pool.reserve(qsizetype(n) * 16);
    // A column's keys and built flags are sized on that column's first use. The outer vectors
    // never resize, so references into one column stay valid while another is built.
    auto key = [&](size_t row, int c) -> const SortKey & {
        if (keys[c].empty()) {
            keys[c].resize(n);
            built[c].assign(n, false);
        }
        if (!built[c][row]) {
            if (c == ColNumber) {
                // The number column holds the row's position (or nothing yet).
                keys[c][row].value = m_numbered ? double(row + 1) : 0;
            } else {
                keys[c][row] = maker.make(field(m_data.m_rows[row], c), pool);
            }
            built[c][row] = true;
        }
        return keys[c][row];
    };
    // Every key of the sorted column is built up front.
    for (size_t i = 0; i < n; ++i)
        key(i, col);
    const std::vector<SortKey> &primary = keys[col];

    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // The pool's address is read again on each comparison, since a tie-break key built during
        // the sort may reallocate it; keys hold offsets, so they stay valid.
        int r = compareKeys(primary[a], primary[b], pool.constData());
        // Ties go to the columns right of the sort column, in order; rows still equal keep their
        // order because the sort is stable.
        for (int c = col + 1; r == 0 && c < ColCount; ++c) {
            const SortKey &ka = key(a, c);  // may grow the pool
            const SortKey &kb = key(b, c);
            r = compareKeys(ka, kb, pool.constData());
        }
        // Descending flips the test but not equality, so equal rows keep their original order in
        // both directions.
        return descending ? r > 0 : r < 0;
    });
    return order;
}

int RenameList::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_data.m_rows.size());
}

int RenameList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant RenameList::data(const QModelIndex &index, int role) const
{
    // Model row 0 is grid row 1, hence the + 1 below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    // Shown with stray bytes spelled out; edited and stored as the bytes.
    if (role == Qt::DisplayRole)
        return displayFileName(Cells(index.column(), index.row() + 1));
    if (role == Qt::EditRole)
        return Cells(index.column(), index.row() + 1);
    if (role == Qt::ToolTipRole && index.column() == ColResult) {
        const QString &tip = m_outcomes[m_data.m_rows[size_t(index.row())].outcome].tip;
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    // The note callback takes the grid row; an empty note gives no description.
    if (role == Qt::AccessibleDescriptionRole && index.column() == ColNewName && m_nameNotes) {
        const QString note = m_nameNotes(index.row() + 1);
        return note.isEmpty() ? QVariant() : QVariant(displayFileName(note));
    }
    return QVariant();
}

bool RenameList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)
        || index.column() != ColNewName)
        return false;
    // Going through setCell makes an edit from the view one undo step and emits dataChanged.
    setCell(ColNewName, index.row() + 1, value.toString());
    return true;
}

QVariant RenameList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headerText(section);
    // The marker column has no caption on screen, but a name to be read by.
    if (orientation == Qt::Horizontal && role == Qt::AccessibleTextRole && section == ColIndicator)
        return QStringLiteral("当前行标记");
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RenameList::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only new names are editable.
    if (index.column() == ColNewName)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled;
}

// Changes of the new names, step by step.

void RenameList::beginNameChange()
{
    // Brackets nest. Only the outermost begin closes earlier writes, so everything written inside
    // becomes one step.
    if (m_changeDepth++ == 0)
        closeNameStep();  // writes before the bracket are a step of their own
}

void RenameList::endNameChange()
{
    // An unmatched end is ignored; the outermost end closes the bracket's writes as one step.
    if (m_changeDepth > 0 && --m_changeDepth == 0)
        closeNameStep();
}

void RenameList::closeNameStep()
{
    if (m_open.empty())
        return;
    NameStep step;
    // The swap empties m_open, leaving the step with the edits in write order.
    step.swap(m_open);
    // A row written twice in one step goes back to its text from before the first write.
    bool ordered = true;
    // Strictly rising rows mean no row repeats, and the sort is skipped.
    for (size_t i = 1; i < step.size() && ordered; ++i)
        ordered = step[i - 1].row < step[i].row;
    if (!ordered) {
        std::stable_sort(step.begin(), step.end(),
                         [](const NameEdit &a, const NameEdit &b) { return a.row < b.row; });
        // The stable sort keeps writes to one row in order, and unique keeps the first. Example:
        // row 5 written "a" to "b", then "b" to "c", leaves the edit (5, "a").
        step.erase(std::unique(step.begin(), step.end(),
                               [](const NameEdit &a, const NameEdit &b) { return a.row == b.row; }),
                   step.end());
    }
    // Rows that ended where they began did not change.
    std::erase_if(step, [this](const NameEdit &e) { return m_data.m_rows[e.row].newName == e.text; });
    if (step.empty())
        return;
    // A new step makes the redo steps unreachable, so their edits leave the budget with them.
    for (const NameStep &s : m_redo)
        m_keptEdits -= s.size();
    m_redo.clear();
    m_keptEdits += step.size();
    m_undo.push_back(std::move(step));
    // The oldest steps go first when there are too many or their edits exceed the budget; the
    // newest step stays even when over budget.
    while (m_undo.size() > size_t(kNameUndoDepth)
           || (m_keptEdits > kNameUndoBudget && m_undo.size() > 1)) {
        m_keptEdits -= m_undo.front().size();
        m_undo.pop_front();
    }
}

bool RenameList::canUndoNames() const
{
    // Open writes count as undoable, since undoNames closes them into a step first.
    return !m_undo.empty() || !m_open.empty();
}

bool RenameList::canRedoNames() const
{
    // Closing open writes would clear the redo steps, so redo waits until there are none.
    return !m_redo.empty() && m_open.empty();
}

int RenameList::swapNames(NameStep &step)
{
    // Undo and redo are the same exchange: the step keeps what it replaced.
    quint32 first = step.front().row;
    // A step is never empty here, since closeNameStep drops empty steps before storing them.
    quint32 last = first;
    for (NameEdit &e : step) {
        Row &r = m_data.m_rows[e.row];
        std::swap(r.newName, e.text);
        // An exchanged name counts as pending again.
        r.unapplied = true;
        first = std::min(first, e.row);
        last = std::max(last, e.row);
    }
    emit dataChanged(index(int(first), ColNewName), index(int(last), ColNewName));
    // The lowest changed row as a grid row, so the result here is at least 1.
    return int(first) + 1;
}

int RenameList::undoNames()
{
    // 0 means nothing was done, since grid rows start at 1.
    if (m_changeDepth > 0)
        return 0;  // not in the middle of a command's writes
    closeNameStep();
    if (m_undo.empty())
        return 0;
    NameStep step = std::move(m_undo.back());
    m_undo.pop_back();
    const int first = swapNames(step);
    // The exchanged step now holds the names it replaced, so it serves as the redo.
    m_redo.push_back(std::move(step));
    return first;
}

void RenameList::forgetNameSteps()
{
    // Drops every step and pending write without changing any name.
    m_open.clear();
    m_undo.clear();
    m_redo.clear();
    m_keptEdits = 0;
}

int RenameList::redoNames()
{
    if (m_changeDepth > 0)
        return 0;
    closeNameStep();
    if (m_redo.empty())
        return 0;
    NameStep step = std::move(m_redo.back());
    m_redo.pop_back();
    const int first = swapNames(step);
    m_undo.push_back(std::move(step));
    return first;
}

void RenameList::renumberSteps(const std::vector<std::size_t> &from)
{
    // Without any step or open write there is nothing to renumber.
    if (m_undo.empty() && m_redo.empty() && m_open.empty())
        return;
    std::vector<quint32> to(from.size());
    // to inverts from: from = {2, 0, 1} gives to[2] = 0, to[0] = 1, to[1] = 2, so an edit on old
    // row 0 moves to row 1.
    for (size_t i = 0; i < from.size(); ++i)
        to[from[i]] = quint32(i);
    const auto renumber = [&to](NameStep &step) {
        for (NameEdit &e : step)
            e.row = to[e.row];
    };
    for (NameStep &s : m_undo)
        renumber(s);
    for (NameStep &s : m_redo)
        renumber(s);
    renumber(m_open);
}

int RenameList::unappliedNames() const
{
    int n = 0;
    // Counts rows written since they were last applied whose new name is non-empty and differs
    // from the old name.
    for (const Row &r : m_data.m_rows)
        n += r.unapplied && !r.newName.isEmpty() && r.newName != r.oldName;
    return n;
}

void RenameList::markNameApplied(int row)
{
    // Rows out of range are ignored.
    if (row >= 1 && row < RowCount())
        m_data.m_rows[size_t(row - 1)].unapplied = false;
}

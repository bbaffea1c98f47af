#include "core/renamelist.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

const char *const kHeaders[ColCount] = {"", "序号", "原名称", "新名称", "后缀", "目录", "处理结果"};

// A cell reduced once to what the sort compares. Numbers (and the empty cell,
// which counts as 0) come first, dates next, texts last: within a kind the
// cells compare by its own rule, and mixing kinds still gives one total order.
struct SortKey {
    enum Kind : quint8 { Number = 0, Date = 1, Text = 2 };
    Kind kind = Number;
    double value = 0;
    QByteArray bytes;
};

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
    const auto digit = [&](qsizetype i) { return i >= 0 && i < t.size() && t.at(i).isDigit(); };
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
    return ok ? v : 0;
}

double readDate(const QString &t, const QLocale &loc)
{
    QDateTime dt = loc.toDateTime(t, QLocale::ShortFormat);
    if (!dt.isValid()) {
        const QDate d = loc.toDate(t, QLocale::ShortFormat);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid())
        return 0;
    return double(dt.date().toJulianDay()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

struct KeyMaker {
    QLocale loc = programLocale();
    QChar group = loc.groupSeparator().size() == 1 ? loc.groupSeparator().at(0) : QChar(0x2C);
    QChar decimal = loc.decimalPoint().size() == 1 ? loc.decimalPoint().at(0) : QChar(0x2E);

    SortKey make(const QString &t) const
    {
        SortKey k;
        if (t.isEmpty())
            return k;
        if (isNumberText(t, group, decimal)) {
            k.value = readNumber(t, group, decimal);
        } else if (isDateText(t)) {
            k.kind = SortKey::Date;
            k.value = readDate(t, loc);
        } else {
            k.kind = SortKey::Text;
            k.bytes = gb18030Bytes(t);
        }
        return k;
    }
};

int compareKeys(const SortKey &a, const SortKey &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind != SortKey::Text)
        return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    const qsizetype n = std::min(a.bytes.size(), b.bytes.size());
    const int c = n ? std::memcmp(a.bytes.constData(), b.bytes.constData(), size_t(n)) : 0;
    if (c != 0)
        return c;
    return a.bytes.size() < b.bytes.size() ? -1 : (a.bytes.size() > b.bytes.size() ? 1 : 0);
}

} // namespace

RenameList::RenameList(QObject *parent)
    : QAbstractTableModel(parent)
{
    m_rows.resize(1);  // the start state: one empty data row
}

QString RenameList::headerText(int col)
{
    return (col >= 0 && col < ColCount) ? QString::fromUtf8(kHeaders[col]) : QString();
}

const QString &RenameList::field(const Row &r, int col) const
{
    static const QString empty;
    switch (col) {
    case ColOldName: return r.oldName;
    case ColNewName: return r.newName;
    case ColExt: return r.ext;
    case ColDir: return r.dir;
    case ColResult: return r.result;
    default: return empty;
    }
}

QString *RenameList::mutableField(Row &r, int col)
{
    switch (col) {
    case ColOldName: return &r.oldName;
    case ColNewName: return &r.newName;
    case ColExt: return &r.ext;
    case ColDir: return &r.dir;
    case ColResult: return &r.result;
    default: return nullptr;
    }
}

QString RenameList::numberText(int row) const
{
    return m_numbered ? QString::number(row) : QString();
}

QString RenameList::Cells(int col, int row) const
{
    if (row == 0)
        return headerText(col);
    if (row < 1 || row >= RowCount())
        return QString();
    if (col == ColNumber)
        return numberText(row);
    return field(m_rows[size_t(row - 1)], col);
}

void RenameList::setCellQuiet(int col, int row, const QString &text)
{
    if (row < 1 || row >= RowCount())
        return;
    if (QString *f = mutableField(m_rows[size_t(row - 1)], col))
        *f = text;
}

void RenameList::setResultTipQuiet(int row, const QString &tip)
{
    if (row >= 1 && row < RowCount())
        m_rows[size_t(row - 1)].resultTip = tip;
}

void RenameList::setCell(int col, int row, const QString &text)
{
    setCellQuiet(col, row, text);
    if (row >= 1 && row < RowCount())
        cellsChanged(row, row, col, col);
}

void RenameList::cellsChanged(int firstRow, int lastRow, int firstCol, int lastCol)
{
    firstRow = std::max(firstRow, 1);
    lastRow = std::min(lastRow, RowCount() - 1);
    if (firstRow > lastRow)
        return;
    emit dataChanged(index(firstRow - 1, firstCol), index(lastRow - 1, lastCol));
}

QString RenameList::OldPath(int row) const
{
    if (row < 1 || row >= RowCount())
        return QString();
    const Row &r = m_rows[size_t(row - 1)];
    return r.dir + r.oldName + r.ext;
}

QString RenameList::NewPath(int row, const QString &base) const
{
    if (row < 1 || row >= RowCount())
        return QString();
    const Row &r = m_rows[size_t(row - 1)];
    return base + r.newName + r.ext;
}

void RenameList::fillGrid(const QStringList &paths)
{
    beginResetModel();
    m_markerLoaded = true;
    std::vector<Row> rows;
    rows.reserve(size_t(paths.size()));
    QString lastDir;
    for (const QString &path : paths) {
        PathParts p = splitPath(path);
        Row r;
        // Share one directory text among the rows of a directory.
        if (p.dir == lastDir)
            r.dir = lastDir;
        else
            r.dir = lastDir = std::move(p.dir);
        r.oldName = std::move(p.name);
        r.ext = std::move(p.ext);
        rows.push_back(std::move(r));
    }
    m_rows = std::move(rows);
    m_numbered = true;  // RenumberRows: every row shows its position
    endResetModel();
    emit filled();
}

void RenameList::RenumberRows()
{
    if (m_rows.empty())
        return;
    m_numbered = true;
    emit dataChanged(index(0, ColNumber), index(int(m_rows.size()) - 1, ColNumber));
}

void RenameList::actClearResultExecute()
{
    if (m_rows.empty())
        return;
    for (Row &r : m_rows) {
        r.result.clear();
        r.resultTip.clear();
    }
    emit dataChanged(index(0, ColResult), index(int(m_rows.size()) - 1, ColResult));
}

bool RenameList::clickSort(int col)
{
    if (col < 0 || col >= ColCount || m_rows.size() < 2)
        return false;
    if (col == m_sortColumn) {
        m_sortDirection = m_sortDirection == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                : Qt::AscendingOrder;
    } else {
        m_sortColumn = col;
        m_sortDirection = Qt::AscendingOrder;
    }
    // The current cell keeps its row number, so persistent indexes stay put.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    sortRows(col, m_sortDirection == Qt::DescendingOrder);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    RenumberRows();
    return true;
}

void RenameList::sortRows(int col, bool descending)
{
    const size_t n = m_rows.size();
    const KeyMaker maker;
    // Keys are built once per cell, and for the tie-breaking columns only when
    // a tie asks for them.
    std::vector<std::vector<SortKey>> keys(ColCount);
    std::vector<std::vector<bool>> built(ColCount);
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
                keys[c][row] = maker.make(field(m_rows[row], c));
            }
            built[c][row] = true;
        }
        return keys[c][row];
    };
    for (size_t i = 0; i < n; ++i)
        key(i, col);
    const std::vector<SortKey> &primary = keys[col];

    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        int r = compareKeys(primary[a], primary[b]);
        for (int c = col + 1; r == 0 && c < ColCount; ++c)
            r = compareKeys(key(a, c), key(b, c));
        return descending ? r > 0 : r < 0;
    });

    std::vector<Row> sorted;
    sorted.reserve(n);
    for (size_t i : order)
        sorted.push_back(std::move(m_rows[i]));
    m_rows = std::move(sorted);
}

int RenameList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RenameList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant RenameList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return Cells(index.column(), index.row() + 1);
    if (role == Qt::ToolTipRole && index.column() == ColResult) {
        const QString &tip = m_rows[size_t(index.row())].resultTip;
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    return QVariant();
}

bool RenameList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)
        || index.column() != ColNewName)
        return false;
    setCell(ColNewName, index.row() + 1, value.toString());
    return true;
}

QVariant RenameList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headerText(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RenameList::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == ColNewName)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled;
}

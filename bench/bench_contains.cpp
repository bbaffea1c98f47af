// table_contains: 100,000 names of sequencing results with a sample code
// inside (A01_A01DNA123456_B1490_4119400) filled from a 100,000-row table of
// codes, keys found inside the old name, against a plain scan of every
// substring of each name (of the lengths the keys have) looked up in a hash of
// the keys, with the same edge rule, longest key and tie.
#include "bench.h"

#include "core/lookupcontains.h"
#include "core/renamelist.h"

#include <QHash>
#include <QStringList>
#include <cstdio>
#include <vector>

namespace {

// Number of table rows and also of file names; it sizes the table, the path list and the hash of
// keys.
const int kRows = 100000;

// In-memory record table with two fields: field 0 returns the code and any other field returns the
// sample text. The record index goes straight into the vector, so it must lie in [0, rows.size()).
class Codes final : public RecordTable
{
public:
    std::vector<std::pair<QString, QString>> rows;
    QStringList fieldNames() const override { return {QStringLiteral("代码"), QStringLiteral("样品")}; }
    qsizetype recordCount() const override { return qsizetype(rows.size()); }
    QString cellText(qsizetype record, int field) const override
    {
        const auto &r = rows[size_t(record)];
        return field == 0 ? r.first : r.second;
    }
};

Codes codes()
{
    Codes t;
    t.rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const int n = int((qint64(i) * 7919) % kRows);
        t.rows.emplace_back(QString::number(100000 + n), QStringLiteral("样品%1").arg(n));
    }
    return t;
}

// About one name in eleven holds a code the table lacks.
QStringList platePaths()
{
    // Builds names such as i = 13: row letter rowsOfPlate[5] = 'F', well "F13"? No: 13 % 12 + 1 =
    // 2, so well "F02". Codes span 100000..209999; the 10,000 values of 200000 and up are missing
    // from the table, which is one in eleven.
    static const char rowsOfPlate[] = "ABCDEFGH";
    QStringList paths;
    paths.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const QString well = QStringLiteral("%1%2").arg(QLatin1Char(rowsOfPlate[i % 8])).arg(i % 12 + 1, 2, 10,
                                                                                          QLatin1Char('0'));
        const int code = 100000 + int((qint64(i) * 31) % 110000);
        // QString::arg replaces every occurrence of the lowest marker, so the well fills both %2
        // places. For i = 0 the result is /data/run0/A01_A01DNA100000_B1000_4000000.ab1.
        paths << QStringLiteral("/data/run%1/%2_%2DNA%3_B%4_%5.ab1")
                     .arg(i / 5000)
                     .arg(well)
                     .arg(code)
                     .arg(1000 + i % 9000)
                     .arg(4000000 + i);
    }
    return paths;
}

// Tests a neighbour character against the same kind (digit or letter) as the key's edge character.
bool digitOrLetter(QChar c, bool digit)
{
    return digit ? c.isDigit() : c.isLetter();
}

// The same rule the plain way: every substring of a key's length.
int plainContains(const RenameList &list, const Codes &table, std::vector<QString> &out)
{
    // Views point into the table's own strings, so the hash is valid only while the table lives.
    // All codes here have six digits, so minLen == maxLen and each start position tries one
    // length.
    QHash<QStringView, qsizetype> keys;
    keys.reserve(kRows);
    int minLen = INT_MAX, maxLen = 0;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const QString &k = table.rows[r].first;
        keys.insert(QStringView(k), qsizetype(r));
        minLen = std::min(minLen, int(k.size()));
        maxLen = std::max(maxLen, int(k.size()));
    }
    const int n = list.RowCount() - 1;
    out.assign(size_t(n), QString());
    int written = 0;
    for (int row = 1; row <= n; ++row) {
        const QString old = list.Cells(ColOldName, row);
        int bestLen = 0;
        qsizetype best = -1;
        bool tie = false;
        for (qsizetype s = 0; s < old.size(); ++s) {
            for (int len = minLen; len <= maxLen && s + len <= old.size(); ++len) {
                const auto it = keys.constFind(QStringView(old).mid(s, len));
                if (it == keys.cend())
                    continue;
                // Edge rule: a match is dropped when its first character is a digit or letter and
                // the character before it is of the same kind, and likewise at its end. For
                // example, key "123" is rejected in "x1234" because '4' follows, but accepted in
                // "A123_" because a letter precedes a digit and '_' is neither kind.
                const QChar first = old[s], last = old[s + len - 1];
                const bool firstKind = first.isDigit() || first.isLetter();
                const bool lastKind = last.isDigit() || last.isLetter();
                if (firstKind && s > 0 && digitOrLetter(old[s - 1], first.isDigit()))
                    continue;
                if (lastKind && s + len < old.size() && digitOrLetter(old[s + len], last.isDigit()))
                    continue;
                // A longer match replaces the best and clears any tie. A match of equal length
                // that points to another record makes a tie, while the same record found again
                // does not.
                if (len > bestLen) {
                    bestLen = len;
                    best = it.value();
                    tie = false;
                } else if (len == bestLen && it.value() != best) {
                    tie = true;
                }
            }
        }
        // Rows with no match or with a tie keep an empty string in out and are not counted.
        if (best < 0 || tie)
            continue;
        out[size_t(row - 1)] = table.rows[size_t(best)].second;
        ++written;
    }
    return written;
}

// Each timed run refills the grid untimed, so both methods start from the same old names and empty
// new names.
void benchContains()
{
    const Codes table = codes();
    const QStringList paths = platePaths();
    RenameList list;
    TableFillCount count;
    const double ours = medianMs(5, [&] { list.fillGrid(paths); }, [&] {
        count = fillFromTableContains(list, table, QStringLiteral("代码"), QStringLiteral("样品"), {});
    });
    std::vector<QString> plain;
    int plainWritten = 0;
    const double base = medianMs(5, [&] { list.fillGrid(paths); }, [&] {
        plainWritten = plainContains(list, table, plain);
    });
    // The plain scan writes only to its vector, so the list is refilled and our fill is run once
    // more untimed to compare cell by cell.
    bool same = plainWritten == count.written;
    list.fillGrid(paths);
    count = fillFromTableContains(list, table, QStringLiteral("代码"), QStringLiteral("样品"), {});
    for (int r = 1; same && r < list.RowCount(); ++r)
        same = list.Cells(ColNewName, r) == plain[size_t(r - 1)];
    if (!same || count.written == 0)
        std::fprintf(stderr, "table_contains: %d rows written against %d by the plain scan\n", count.written,
                     plainWritten);
    reportBench("table_contains", kRows, ours, base);
}

BenchRegistrar tableContains("table_contains", benchContains);

} // namespace

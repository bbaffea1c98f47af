// LibreOffice's "as shown" CSV export read back, and a table compared with it
// cell by cell.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

inline std::vector<QStringList> readAsShownCsv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromUtf8(f.readAll());
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < all.size() && all.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            field.clear();
            rows.push_back(row);
            row.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

// The cells of the open sheet (field names first) that differ from the CSV,
// each as "row r col c: LibreOffice "x", ours "y"", rows and columns from 1.
// Cells beyond the CSV's rows count, so nothing extra can hide.
template <typename Table>
QStringList differencesFromAsShown(const Table &t, const std::vector<QStringList> &expected)
{
    QStringList out;
    const QStringList header = t.fieldNames();
    const qsizetype rows = std::max<qsizetype>(qsizetype(expected.size()), t.recordCount() + 1);
    for (qsizetype r = 0; r < rows; ++r) {
        const QStringList theirs = size_t(r) < expected.size() ? expected[size_t(r)] : QStringList();
        const qsizetype cols = std::max(theirs.size(), header.size());
        for (qsizetype c = 0; c < cols; ++c) {
            QString ours;
            if (c < header.size())
                ours = r == 0 ? header[c] : r - 1 < t.recordCount() ? t.cellText(r - 1, int(c)) : QString();
            const QString want = theirs.value(c);
            if (ours != want)
                out << QStringLiteral("row %1 col %2: LibreOffice \"%3\", ours \"%4\"").arg(r + 1).arg(c + 1).arg(want, ours);
        }
    }
    return out;
}

/*
 * Explains a lookup that matched nothing by sampling at most kLooked data rows of the list and
 * kLooked records of the table, then trying a fixed series of reasons and returning the clause of
 * the first that shows. The series runs: empty old-name column, cells that are an old name plus an
 * extension, case-only differences, spaces around the name, old names found in another column, and
 * extensions on most cells. Every test reads the sets built from the list first, so each cell
 * check is one hash look-up. A table that fails to read gives no reason rather than an error.
 */
#include "core/lookuphint.h"

#include "core/errors.h"
#include "core/lookup.h"
#include "core/renamelist.h"

#include <QSet>

#include <algorithm>

namespace {

// Enough to see a pattern, little enough to answer at once.
constexpr qsizetype kLooked = 5000;

// ".pdf" of "scan_001.pdf": a last dot followed by one to five letters or
// digits, with something before it.
QString extensionOf(const QString &name)
{
    // A dot at index 0 (".bashrc") or none (-1) gives no extension, as does a tail of zero or more
    // than five characters: "scan_001.pdf" has its dot at 8 and 12 - 8 - 1 = 3 characters after
    // it, giving ".pdf".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot - 1 < 1 || name.size() - dot - 1 > 5)
        return QString();
    for (qsizetype i = dot + 1; i < name.size(); ++i) {
        if (!name.at(i).isLetterOrNumber())
            return QString();
    }
    return name.mid(dot);
}

QString quoted(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

} // namespace

QString noMatchReason(const RenameList &list, const RecordTable &table, const QString &oldField,
                      const QString &newField)
{
    const QStringList fields = table.fieldNames();
    const int oldCol = fieldIndex(fields, oldField);
    if (oldCol < 0)
        return QString();
    QSet<QString> oldNames;
    QSet<QString> folded;
    QSet<QString> wholeNames;
    // Data rows start at 1. The case-folded set serves the case check, and name plus ColExt lets
    // cells written with the file's own extension still count in the space and column checks.
    for (int row = 1; row < list.RowCount() && row <= kLooked; ++row) {
        const QString &name = list.oldNameAt(row);
        if (name.isEmpty())
            continue;
        oldNames.insert(name);
        folded.insert(name.toCaseFolded());
        wholeNames.insert(name + list.Cells(ColExt, row));
    }
    if (oldNames.isEmpty())
        return QString();
    const qsizetype records = std::min(table.recordCount(), kLooked);
    // Reading cells can throw CommandError; the catch turns any such failure into an empty reason.
    try {
        QStringList cells;
        for (qsizetype r = 0; r < records; ++r)
            cells << table.cellText(r, oldCol);
        // Extensions written in the table, other than the files' own.
        QString withExtension;
        int extended = 0;
        int filled = 0;
        for (const QString &cell : cells) {
            if (cell.isEmpty())
                continue;
            ++filled;
            const QString ext = extensionOf(cell);
            if (ext.isEmpty())
                continue;
            ++extended;
            // Only the first such cell is kept, as the example; its stem is the cell without the
            // extension found.
            if (withExtension.isEmpty() && oldNames.contains(cell.left(cell.size() - ext.size())))
                withExtension = cell;
        }
        // Counted before any other test, so a column of blanks is reported as empty even if other
        // columns hold the names.
        if (filled == 0)
            return QStringLiteral("，所选的旧名称一列是空的");
        if (!withExtension.isEmpty())
            return QStringLiteral("，表中的旧名称带有与文件不同的后缀名（如%1）").arg(quoted(withExtension));
        for (const QString &cell : cells) {
            if (!cell.isEmpty() && folded.contains(cell.toCaseFolded()))
                return QStringLiteral("，表中的旧名称与文件名只有大小写不同（如%1）").arg(quoted(cell));
        }
        for (const QString &cell : cells) {
            const QString trimmed = cell.trimmed();
            if (trimmed != cell && (oldNames.contains(trimmed) || wholeNames.contains(trimmed)))
                return QStringLiteral("，表中的旧名称前后带有空格（如%1）").arg(quoted(cell));
        }
        // The old names in another column: the columns chosen the wrong way.
        for (int c = 0; c < fields.size(); ++c) {
            if (c == oldCol)
                continue;
            for (qsizetype r = 0; r < records; ++r) {
                const QString cell = table.cellText(r, c);
                if (!cell.isEmpty() && (oldNames.contains(cell) || wholeNames.contains(cell))) {
                    return fields.at(c) == newField
                               ? QStringLiteral("，文件的旧名称在“%1”一列中，两列可能选反了").arg(newField)
                               : QStringLiteral("，文件的旧名称在“%1”一列中").arg(fields.at(c));
                }
            }
        }
        // More than half of the filled cells: with 5 filled and 3 extended, 6 > 5 gives this
        // reason. find_if always finds a cell here, since extended is at least one.
        if (extended * 2 > filled)
            return QStringLiteral("，表中的旧名称带有后缀名（如%1）")
                .arg(quoted(*std::find_if(cells.cbegin(), cells.cend(),
                                          [](const QString &c) { return !extensionOf(c).isEmpty(); })));
    } catch (const CommandError &) {
        return QString();
    }
    return QString();
}

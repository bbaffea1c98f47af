// newname_undo: taking back an 自动编号 over 100,000 rows, against copying
// the new-name column once.
#include "bench.h"

#include "core/numbering.h"
#include "core/renamelist.h"

#include <QStringList>
#include <vector>

namespace {

const int kRows = 100000;

void benchNewNameUndo()
{
    QStringList paths;
    paths.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        paths << QStringLiteral("/home/user/照片/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
    RenameList list;
    list.fillGrid(paths);
    // Names typed by hand before the numbering, so the step holds real texts.
    for (int r = 1; r <= kRows; r += 3)
        list.setCellQuiet(ColNewName, r, QStringLiteral("旧名%1").arg(r));
    list.cellsChanged(1, kRows, ColNewName, ColNewName);
    NumberingRule rule;
    rule.prefix = QStringLiteral("照片");
    rule.startText = QStringLiteral("000001");
    rule.firstRow = 1;
    rule.lastRow = kRows;
    const double ours = medianMs(7, [&] {
        const NameChange step(list);
        applyNumbering(list, rule);
    }, [&] { list.undoNames(); });
    // The plain way to keep a column to go back to: one copy of its texts.
    std::vector<QString> column;
    column.reserve(kRows);
    for (int r = 1; r <= kRows; ++r)
        column.push_back(list.Cells(ColNewName, r));
    std::vector<QString> copy;
    const double base = medianMs(7, [&] { copy = {}; }, [&] { copy = column; });
    reportBench("newname_undo", kRows, ours, base);
}

BenchRegistrar newNameUndo("newname_undo", benchNewNameUndo);

} // namespace

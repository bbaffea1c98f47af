#include "core/batchrun.h"

#include "core/fileops.h"
#include "core/renamelist.h"

#include <QElapsedTimer>
#include <QScopeGuard>

QString outcomeUnchanged()
{
    return QStringLiteral("保持不变");
}

QString outcomeSuccess()
{
    return QStringLiteral("成功");
}

QString outcomeFailure()
{
    return QStringLiteral("失败,文件重复");
}

QString failureLine(const QString &oldPath, const QString &newPath)
{
    return oldPath + QLatin1String("-->") + newPath + QStringLiteral(" 原因:") + outcomeFailure();
}

QString summaryText(int successCount)
{
    return QStringLiteral("成功替换 ") + QString::number(successCount) + QStringLiteral(" 个文件");
}

bool isUnsafeNewName(const QString &newName, const QString &ext)
{
    const auto unsafeChars = [](const QString &t) {
        return t.contains(QLatin1Char('/')) || t.contains(QChar(0));
    };
    if (unsafeChars(newName) || unsafeChars(ext))
        return true;
    const qsizetype n = newName.size() + ext.size();
    if (n == 0 || n > 2)
        return false;
    const QString name = newName + ext;
    return name == QLatin1String(".") || name == QLatin1String("..");
}

BatchOutcome runBatch(RenameList &list, BatchKind kind, const QString &targetDir, FileOps &ops,
                      const std::function<void(const BatchProgress &)> &tick, int tickMs)
{
    BatchOutcome out;
    const QString unchanged = outcomeUnchanged();
    const QString success = outcomeSuccess();
    const QString failure = outcomeFailure();
    const QString badName = QStringLiteral("名称无效");
    const int rowCount = list.RowCount();  // read once

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    int announced = 0;  // rows up to here have been announced to the views
    const auto report = [&](int row) {
        // Results written quietly become visible once per tick, not per row.
        if (row > announced)
            list.cellsChanged(announced + 1, row, ColOldName, ColResult);
        announced = row;
        if (tick)
            tick(BatchProgress{row, &out.failureText});
    };
    const auto reportInTime = [&](int row) {
        const qint64 now = clock.elapsed();
        if (now - lastTick >= tickMs) {
            lastTick = now;
            report(row);
        }
    };
    // A large file copies in pieces; the rows before it are done meanwhile.
    int row = 1;
    ops.setTick([&] { reportInTime(row - 1); });
    const auto noTick = qScopeGuard([&ops] { ops.setTick({}); });

    QString why;
    for (; row < rowCount; ++row) {
        const QString newName = list.Cells(ColNewName, row);
        const QString oldPath = list.OldPath(row);
        const QString newPath =
            list.NewPath(row, kind == BatchKind::Rename ? list.Cells(ColDir, row) : targetDir);
        const QString *outcome = &unchanged;
        why.clear();
        if (!newName.isEmpty() && oldPath != newPath) {
            bool ok = false;
            if (isUnsafeNewName(newName, list.Cells(ColExt, row)))
                why = badName;
            else if (kind == BatchKind::Rename)
                ok = ops.rename(oldPath, newPath, &why);
            else
                ok = ops.copy(oldPath, newPath, &why);
            if (ok) {
                outcome = &success;
                ++out.successCount;  // why may hold a reservation of the copy
            } else {
                outcome = &failure;
                ++out.failureCount;
                out.failureText += failureLine(oldPath, newPath);
                out.failureText += QLatin1Char('\n');
            }
        }
        list.setCellQuiet(ColResult, row, *outcome);
        list.setResultTipQuiet(row, why);
        if (kind == BatchKind::Rename && outcome == &success) {
            RenameRecord rec;
            rec.dir = list.Cells(ColDir, row);
            rec.oldName = list.Cells(ColOldName, row);
            rec.newName = newName;
            rec.ext = list.Cells(ColExt, row);
            rec.known = ops.probe(newPath, &rec.id);
            out.renamed.push_back(std::move(rec));
            list.setCellQuiet(ColOldName, row, newName);
        }
        reportInTime(row);
    }
    report(rowCount - 1);
    return out;
}

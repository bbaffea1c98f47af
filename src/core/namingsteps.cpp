/*
 * Runs the naming steps one after another on the rename list and builds each step's status text.
 * applyNamingSteps chains the steps: before every step after the first, it moves each row's
 * current name into the old-name column, so that step reads the previous result. Meanwhile realOld
 * keeps the files' true old names, which are used for fact lookups and put back at the end.
 * runStep checks a step with namingStepProblem and then dispatches by kind; template and table
 * steps get file facts and tables through NamingServices. The rows each step reports decide which
 * rows the optional collision numbering may touch afterwards.
 */
#include "core/namingsteps.h"

#include "core/errors.h"
#include "core/lookup.h"
#include "core/lookupcontains.h"
#include "core/lookuphint.h"
#include "core/lookupkeys.h"
#include "core/namecollide.h"
#include "core/numbering.h"
#include "core/renamelist.h"

namespace {

// A column as the user names it: a field of that name, else a column letter
// (A, B, …, AA) counted from the first field.
QString fieldNamed(const QStringList &fields, const QString &given, int fallback)
{
    // An empty name picks the field at fallback (0 for the old column, 1 for the new), or an empty
    // string when the table has fewer fields.
    if (given.isEmpty())
        return fallback < fields.size() ? fields.at(fallback) : QString();
    // A real field name wins over a column letter, so a field actually called "B" is used by its
    // name.
    if (fieldIndex(fields, given) >= 0)
        return given;
    // Letters count in bijective base 26: "A" is 1, "Z" is 26, "ab" is 1*26+2 = 28, which is
    // fields.at(27); lower case counts the same through toUpper, and more than three characters
    // never count as letters.
    qsizetype index = 0;
    bool letters = given.size() <= 3;
    for (const QChar c : given) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') {
            letters = false;
            break;
        }
        index = index * 26 + (u - u'A' + 1);
    }
    // A letter past the last field, or any text that is not letters, falls through unchanged.
    if (letters && index >= 1 && index <= fields.size())
        return fields.at(index - 1);
    return given;  // tableFields names the missing field
}

// The data rows' current names: the new name a step wrote, else the old one.
QString currentName(const RenameList &list, int row)
{
    // An empty new name means no step has written the row yet, so the old-name column stands for
    // it.
    const QString n = list.Cells(ColNewName, row);
    return n.isEmpty() ? list.Cells(ColOldName, row) : n;
}

// The files' paths, whatever names the steps before gave the rows.
QStringList realPaths(const RenameList &list, int first, int last, const std::vector<QString> &realOld)
{
    QStringList paths;
    paths.reserve(last - first + 1);
    for (int r = first; r <= last; ++r) {
        // Once realOld is filled, the old-name column holds an earlier step's result, so the path
        // is rebuilt from the true old name; realOld starts at row 1, hence r - 1.
        paths << (realOld.empty() ? list.OldPath(r)
                                  : list.Cells(ColDir, r) + realOld[size_t(r - 1)] + list.Cells(ColExt, r));
    }
    return paths;
}

StepReport runTemplate(RenameList &list, const NamingStep &step, const NamingServices &sv,
                       const std::vector<QString> &realOld)
{
    // An invalid template throws before any row is touched.
    const NameTemplate t(step.templateText);
    if (!t.isValid())
        throw CommandError(QStringLiteral("模板有误：") + t.error());
    StepReport report;
    // Row 0 is not a data row, so fewer than two rows means nothing to name and an empty report.
    if (list.RowCount() < 2)
        return report;
    int first = step.firstRow;
    int last = step.lastRow;
    clampRowRange(list, first, last);
    std::vector<const FileFacts *> facts;
    // Facts are read only when the fields need more than the row itself and a facts service
    // exists; otherwise templateNames gets an empty vector.
    if (t.groups() && sv.facts)
        facts = sv.facts(realPaths(list, first, last, realOld), t.groups());
    const std::vector<std::optional<QString>> names = templateNames(list, t, first, last, facts);
    // Only rows whose template was filled are reported; rows lacking a field stay out, so the
    // collision numbering skips them.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i])
            report.rows.push_back(first + int(i));
    }
    const TemplateCount count = writeTemplateNames(list, first, names, sv.tick);
    report.written = count.written;
    report.status = templateStatus(count.written, count.lacking);
    return report;
}

StepReport runTable(RenameList &list, const NamingStep &step, const NamingServices &sv,
                    const std::vector<QString> &realOld)
{
    // Without a table service the step cannot run; sv.table itself may also throw with the
    // window's message.
    if (!sv.table)
        throw CommandError(QStringLiteral("不能读取对应表"));
    const RecordTable &table = sv.table(step.table);
    const QStringList fields = table.fieldNames();
    // By default the first field holds the old names and the second the new ones.
    const QString oldField = fieldNamed(fields, step.table.oldColumn, 0);
    const QString newField = fieldNamed(fields, step.table.newColumn, 1);
    const FieldPair cols = tableFields(table, oldField, newField);
    StepReport report;
    int ambiguous = 0;
    int lacking = 0;
    const int last = list.RowCount() - 1;
    // Three ways to match: by keys built from a template for every data row, by a table entry
    // contained in the name, or by the exact old name.
    if (!step.table.lookupTemplate.isEmpty()) {
        const NameTemplate t(step.table.lookupTemplate);
        std::vector<const FileFacts *> facts;
        // last >= 1 guards a list without data rows; keys then stays empty.
        if (t.groups() && sv.facts && last >= 1)
            facts = sv.facts(realPaths(list, 1, last, realOld), t.groups());
        std::vector<std::optional<QString>> keys;
        if (last >= 1)
            keys = templateNames(list, t, 1, last, facts);
        const KeyFillCount filled = fillFromTableByKeys(list, table, oldField, newField, keys, step.table.contains,
                                                        &report.rows, sv.tick);
        report.written = filled.written;
        ambiguous = filled.ambiguous;
        lacking = filled.lacking;
    } else if (step.table.contains) {
        const TableFillCount filled = fillFromTableContains(
            list, table, oldField, newField, ContainsOptions{step.table.replacePart}, sv.tick, &report.rows);
        report.written = filled.written;
        ambiguous = filled.ambiguous;
    } else {
        report.written = fillFromTable(list, table, oldField, newField, sv.tick, &report.rows);
    }
    report.status = QStringLiteral("使用对应表对应 %1 个文件").arg(report.written);
    // The reasons look at the old names; a lookup by a file's inside has its own keys.
    if (report.written == 0 && ambiguous == 0 && step.table.lookupTemplate.isEmpty())
        report.status += noMatchReason(list, table, oldField, newField);
    if (ambiguous > 0)
        report.status += QStringLiteral("，%1 个文件含有多个同样长的名称，未填写").arg(ambiguous);
    if (lacking > 0)
        report.status += QStringLiteral("，%1 个缺少所需信息").arg(lacking);
    // Duplicate old-name entries and formula cells without results are reported whichever matching
    // mode ran.
    const int repeated = table.recordIndex(cols.oldCol)->repeatedCount();
    if (repeated > 0)
        report.status += QStringLiteral("，%1 个旧名称在表中出现多次").arg(repeated);
    const int uncomputed = table.uncomputedCount(cols.oldCol) + table.uncomputedCount(cols.newCol);
    if (uncomputed > 0) {
        report.notice = QStringLiteral("对应表的这两列中有 %1 个单元格是没有计算结果的公式，它们按空白处理。"
                                       "在表格程序中打开并保存这个文件，即可算出这些公式的结果。")
                            .arg(uncomputed);
    }
    return report;
}

StepReport runStep(RenameList &list, const NamingStep &step, const NamingServices &sv,
                   const std::vector<QString> &realOld)
{
    // Every step is checked before it touches the list, so a bad start text, pattern or template
    // throws CommandError with no row written.
    const QString problem = namingStepProblem(step);
    if (!problem.isEmpty())
        throw CommandError(problem);
    StepReport report;
    switch (step.kind) {
    case NamingStep::Template:
        return runTemplate(list, step, sv, realOld);
    case NamingStep::Number: {
        NumberingRule rule;
        rule.prefix = step.prefix;
        rule.startText = step.startText;
        rule.increment = step.increment;
        // The range is clamped to the data rows; max(..., 1) keeps lastRow at 1 on an empty list.
        rule.firstRow = std::max(step.firstRow, 1);
        rule.lastRow = std::min(step.lastRow, std::max(list.RowCount() - 1, 1));
        // applyNumbering's result is not checked: namingStepProblem already rejected any start
        // text that parseStartText refuses.
        if (list.RowCount() >= 2) {
            applyNumbering(list, rule, sv.tick);
            // Reported rows run top to bottom whichever way the range was given, the order
            // applyNumbering writes in.
            for (int r = std::min(rule.firstRow, rule.lastRow); r <= std::max(rule.firstRow, rule.lastRow); ++r)
                report.rows.push_back(r);
        }
        report.written = int(report.rows.size());
        report.status = numberingStatus(report.written);
        return report;
    }
    case NamingStep::Replace:
        report.written = applyReplace(list, NameReplacer(step.replace), step.firstRow, step.lastRow, &report.rows);
        report.status = replaceStatus(report.written);
        return report;
    case NamingStep::Case:
        // Case and Repair leave report.rows empty, so the collision numbering never picks their
        // rows.
        report.written = applyCase(list, step.caseMode);
        report.status = caseStatus(report.written);
        return report;
    case NamingStep::Repair: {
        // No encoding given means automatic detection.
        const RepairCount count = applyRepair(list, step.encoding.value_or(LegacyEncoding::Auto));
        report.written = count.repaired;
        report.status = repairStatus(count);
        return report;
    }
    case NamingStep::Table:
        return runTable(list, step, sv, realOld);
    }
    // Reached only for a kind the switch does not list, giving an empty report.
    return report;
}

} // namespace

QString namingStepProblem(const NamingStep &step)
{
    switch (step.kind) {
    case NamingStep::Template: {
        const NameTemplate t(step.templateText);
        return t.isValid() ? QString() : QStringLiteral("模板有误：") + t.error();
    }
    case NamingStep::Number:
        return parseStartText(step.startText) ? QString() : QStringLiteral("起始编号只允许数字");
    case NamingStep::Replace: {
        const NameReplacer r(step.replace);
        return r.isValid() ? QString() : QStringLiteral("正则表达式有误：") + r.error();
    }
    case NamingStep::Table: {
        // Exact and containment matching have nothing to check here; the table itself is read only
        // when the step runs.
        if (step.table.lookupTemplate.isEmpty())
            return QString();
        const NameTemplate t(step.table.lookupTemplate);
        return t.isValid() ? QString() : QStringLiteral("模板有误：") + t.error();
    }
    // Case and Repair have no input that can be wrong.
    default:
        return QString();
    }
}

std::vector<StepReport> applyNamingSteps(RenameList &list, const std::vector<NamingStep> &steps,
                                         bool numberCollisions, const NamingServices &services,
                                         int *collided)
{
    std::vector<StepReport> reports;
    // Row 0 is not data, so rows counts data rows; realOld and written are indexed by row - 1.
    const int rows = list.RowCount() - 1;
    // From the second step on, the old-name column holds the names so far, so
    // that every rule reads the result of the one before; the real old names
    // come back at the end.
    std::vector<QString> realOld;
    // A mark is set once any step gives the row a new name and is never cleared, so a row written
    // early keeps its result when later steps pass it by.
    std::vector<char> written(size_t(std::max(rows, 0)), 0);
    const auto noteWritten = [&] {
        for (int r = 1; r <= rows; ++r) {
            if (!list.Cells(ColNewName, r).isEmpty())
                written[size_t(r - 1)] = 1;
        }
    };
    // Puts the true old names back and leaves the chained result as the new name for marked rows,
    // empty for the rest. Example: row 3 is "a", step 1 writes "b", step 2 writes "c", giving old
    // "a" and new "c"; if step 2 skips it, the new name is "b". After a single step realOld is
    // empty and nothing moves.
    const auto restore = [&] {
        if (realOld.empty())
            return;
        for (int r = 1; r <= rows; ++r) {
            const QString name = currentName(list, r);
            list.setCellQuiet(ColOldName, r, realOld[size_t(r - 1)]);
            list.setCellQuiet(ColNewName, r, written[size_t(r - 1)] ? name : QString());
        }
        // The quiet writes send no change notice, so one cellsChanged covers every row and both
        // columns.
        list.cellsChanged(1, rows, ColOldName, ColNewName);
        realOld.clear();
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        // The previous results become the old names and the new-name column is emptied, so each
        // later step reads them and what it writes shows up as new; realOld is captured only
        // before the first such move.
        if (i > 0 && rows > 0) {
            noteWritten();
            if (realOld.empty()) {
                realOld.reserve(size_t(rows));
                for (int r = 1; r <= rows; ++r)
                    realOld.push_back(list.Cells(ColOldName, r));
            }
            for (int r = 1; r <= rows; ++r) {
                list.setCellQuiet(ColOldName, r, currentName(list, r));
                list.setCellQuiet(ColNewName, r, QString());
            }
        }
        try {
            reports.push_back(runStep(list, steps[i], services, realOld));
        } catch (...) {
            restore();
            throw;
        }
    }
    // The last step's writes must be marked here, since the loop marks only before steps after the
    // first.
    noteWritten();
    restore();
    int numbered = 0;
    if (numberCollisions && services.folderNames) {
        // Case and repair write every row they look at; the window offers the
        // numbering with the other commands only.
        std::vector<char> stepWrote(size_t(std::max(rows, 0)), 0);
        for (const StepReport &report : reports) {
            for (const int r : report.rows)
                stepWrote[size_t(r - 1)] = 1;
        }
        // Rows go to the numbering in ascending order, and only those some step reported.
        std::vector<int> rowsWritten;
        for (int r = 1; r <= rows; ++r) {
            if (stepWrote[size_t(r - 1)])
                rowsWritten.push_back(r);
        }
        numbered = numberWrittenCollisions(list, rowsWritten, services.folderNames);
    }
    // collided gets 0 when numbering is off or no folder service exists.
    if (collided)
        *collided = numbered;
    return reports;
}

QString templateStatus(int written, int lacking)
{
    QString text = QStringLiteral("按模板生成 %1 个文件名").arg(written);
    // The lacking part is added only when some rows were skipped.
    if (lacking > 0)
        text += QStringLiteral("，%1 个缺少所需信息").arg(lacking);
    return text;
}

QString replaceStatus(int written)
{
    return QStringLiteral("替换 %1 个文件名").arg(written);
}

QString caseStatus(int changed)
{
    return QStringLiteral("改变 %1 个文件名的大小写").arg(changed);
}

QString repairStatus(const RepairCount &count)
{
    QString text = QStringLiteral("修复 %1 个文件名").arg(count.repaired);
    if (count.leftAlone > 0)
        text += QStringLiteral("，%1 个保持原样").arg(count.leftAlone);
    return text;
}

QString numberingStatus(int written)
{
    return QStringLiteral("自动编号 %1 个文件名").arg(written);
}

QString collisionsNote(int count)
{
    // Empty for zero, so callers can append it to any status without a check.
    return count > 0 ? QStringLiteral("，%1 个重名已加序号").arg(count) : QString();
}

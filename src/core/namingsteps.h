// The naming steps of the window's commands (命名模板, 自动编号, 查找替换, 大小写,
// 乱码修复, 对应表) as plain values, applied to the rename list one after the
// other, each with the status text the window shows for it. The window and
// the command line both run them through here.
#pragma once

#include "core/nametemplate.h"
#include "core/namerules.h"

#include <QString>
#include <QStringList>
#include <climits>
#include <functional>
#include <optional>
#include <vector>

class RecordTable;
class RenameList;

struct TableStep {
    QString file;
    QString sheet;       // empty: the workbook's first sheet
    QString oldColumn;   // a field name, or a column letter; empty: the first field
    QString newColumn;   // empty: the second field
    int headerRow = 1;
    bool contains = false;
    bool replacePart = false;
    // 用什么查找: a template filled from each file instead of its old name.
    QString lookupTemplate;
};

struct NamingStep {
    enum Kind { Template, Number, Replace, Case, Repair, Table };
    Kind kind = Template;
    QString templateText;              // Template
    QString prefix, startText;         // Number
    int increment = 1;
    ReplaceRule replace;               // Replace
    CaseMode caseMode = CaseMode::Lower;
    std::optional<LegacyEncoding> encoding;  // Repair; none: 自动判断
    TableStep table;                   // Table
    // The rows the step writes (from 1), as the dialogs' ranges; clamped.
    int firstRow = 1;
    int lastRow = INT_MAX;
};

// What the steps need from outside core: the facts of files for templates,
// a table for 对应表, a folder's names for the collision numbering, and a
// call now and then while a step works through a long list.
struct NamingServices {
    std::function<std::vector<const FileFacts *>(const QStringList &paths, quint8 groups)> facts;
    // Throws CommandError with the window's message when the table cannot be read.
    std::function<const RecordTable &(const TableStep &)> table;
    std::function<std::vector<QString>(const QString &folder)> folderNames;
    std::function<void()> tick;
};

struct StepReport {
    QString status;     // as the window's status bar says it
    QString notice;     // a 提示 the window would show besides, or empty
    int written = 0;
    std::vector<int> rows;  // the rows the step wrote, in order
};

// Bad input found before anything is written, in the 提示 box's words.
// Empty when the step can run.
QString namingStepProblem(const NamingStep &step);

// Runs the steps in order, each on the names the one before left (a row no
// step has written yet offers its old name), and writes the last result into
// ColNewName of every row some step wrote. With numberCollisions the rows
// the steps wrote then get "_1", "_2", … where their names collide, as the
// check box 重名时依次加序号 does; other rows keep their names. Throws CommandError (a bad step, an unreadable table);
// the list is left as it was before the failing step then.
std::vector<StepReport> applyNamingSteps(RenameList &list, const std::vector<NamingStep> &steps,
                                         bool numberCollisions, const NamingServices &services,
                                         int *collided = nullptr);

// The status texts of the commands.
QString templateStatus(int written, int lacking);
QString replaceStatus(int written);
QString caseStatus(int changed);
QString repairStatus(const RepairCount &count);
QString numberingStatus(int written);
// "，K 个重名已加序号", empty for none.
QString collisionsNote(int count);

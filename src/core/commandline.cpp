/*
 * Turns namesmith's argument list into a CommandLine and supplies the help, version and directory
 * type texts. parseCommandLine first splits bundled one-letter flags, then reads each argument as
 * a path or as an option whose fixed value count comes from valueCount. It builds naming steps in
 * argument order, and modifiers such as --regex or --sheet attach to the nearest earlier step of
 * their kind or wait for the next one. Checks on option combinations run after the loop, and any
 * error leaves only the first bilingual message. collectOpenedPaths resolves paths against a
 * working directory, scans folders through the given lister and returns sorted paths without
 * duplicates.
 */
#include "core/commandline.h"

#include "core/filenamebytes.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The flags of one letter that may go together (-Ra).
const char kFlagLetters[] = "EiRaujq";

// Only the letters listed have long forms; any other gives an empty name, which valueCount does
// not know, so "-x" fails as an unknown option quoted as typed.
QString longOf(QChar shortName)
{
    switch (shortName.unicode()) {
    case 't': return QStringLiteral("--template");
    case 'n': return QStringLiteral("--number");
    case 'r': return QStringLiteral("--replace");
    case 'E': return QStringLiteral("--regex");
    case 'i': return QStringLiteral("--ignore-case");
    case 'c': return QStringLiteral("--case");
    case 'T': return QStringLiteral("--table");
    case 'R': return QStringLiteral("--recursive");
    case 'a': return QStringLiteral("--apply");
    case 'u': return QStringLiteral("--undo");
    case 'j': return QStringLiteral("--json");
    case 'q': return QStringLiteral("--quiet");
    case 'h': return QStringLiteral("--help");
    case 'V': return QStringLiteral("--version");
    default: return QString();
    }
}

// How many values each option takes.
int valueCount(const QString &name)
{
    // Each option's fixed value count: 0 for switches, 3 for --number (prefix, start, step), 2 for
    // --replace (find, replacement). A name missing here gives -1 and is reported as unknown
    // before any branch in parseCommandLine sees it.
    static const QHash<QString, int> counts = {
        {QStringLiteral("--sheets"), 1},      {QStringLiteral("--show-table"), 1},
        {QStringLiteral("--sheet"), 1},       {QStringLiteral("--header-row"), 1},
        {QStringLiteral("--template"), 1},    {QStringLiteral("--number"), 3},
        {QStringLiteral("--replace"), 2},     {QStringLiteral("--regex"), 0},
        {QStringLiteral("--ignore-case"), 0}, {QStringLiteral("--first"), 0},
        {QStringLiteral("--case"), 1},        {QStringLiteral("--repair"), 1},
        {QStringLiteral("--table"), 1},       {QStringLiteral("--old-column"), 1},
        {QStringLiteral("--new-column"), 1},  {QStringLiteral("--contains"), 0},
        {QStringLiteral("--replace-part"), 0}, {QStringLiteral("--recursive"), 0},
        {QStringLiteral("--type"), 1},        {QStringLiteral("--apply"), 0},
        {QStringLiteral("--copy-to"), 1},     {QStringLiteral("--overwrite"), 0},
        {QStringLiteral("--no-overwrite"), 0}, {QStringLiteral("--undo"), 0},
        {QStringLiteral("--list"), 1},        {QStringLiteral("--json"), 0},
        {QStringLiteral("--csv"), 0},         {QStringLiteral("--quiet"), 0},
        {QStringLiteral("--rows"), 1},        {QStringLiteral("--number-collisions"), 0},
        {QStringLiteral("--lookup"), 1},
    };
    return counts.value(name, -1);
}

bool parseInt(const QString &text, int *value)
{
    // Spaces around the number are allowed (" 5 " reads 5); on failure *value keeps what it held.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

} // namespace

CommandLine parseCommandLine(const QStringList &args)
{
    CommandLine cl;
    bool optionsEnded = false;
    bool sheetGiven = false;
    bool headerRowGiven = false;
    bool batch = false;
    // The --rows range defaults to every row and is copied into the steps only after all arguments
    // are read, so --rows applies wherever it stands on the line.
    int firstRow = 1;
    int lastRow = INT_MAX;
    // Only the first failure is kept: later calls return at once, so the message names the
    // earliest problem, as a Chinese line, an English line and a usage line.
    const auto fail = [&cl](const QString &zh, const QString &en) {
        if (cl.action == CommandLine::Error)
            return;
        cl.action = CommandLine::Error;
        cl.error = QStringLiteral("namesmith: %1\n"
                                  "namesmith: %2\n"
                                  "用法 / Usage: namesmith [选项 / OPTION...] [路径 / PATH...]"
                                  "（详见 / see: namesmith --help）\n")
                       .arg(zh, en);
    };
    // The table options' actions; a second one, or one beside paths, is an error.
    const auto setAction = [&](CommandLine::Action action, const QString &option) {
        // An Error is never overwritten, so a later table option cannot hide an earlier failure.
        if (cl.action == CommandLine::Sheets || cl.action == CommandLine::ShowTable)
            fail(QStringLiteral("%1 不能与 --sheets 或 --show-table 同用").arg(option),
                 QStringLiteral("%1 cannot go with --sheets or --show-table").arg(option));
        else if (cl.action != CommandLine::Error)
            cl.action = action;
    };
    const auto setMode = [&](CommandLine::Mode mode, const QString &option) {
        // Giving the same mode twice (--apply -a) is accepted; only a different mode after the
        // first one fails.
        if (cl.mode != CommandLine::Plan && cl.mode != mode)
            fail(QStringLiteral("--apply、--copy-to 和 --undo 只能选一个：%1").arg(option),
                 QStringLiteral("--apply, --copy-to and --undo exclude each other: %1").arg(option));
        cl.mode = mode;
    };
    // Modifiers given before their step wait for it.
    ReplaceRule pendingReplace;
    // replacePending and tablePending mark that pendingReplace and pendingTable hold modifiers
    // given before any --replace or --table; the next such step takes them over and clears the
    // mark.
    bool replacePending = false;
    bool pendingIgnoreCase = false;
    TableStep pendingTable;
    bool tablePending = false;
    bool regexGiven = false, ignoreCaseGiven = false, firstGiven = false;
    bool columnGiven = false, containsGiven = false, replacePartGiven = false;
    // The search runs from the end, so a modifier belongs to the latest step of its kind already
    // read.
    const auto lastStep = [&cl](NamingStep::Kind kind) -> NamingStep * {
        for (auto it = cl.steps.rbegin(); it != cl.steps.rend(); ++it) {
            if (it->kind == kind)
                return &*it;
        }
        return nullptr;
    };
    const auto replaceRule = [&]() -> ReplaceRule & {
        if (NamingStep *s = lastStep(NamingStep::Replace))
            return s->replace;
        // Without an earlier Replace step the modifier waits in pendingReplace: "-E -r a b" makes
        // that replace a regular expression.
        replacePending = true;
        return pendingReplace;
    };
    const auto tableStep = [&]() -> TableStep & {
        if (NamingStep *s = lastStep(NamingStep::Table))
            return s->table;
        // Likewise "--sheet S -T t.xlsx" gives that table the sheet S.
        tablePending = true;
        return pendingTable;
    };

    // Short flags written together are taken one by one.
    QStringList expanded;
    // An argument like "-Ra" is split into "-R" and "-a" only when every letter after the dash is
    // a value-less flag from kFlagLetters; "-n5" stays whole and later fails as an unknown option.
    // Everything from "--" on is copied untouched, so a "-Ra" after it stays a path.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--")) {
            expanded << args.mid(i);
            break;
        }
        if (a.size() > 2 && a.startsWith(QLatin1Char('-')) && a.at(1) != QLatin1Char('-')) {
            bool allFlags = true;
            for (qsizetype k = 1; k < a.size(); ++k)
                allFlags = allFlags && a.at(k).unicode() < 128 && std::strchr(kFlagLetters, char(a.at(k).unicode()));
            if (allFlags) {
                for (qsizetype k = 1; k < a.size(); ++k)
                    expanded << QStringLiteral("-") + a.at(k);
                continue;
            }
        }
        expanded << a;
    }

    for (qsizetype i = 0; i < expanded.size(); ++i) {
        const QString &a = expanded.at(i);
        // Any argument not starting with "-", and a lone "-", is a path wherever it stands among
        // the options; after "--" every argument is one.
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            cl.paths << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Only long options split at "=": "--sheet=Data" gives --sheet the value Data, while
        // "-t=x" is read whole and fails as unknown.
        const qsizetype eq = a.startsWith(QLatin1String("--")) ? a.indexOf(QLatin1Char('=')) : -1;
        QString name = eq < 0 ? a : a.left(eq);
        if (name.size() == 2 && name.at(0) == QLatin1Char('-'))
            name = longOf(name.at(1));
        // --help and --version win over everything else on the line, earlier errors included: the
        // result is reset and returned at once.
        if (name == QLatin1String("--help")) {
            cl = CommandLine();
            cl.action = CommandLine::Help;
            return cl;
        }
        if (name == QLatin1String("--version")) {
            cl = CommandLine();
            cl.action = CommandLine::Version;
            return cl;
        }
        const int count = valueCount(name);
        if (count < 0) {
            fail(QStringLiteral("未知选项 %1").arg(a), QStringLiteral("unknown option %1").arg(a));
            continue;
        }
        QStringList values;
        // A value after "=" is allowed only for options of one value; "--regex=1" and "--number=a"
        // fail.
        if (eq >= 0) {
            if (count != 1) {
                fail(QStringLiteral("选项 %1 不能用“=”给值").arg(name),
                     QStringLiteral("option %1 takes no value after \"=\"").arg(name));
                continue;
            }
            values << a.mid(eq + 1);
        } else if (i + count < expanded.size()) {
            values = expanded.mid(i + 1, count);
            i += count;
        } else {
            fail(count == 1 ? QStringLiteral("选项 %1 缺少参数").arg(name)
                            : QStringLiteral("选项 %1 需要 %2 个参数").arg(name).arg(count),
                 count == 1 ? QStringLiteral("option %1 needs a value").arg(name)
                            : QStringLiteral("option %1 needs %2 values").arg(name).arg(count));
            continue;
        }
        const QString value = values.value(0);
        // --sheets and --show-table set the action and the workbook but do not make the line a
        // renaming run.
        if (name == QLatin1String("--sheets")) {
            setAction(CommandLine::Sheets, name);
            cl.workbook = value;
            continue;
        }
        if (name == QLatin1String("--show-table")) {
            setAction(CommandLine::ShowTable, name);
            cl.workbook = value;
            continue;
        }
        if (name == QLatin1String("--sheet")) {
            sheetGiven = true;
            cl.sheet = value;
            // --sheet serves --show-table through cl.sheet and a table step through tableStep();
            // --header-row below does the same.
            tableStep().sheet = value;
            continue;
        }
        if (name == QLatin1String("--header-row")) {
            headerRowGiven = true;
            int n = 0;
            if (!parseInt(value, &n) || n < 1 || n > 1048576) {
                fail(QStringLiteral("标题行“%1”不是 1 到 1048576 之间的整数").arg(value),
                     QStringLiteral("header row \"%1\" is not a whole number from 1 to 1048576").arg(value));
            } else {
                cl.headerRow = n;
                tableStep().headerRow = n;
            }
            continue;
        }
        // Every option past this point, output options such as --json or --quiet included, makes
        // the line a renaming run, which the checks below refuse beside --sheets or --show-table.
        batch = true;
        NamingStep step;
        if (name == QLatin1String("--template")) {
            step.kind = NamingStep::Template;
            step.templateText = value;
            cl.steps.push_back(step);
        } else if (name == QLatin1String("--number")) {
            step.kind = NamingStep::Number;
            step.prefix = values.at(0);
            step.startText = values.at(1);
            // The step is pushed even with a bad increment; the Error set here discards the whole
            // result at the end.
            if (!parseInt(values.at(2), &step.increment) || step.increment < 1 || step.increment > 10000)
                fail(QStringLiteral("递增量“%1”不是 1 到 10000 之间的整数").arg(values.at(2)),
                     QStringLiteral("step \"%1\" is not a whole number from 1 to 10000").arg(values.at(2)));
            cl.steps.push_back(step);
        } else if (name == QLatin1String("--replace")) {
            step.kind = NamingStep::Replace;
            // A --replace takes the modifiers given before it, if any. Letter case then follows
            // pendingIgnoreCase alone, so ignoring case needs a -i before this replace or one
            // after it, which finds this step through lastStep.
            step.replace = replacePending ? pendingReplace : ReplaceRule();
            // Letter case counts unless told otherwise, as in other renamers.
            step.replace.caseSensitive = !(replacePending && pendingIgnoreCase);
            pendingIgnoreCase = false;
            replacePending = false;
            step.replace.find = values.at(0);
            step.replace.replacement = values.at(1);
            if (step.replace.find.isEmpty())
                fail(QStringLiteral("--replace 的查找内容不能为空"), QStringLiteral("--replace needs a text to find"));
            cl.steps.push_back(step);
        } else if (name == QLatin1String("--regex")) {
            regexGiven = true;
            replaceRule().regex = true;
        } else if (name == QLatin1String("--ignore-case")) {
            ignoreCaseGiven = true;
            ReplaceRule &r = replaceRule();
            r.caseSensitive = false;
            // pendingIgnoreCase is true only when this -i went to the waiting rule; a -i on an
            // existing replace step sets that step directly and leaves the flag false.
            pendingIgnoreCase = &r == &pendingReplace;
        } else if (name == QLatin1String("--first")) {
            firstGiven = true;
            replaceRule().firstOnly = true;
        } else if (name == QLatin1String("--case")) {
            step.kind = NamingStep::Case;
            const QString v = value.toLower();
            // English names match in any letter case, the Chinese ones only exactly.
            if (v == QLatin1String("upper") || value == QStringLiteral("大写"))
                step.caseMode = CaseMode::Upper;
            else if (v == QLatin1String("lower") || value == QStringLiteral("小写"))
                step.caseMode = CaseMode::Lower;
            else if (v == QLatin1String("title") || value == QStringLiteral("首字母大写"))
                step.caseMode = CaseMode::Title;
            else
                fail(QStringLiteral("--case 只能是 upper、lower 或 title：%1").arg(value),
                     QStringLiteral("--case takes upper, lower or title: %1").arg(value));
            cl.steps.push_back(step);
        } else if (name == QLatin1String("--repair")) {
            step.kind = NamingStep::Repair;
            // Letter case, dashes and underscores are ignored, so "Shift_JIS", "SJIS" and
            // "shift-jis" all pick ShiftJIS; "auto" sets no encoding on the step.
            const QString v = value.toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
            if (v == QLatin1String("gb18030") || v == QLatin1String("gbk") || v == QLatin1String("gb2312"))
                step.encoding = LegacyEncoding::GB18030;
            else if (v == QLatin1String("big5"))
                step.encoding = LegacyEncoding::Big5;
            else if (v == QLatin1String("shiftjis") || v == QLatin1String("sjis"))
                step.encoding = LegacyEncoding::ShiftJIS;
            else if (v != QLatin1String("auto"))
                fail(QStringLiteral("--repair 只能是 gb18030、big5、shift-jis 或 auto：%1").arg(value),
                     QStringLiteral("--repair takes gb18030, big5, shift-jis or auto: %1").arg(value));
            cl.steps.push_back(step);
        } else if (name == QLatin1String("--table")) {
            step.kind = NamingStep::Table;
            // Table options given before the first --table go to it; later ones go to the nearest
            // table before them.
            step.table = tablePending ? pendingTable : TableStep();
            tablePending = false;
            step.table.file = value;
            cl.steps.push_back(step);
        } else if (name == QLatin1String("--old-column")) {
            columnGiven = true;
            tableStep().oldColumn = value;
        } else if (name == QLatin1String("--new-column")) {
            columnGiven = true;
            tableStep().newColumn = value;
        } else if (name == QLatin1String("--lookup")) {
            columnGiven = true;
            tableStep().lookupTemplate = value;
        } else if (name == QLatin1String("--contains")) {
            containsGiven = true;
            tableStep().contains = true;
        } else if (name == QLatin1String("--replace-part")) {
            replacePartGiven = true;
            tableStep().replacePart = true;
        } else if (name == QLatin1String("--recursive")) {
            cl.recursive = true;
        } else if (name == QLatin1String("--type")) {
            cl.type = value;
            // The type is checked at once through typeMask; a name or mask it cannot read gives an
            // empty mask and fails.
            if (typeMask(value).isEmpty())
                fail(QStringLiteral("未知的文件类型“%1”").arg(value), QStringLiteral("unknown file type \"%1\"").arg(value));
        } else if (name == QLatin1String("--apply")) {
            setMode(CommandLine::Apply, name);
        } else if (name == QLatin1String("--copy-to")) {
            setMode(CommandLine::CopyTo, name);
            cl.copyTo = value;
            // An empty value, as in "--copy-to=", fails here; the mode has already been set.
            if (value.isEmpty())
                fail(QStringLiteral("--copy-to 需要一个目录"), QStringLiteral("--copy-to needs a folder"));
        } else if (name == QLatin1String("--overwrite")) {
            // --overwrite and --no-overwrite may both appear; the last one given decides.
            cl.overwrite = true;
        } else if (name == QLatin1String("--no-overwrite")) {
            cl.overwrite = false;
        } else if (name == QLatin1String("--undo")) {
            setMode(CommandLine::Undo, name);
        } else if (name == QLatin1String("--list")) {
            cl.listFile = value;
            if (value.isEmpty())
                fail(QStringLiteral("--list 需要一个文件名"), QStringLiteral("--list needs a file name"));
        } else if (name == QLatin1String("--json")) {
            cl.output = CommandLine::Json;
        } else if (name == QLatin1String("--csv")) {
            cl.output = CommandLine::Csv;
        } else if (name == QLatin1String("--quiet")) {
            cl.quiet = true;
        } else if (name == QLatin1String("--number-collisions")) {
            cl.numberCollisions = true;
        } else if (name == QLatin1String("--rows")) {
            // The dash is searched from the second character, so a leading "-" is never the
            // separator: "2-10" gives rows 2 to 10, "5-" rows 5 to the end, while "7" and "-3"
            // fail for want of a dash after a number.
            const qsizetype dash = value.indexOf(QLatin1Char('-'), 1);
            bool ok = dash > 0 && parseInt(value.left(dash), &firstRow);
            if (ok && dash == value.size() - 1)
                lastRow = INT_MAX;
            else
                ok = ok && parseInt(value.mid(dash + 1), &lastRow);
            if (!ok || firstRow < 1 || lastRow < 1)
                fail(QStringLiteral("行范围“%1”应写作 起始-终止（从 1 起，如 2-10 或 5-）").arg(value),
                     QStringLiteral("row range \"%1\" is FIRST-LAST from 1 (2-10, or 5- to the end)").arg(value));
        }
    }
    // With --sheets or --show-table only the workbook and, for --show-table, --sheet and
    // --header-row may appear; the checks run in order and only the first that fails is reported.
    if (cl.action == CommandLine::Sheets || cl.action == CommandLine::ShowTable) {
        if (batch)
            fail(QStringLiteral("--sheets 和 --show-table 不能与换名选项同用"),
                 QStringLiteral("--sheets and --show-table cannot go with renaming options"));
        else if (cl.workbook.isEmpty())
            fail(QStringLiteral("没有给出工作簿"), QStringLiteral("no workbook given"));
        else if (!cl.paths.isEmpty())
            fail(QStringLiteral("--sheets 和 --show-table 不接受其他路径：%1").arg(cl.paths.first()),
                 QStringLiteral("--sheets and --show-table take no other path: %1").arg(cl.paths.first()));
        else if (cl.action == CommandLine::ShowTable && !sheetGiven)
            fail(QStringLiteral("--show-table 需要 --sheet 表页名"), QStringLiteral("--show-table needs --sheet NAME"));
        else if (cl.action == CommandLine::Sheets && (sheetGiven || headerRowGiven))
            fail(QStringLiteral("--sheet 和 --header-row 只用于 --show-table 或 --table"),
                 QStringLiteral("--sheet and --header-row go with --show-table or --table"));
    } else if (cl.action != CommandLine::Error) {
        // The renaming checks likewise report one problem: table modifiers without a --table,
        // replace modifiers without a --replace, --undo with steps or paths, or a renaming run
        // with no paths.
        const bool hasTable = lastStep(NamingStep::Table) != nullptr;
        if (!hasTable && (sheetGiven || headerRowGiven || columnGiven || containsGiven || replacePartGiven))
            fail(QStringLiteral("--sheet、--header-row、--old-column、--new-column、--lookup、--contains 和 --replace-part "
                                "只用于 --table 或 --show-table"),
                 QStringLiteral("--sheet, --header-row, --old-column, --new-column, --lookup, --contains and "
                                "--replace-part go with --table or --show-table"));
        else if (!lastStep(NamingStep::Replace) && (regexGiven || ignoreCaseGiven || firstGiven))
            fail(QStringLiteral("--regex、--ignore-case 和 --first 只用于 --replace"),
                 QStringLiteral("--regex, --ignore-case and --first go with --replace"));
        else if (cl.mode == CommandLine::Undo && (!cl.steps.empty() || !cl.paths.isEmpty()))
            fail(QStringLiteral("--undo 不接受路径和换名选项"),
                 QStringLiteral("--undo takes no paths and no naming options"));
        else if (batch && cl.mode != CommandLine::Undo && cl.paths.isEmpty())
            fail(QStringLiteral("没有给出文件或目录"), QStringLiteral("no files or folders given"));
        // A renaming line becomes Batch only when no error was set; a line of paths alone keeps
        // the action CommandLine starts with.
        if (batch)
            cl.action = cl.action == CommandLine::Error ? cl.action : CommandLine::Batch;
    }
    // The row range reaches only template, number and replace steps; case, repair and table steps
    // act on every row.
    for (NamingStep &step : cl.steps) {
        if (step.kind == NamingStep::Template || step.kind == NamingStep::Number
            || step.kind == NamingStep::Replace) {
            step.firstRow = firstRow;
            step.lastRow = lastRow;
        }
    }
    // On error every other field is reset, so a caller never acts on a half-read line; only the
    // message survives.
    if (cl.action == CommandLine::Error) {
        const QString error = cl.error;
        cl = CommandLine();
        cl.action = CommandLine::Error;
        cl.error = error;
    }
    return cl;
}

QString helpText()
{
    return QStringLiteral(
        "用法：namesmith [路径...]\n"
        "      namesmith [选项...] 路径...\n"
        "Usage: namesmith [PATH...]\n"
        "       namesmith [OPTION...] PATH...\n"
        "\n"
        "换名工坊：批量更改文件名。只给路径时打开窗口，给出的每个目录中的全部文件（不含子目录）\n"
        "和给出的每个文件一起调入换名列表，按路径排序。给出下列任一换名选项时不开窗口，\n"
        "在终端里按同样的规则生成新名称，默认只显示计划，不改动任何文件。\n"
        "NameSmith renames many files at once. Given paths only, it opens the window with all files\n"
        "of each given folder (not its subfolders) and each given file, sorted by path. With any\n"
        "option below it runs without a window: by default it only shows the plan and changes nothing.\n"
        "\n"
        "  -h, --help     显示本说明 / show this help\n"
        "  -V, --version  显示版本 / show the version\n"
        "  --             其后的参数都是路径 / every later argument is a path\n"
        "\n"
        "文件 / Files:\n"
        "  -R, --recursive        目录包括子目录 / folders with their subfolders\n"
        "      --type 类型        只取目录中这种类型的文件：“目录”对话框的类型名（图片文件、测序图谱文件、\n"
        "                         序列文件、视频文件、音乐文件、文本文件、全部文件……）或通配符（*.jpg;*.ab1）；\n"
        "                         直接给出的文件不受限制\n"
        "                         only files of this type from folders: a type of the 目录 dialog or a\n"
        "                         mask (*.jpg;*.ab1); files named directly are always taken\n"
        "\n"
        "换名步骤，按给出的顺序，每步作用于上一步的结果 / naming steps, in the order given, each on the\n"
        "result of the one before:\n"
        "  -t, --template 模板    命名模板，如 '{拍摄时间:yyyyMMdd}_{原名}' / a name template\n"
        "  -n, --number 打头字符 起始编号 递增量\n"
        "                         自动编号，如 -n 样品 001 1 / running numbers: PREFIX START STEP\n"
        "  -r, --replace 查找 替换为\n"
        "                         查找替换（区分大小写）/ find and replace (letter case counts)\n"
        "  -E, --regex            查找内容是正则表达式，\\1 或 $1 代表第一个括号 / FIND is a regular expression\n"
        "  -i, --ignore-case      不区分大小写 / ignore letter case\n"
        "      --first            只替换第一处 / only the first match\n"
        "  -c, --case upper|lower|title\n"
        "                         大写、小写、首字母大写 / upper, lower or title case\n"
        "      --repair gb18030|big5|shift-jis|auto\n"
        "                         乱码修复：原来的编码，auto 取最可信的修复 / repair garbled names from\n"
        "                         this encoding; auto takes the likeliest repair\n"
        "  -T, --table 文件       对应表（.xls .xlsx .xlsb .ods .csv …）/ a lookup table\n"
        "      --sheet 表页       对应表的表页（默认第一页）/ its sheet (default: the first)\n"
        "      --old-column 列    旧名称所在的列：字段名或列字母 A、B…（默认第一列）\n"
        "                         the old names' column: field name or letter (default: the first)\n"
        "      --new-column 列    新名称所在的列（默认第二列）/ the new names' column (default: the second)\n"
        "      --header-row 行号  字段名所在的行（默认 1）/ the row of the field names (default 1)\n"
        "      --contains         旧名称中包含表中的名称即可 / a table name inside the old name matches\n"
        "      --replace-part     只替换找到的部分（与 --contains 同用）/ replace only the part found\n"
        "      --lookup 模板      用什么查找：按从每个文件取出的文字查表，如 '{孔位}'（默认旧名称）\n"
        "                         look each file up by a template's text, such as '{孔位}' (default: the old name)\n"
        "      --rows 起始-终止    模板、编号、查找替换只作用于这些行（从 1 起，如 2-10、5-）\n"
        "                         template, numbering and replace write only these rows (2-10, 5-)\n"
        "      --number-collisions\n"
        "                         重名时依次加序号 _1、_2…… / number colliding names _1, _2, …\n"
        "  --regex、--ignore-case、--first 属于它前面最近的 --replace；--sheet 等属于前面最近的 --table\n"
        "  (--regex, --ignore-case, --first go with the nearest --replace before them; --sheet and\n"
        "  the other table options with the nearest --table before them, else the next one)\n"
        "\n"
        "做什么 / what to do (默认只显示计划 / default: show the plan only):\n"
        "  -a, --apply            换名：就地改名，不覆盖已有文件 / rename in place, never replacing\n"
        "      --copy-to 目录     改名另存：复制到这个目录 / copy under the new names into this folder\n"
        "      --overwrite        另存时可以覆盖已有文件 / the copy may replace existing files\n"
        "      --no-overwrite     有文件会被覆盖时什么也不做（默认）/ do nothing when a copy would\n"
        "                         replace a file (the default)\n"
        "  -u, --undo             撤销上一次换名 / take the last rename run back\n"
        "      --list 文件        保存列表为工作簿（.xls，或 .xlsx）/ save the list as a workbook\n"
        "\n"
        "输出 / output:\n"
        "  默认每个文件一行：旧名称 → 新名称 和标记或结果（重复、已存在、非法、过长、后缀重复、\n"
        "  成功、保持不变、失败,原因……），最后一行是状态栏的总结\n"
        "  one line per file: old name -> new name, and its mark or outcome in the window's words,\n"
        "  then the status bar's summary\n"
        "  -j, --json             每个文件一行 JSON：\"old\" \"new\"（带后缀）\"dir\" \"status\"，有原因时\n"
        "                         \"reason\"；不是 UTF-8 的名称中每个这样的字节写作 \\xNN，\n"
        "                         \"old_base64\" \"new_base64\" \"dir_base64\" 给出原样的字节\n"
        "                         one JSON object a line: \"old\", \"new\" (with extension), \"dir\",\n"
        "                         \"status\", \"reason\" where there is one; in a name that is not UTF-8\n"
        "                         each such byte reads \\xNN and \"old_base64\", \"new_base64\",\n"
        "                         \"dir_base64\" hold the exact bytes\n"
        "      --csv              同样的列，CSV（UTF-8，逗号分隔）/ the same as CSV (UTF-8, commas)\n"
        "  -q, --quiet            只输出错误 / print errors only\n"
        "  在终端上超过一秒的工作在标准错误显示进度 / progress on standard error when it is a\n"
        "  terminal and the work takes over a second\n"
        "\n"
        "退出码 / exit status: 0 完成（或计划没有冲突）/ done, or a plan without conflicts;\n"
        "  1 有文件失败或计划有冲突 / some files failed or the plan has conflicts;\n"
        "  2 选项或输入有误（原因在标准错误）/ bad options or input (the reason on standard error);\n"
        "  130 被 Ctrl+C 中断（已换名的文件可以撤销）/ interrupted (what was renamed can be undone)\n"
        "\n"
        "不打开窗口，查看对应表会读到的内容 / what a lookup table reads, without a window:\n"
        "  --sheets 工作簿\n"
        "      逐行列出工作簿的表页名 / print the workbook's sheet names, one a line\n"
        "  --show-table 工作簿 --sheet 表页 [--header-row 行号]\n"
        "      把表页按显示的样子输出为 CSV（UTF-8，逗号分隔），第一行是字段名\n"
        "      print the sheet as shown, as CSV (UTF-8, commas), field names first;\n"
        "      --header-row：字段名所在的行（默认 1）/ the row of the field names (default 1)\n"
        "  出错时在标准错误输出原因，退出码 2 / on error: the reason on standard error, exit status 2\n");
}

QString versionText()
{
    return QStringLiteral("换名工坊 (namesmith) V2.5\n");
}

QString directoryTypeFilter()
{
    // Shown type names and their masks alternate, all joined by "|"; typeMask reads the string two
    // entries at a time.
    return QStringLiteral(
        "图片文件|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif;*.heic;*.heif;*.avif"
        "|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"
        "|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf"
        "|photoshop(*.png)|*.png|Tiff(*.tif)|*.tif|Gif(*.gif)|*.gif|测序图谱文件|*.ab1"
        "|序列文件|*.seq"
        "|视频文件|*.mov;*.mp4;*.m4v;*.3gp;*.mts;*.m2ts;*.avi;*.mkv;*.webm;*.wmv;*.mpg;*.mpeg"
        "|音乐文件|*.mp3;*.flac;*.ogg;*.opus;*.m4a;*.wma;*.wav;*.aac;*.aiff"
        "|文本文件(*.txt)|*.txt|全部文件(*.*)|*.*");
}

QString typeMask(const QString &type)
{
    const QString given = type.trimmed();
    if (given.isEmpty())
        return QString();
    // A name matches as written or, ignoring letter case, by its part before "(", so "tiff" gives
    // "*.tif" and "图片文件" gives its whole list of masks.
    const QStringList parts = directoryTypeFilter().split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString entry = parts.at(i);
        const qsizetype bracket = entry.indexOf(QLatin1Char('('));
        const QString bare = bracket > 0 ? entry.left(bracket).trimmed() : entry;
        if (given == entry || given.compare(bare, Qt::CaseInsensitive) == 0)
            return parts.at(i + 1);
    }
    // A mask of one's own: "*.jpg;*.ab1", also "jpg" or ".jpg"; the scan
    // compares extensions in lower case.
    QStringList masks;
    // Each ";" part of a given mask is lower-cased and written as "*.ext": "JPG;.ab1" becomes
    // "*.jpg;*.ab1". A part holding anything but ASCII letters and digits, a "*" after the "*."
    // other than in "*.*", or a bare "*." makes the whole type unknown, as does text with no part
    // at all.
    for (QString part : given.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        part = part.trimmed().toLower();
        if (part.startsWith(QLatin1String("*.")))
            ;
        else if (part.startsWith(QLatin1Char('.')))
            part.prepend(QLatin1Char('*'));
        else if (std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }))
            part.prepend(QLatin1String("*."));
        else
            return QString();
        if (part.size() < 3 || part.mid(2).contains(QLatin1Char('*')) && part != QLatin1String("*.*"))
            return QString();
        masks << part;
    }
    return masks.join(QLatin1Char(';'));
}

OpenedPaths collectOpenedPaths(const QStringList &paths, const QString &cwd,
                               const std::function<PathKind(const QString &)> &kindOf,
                               DirectoryLister &lister)
{
    // Without a mask every file of a named folder is taken, its subfolders left out.
    return collectOpenedPaths(paths, cwd, kindOf, lister, QStringLiteral("*.*"), false);
}

OpenedPaths collectOpenedPaths(const QStringList &paths, const QString &cwd,
                               const std::function<PathKind(const QString &)> &kindOf,
                               DirectoryLister &lister, const QString &mask, bool subDirs)
{
    OpenedPaths out;
    QStringList found;
    const QStringList extensions = ExtensionList(mask);
    const bool allFiles = isAllFilesList(extensions);
    for (const QString &given : paths) {
        // An empty argument is reported missing as given, as is any path that kindOf reports
        // Missing.
        if (given.isEmpty()) {
            out.missing << given;
            continue;
        }
        // Relative paths are joined to cwd and then cleaned, so "./b" and "a/../b" name the same
        // path and the duplicate check below sees one.
        const QString path = QDir::cleanPath(
            given.startsWith(QLatin1Char('/')) ? given : cwd + QLatin1Char('/') + given);
        switch (kindOf(path)) {
        case PathKind::Missing:
            out.missing << given;
            break;
        case PathKind::Directory:
            ScanDirectory(path, extensions, found, allFiles, subDirs, lister);
            break;
        case PathKind::File:
            // A file named directly is taken whatever the mask.
            found << path;
            break;
        }
    }
    // A file named twice, or also found in a named folder, is listed once.
    QSet<QString> seen;
    // The first occurrence of each path is kept, then sortPaths orders the list, so the order of
    // the arguments does not change the result.
    seen.reserve(found.size());
    for (QString &p : found) {
        if (!seen.contains(p)) {
            seen.insert(p);
            out.files << std::move(p);
        }
    }
    sortPaths(out.files);
    return out;
}

QString localPathOfUrl(const QUrl &url)
{
    // Only file URLs with no host or with localhost give a path; any other URL gives an empty
    // string.
    if (!url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        return {};
    // The path is taken in its percent-encoded form and decoded byte by byte, so bytes that are
    // not UTF-8 reach decodeFileName as they were.
    return decodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

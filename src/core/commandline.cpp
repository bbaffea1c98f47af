#include "core/commandline.h"

#include "core/filenamebytes.h"

#include <QDir>
#include <QSet>
#include <QUrl>

CommandLine parseCommandLine(const QStringList &args)
{
    CommandLine cl;
    bool optionsEnded = false;
    bool sheetGiven = false;
    bool headerRowGiven = false;
    const auto fail = [&cl](const QString &zh, const QString &en) {
        if (cl.action == CommandLine::Error)
            return;
        cl.action = CommandLine::Error;
        cl.error = QStringLiteral("namesmith: %1\n"
                                  "namesmith: %2\n"
                                  "用法 / Usage: namesmith [路径 / PATH...]"
                                  "（详见 / see: namesmith --help）\n")
                       .arg(zh, en);
    };
    // The table options' actions; a second one, or one beside paths, is an error.
    const auto setAction = [&](CommandLine::Action action, const QString &option) {
        if (cl.action == CommandLine::Sheets || cl.action == CommandLine::ShowTable)
            fail(QStringLiteral("%1 不能与 --sheets 或 --show-table 同用").arg(option),
                 QStringLiteral("%1 cannot go with --sheets or --show-table").arg(option));
        else if (cl.action != CommandLine::Error)
            cl.action = action;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            cl.paths << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cl = CommandLine();
            cl.action = CommandLine::Help;
            return cl;
        }
        if (a == QLatin1String("--version")) {
            cl = CommandLine();
            cl.action = CommandLine::Version;
            return cl;
        }
        // The options that take a value, as "--option value" or "--option=value".
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? a : a.left(eq);
        if (name != QLatin1String("--sheets") && name != QLatin1String("--show-table")
            && name != QLatin1String("--sheet") && name != QLatin1String("--header-row")) {
            fail(QStringLiteral("未知选项 %1").arg(a), QStringLiteral("unknown option %1").arg(a));
            continue;
        }
        QString value;
        if (eq >= 0) {
            value = a.mid(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args.at(++i);
        } else {
            fail(QStringLiteral("选项 %1 缺少参数").arg(name), QStringLiteral("option %1 needs a value").arg(name));
            continue;
        }
        if (name == QLatin1String("--sheets")) {
            setAction(CommandLine::Sheets, name);
            cl.workbook = value;
        } else if (name == QLatin1String("--show-table")) {
            setAction(CommandLine::ShowTable, name);
            cl.workbook = value;
        } else if (name == QLatin1String("--sheet")) {
            sheetGiven = true;
            cl.sheet = value;
        } else {
            headerRowGiven = true;
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < 1 || n > 1048576)
                fail(QStringLiteral("标题行“%1”不是 1 到 1048576 之间的整数").arg(value),
                     QStringLiteral("header row \"%1\" is not a whole number from 1 to 1048576").arg(value));
            else
                cl.headerRow = n;
        }
    }
    if (cl.action == CommandLine::Sheets || cl.action == CommandLine::ShowTable) {
        if (cl.workbook.isEmpty())
            fail(QStringLiteral("没有给出工作簿"), QStringLiteral("no workbook given"));
        else if (!cl.paths.isEmpty())
            fail(QStringLiteral("--sheets 和 --show-table 不接受其他路径：%1").arg(cl.paths.first()),
                 QStringLiteral("--sheets and --show-table take no other path: %1").arg(cl.paths.first()));
        else if (cl.action == CommandLine::ShowTable && !sheetGiven)
            fail(QStringLiteral("--show-table 需要 --sheet 表页名"), QStringLiteral("--show-table needs --sheet NAME"));
        else if (cl.action == CommandLine::Sheets && (sheetGiven || headerRowGiven))
            fail(QStringLiteral("--sheet 和 --header-row 只用于 --show-table"),
                 QStringLiteral("--sheet and --header-row go with --show-table only"));
    } else if (cl.action != CommandLine::Error && (sheetGiven || headerRowGiven)) {
        fail(QStringLiteral("--sheet 和 --header-row 只用于 --show-table"),
             QStringLiteral("--sheet and --header-row go with --show-table only"));
    }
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
        "Usage: namesmith [PATH...]\n"
        "\n"
        "换名工坊：批量更改文件名。给出的每个目录中的全部文件（不含子目录）\n"
        "和给出的每个文件一起调入换名列表，按路径排序。\n"
        "NameSmith renames many files at once. All files of each given folder\n"
        "(not its subfolders) and each given file fill the rename list, sorted by path.\n"
        "\n"
        "  -h, --help     显示本说明 / show this help\n"
        "      --version  显示版本 / show the version\n"
        "  --             其后的参数都是路径 / every later argument is a path\n"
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

OpenedPaths collectOpenedPaths(const QStringList &paths, const QString &cwd,
                               const std::function<PathKind(const QString &)> &kindOf,
                               DirectoryLister &lister)
{
    OpenedPaths out;
    QStringList found;
    const QStringList allFiles{QStringLiteral(".*")};
    for (const QString &given : paths) {
        if (given.isEmpty()) {
            out.missing << given;
            continue;
        }
        const QString path = QDir::cleanPath(
            given.startsWith(QLatin1Char('/')) ? given : cwd + QLatin1Char('/') + given);
        switch (kindOf(path)) {
        case PathKind::Missing:
            out.missing << given;
            break;
        case PathKind::Directory:
            ScanDirectory(path, allFiles, found, true, false, lister);
            break;
        case PathKind::File:
            found << path;
            break;
        }
    }
    // A file named twice, or also found in a named folder, is listed once.
    QSet<QString> seen;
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
    if (!url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        return {};
    return decodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

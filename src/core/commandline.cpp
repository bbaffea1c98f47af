#include "core/commandline.h"

#include "core/filenamebytes.h"

#include <QDir>
#include <QSet>
#include <QUrl>

CommandLine parseCommandLine(const QStringList &args)
{
    CommandLine cl;
    bool optionsEnded = false;
    for (const QString &a : args) {
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            cl.paths << a;
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cl.action = CommandLine::Help;
            cl.paths.clear();
            return cl;
        } else if (a == QLatin1String("--version")) {
            cl.action = CommandLine::Version;
            cl.paths.clear();
            return cl;
        } else if (cl.action != CommandLine::Error) {
            cl.action = CommandLine::Error;
            cl.error = QStringLiteral("namesmith: 未知选项 %1\n"
                                      "namesmith: unknown option %1\n"
                                      "用法 / Usage: namesmith [路径 / PATH...]"
                                      "（详见 / see: namesmith --help）\n")
                           .arg(a);
        }
    }
    if (cl.action == CommandLine::Error)
        cl.paths.clear();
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
        "  --             其后的参数都是路径 / every later argument is a path\n");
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

/*
 * Answers, for paths named on the command line or dropped, whether each is a directory, something
 * else that exists, or nothing, using stat on their encoded byte names. collectPaths hands this
 * lookup, the working directory and a POSIX directory lister to collectOpenedPaths.
 */
#include "platform/openpaths.h"

#include "platform/dirscan.h"
#include "platform/fsnames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

PathKind pathKind(const QString &path)
{
    const QByteArray bytes = encodeFileName(path);
    // An embedded NUL would cut the C string short and stat a different name, so such a path
    // counts as missing.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return PathKind::Missing;
    struct stat st;
    if (::stat(bytes.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
    // stat follows links; when it fails, lstat still finds a link whose target is gone, which
    // counts as a file.
    return ::lstat(bytes.constData(), &st) == 0 ? PathKind::File : PathKind::Missing;
}

QString currentDirectory()
{
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr)
        return QStringLiteral("/");
    return decodeFileName(QByteArray(buf));
}

OpenedPaths collectPaths(const QStringList &paths, const std::function<void()> &tick)
{
    PosixDirectoryLister lister(tick);
    return collectOpenedPaths(paths, currentDirectory(), pathKind, lister);
}

OpenedPaths collectPaths(const QStringList &paths, const QString &mask, bool subDirs,
                         const std::function<void()> &tick)
{
    PosixDirectoryLister lister(tick);
    return collectOpenedPaths(paths, currentDirectory(), pathKind, lister, mask, subDirs);
}

/*
 * Adapts listDirectory to the scan's DirectoryLister interface and runs ScanDirectory over a real
 * directory. It also gives a single-path directory test and a path list in scan order.
 */
#include "platform/dirscan.h"

#include "platform/direnum.h"
#include "platform/fsnames.h"

#include <sys/stat.h>

bool PosixDirectoryLister::list(const QString &dir, std::vector<Entry> &out)
{
    std::vector<DirEntry> raw;
    const bool ok = listDirectory(dir, raw);
    out.clear();
    out.reserve(raw.size());
    for (DirEntry &e : raw) {
        // DirLink and Other both become Other, so the scan never descends into a link to a
        // directory.
        Kind kind = Other;
        if (e.kind == DirEntry::File)
            kind = File;
        else if (e.kind == DirEntry::Directory)
            kind = Directory;
        out.push_back({std::move(e.name), kind, e.ino});
    }
    // Called after every list, including one that failed.
    if (m_tick)
        m_tick();
    return ok;
}

bool isDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray bytes = encodeFileName(path);
    // A name holding a NUL byte would be cut short as a C string and would stat a different path.
    if (bytes.contains('\0'))
        return false;
    struct stat st;
    // stat follows links, so a link to a directory counts as a directory.
    return ::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

ScannedFiles scanFiles(const QString &dir, const QString &mask, bool includeSubDirs)
{
    const QStringList extensions = ExtensionList(mask);
    ScannedFiles result;
    PosixDirectoryLister lister;
    ScanDirectory(dir, extensions, result, isAllFilesList(extensions), includeSubDirs, lister);
    return result;
}

QStringList collectFiles(const QString &dir, const QString &mask, bool includeSubDirs)
{
    const ScannedFiles files = scanFiles(dir, mask, includeSubDirs);
    QStringList paths;
    paths.reserve(qsizetype(files.size()));
    for (quint32 i : scanOrder(files))
        paths.append(files.path(i));
    return paths;
}

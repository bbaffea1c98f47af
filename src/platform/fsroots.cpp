/*
 * Builds the drive-box list from "/", the home directory and the mounted volumes that QStorageInfo
 * reports. Pseudo file systems, system trees and paths that are not directories are left out. The
 * add helper keeps each path once, so the first label given to a path wins. rootIndexOf then maps
 * a directory back to the entry that holds it.
 */
#include "platform/fsroots.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

bool isPseudoFileSystem(const QByteArray &type)
{
    static const char *const kPseudo[] = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "securityfs", "cgroup",
        "cgroup2", "pstore", "bpf", "debugfs", "tracefs", "mqueue", "hugetlbfs", "configfs",
        "fusectl", "autofs", "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "squashfs",
        "fuse.gvfsd-fuse", "fuse.portal", "overlay"};
    for (const char *p : kPseudo) {
        if (type == p)
            return true;
    }
    return false;
}

// System trees whose mounts are never a place for the user's files; removable
// media under /run/media are.
bool isSystemPlace(const QString &path)
{
    static const char *const kSystem[] = {"/proc", "/sys", "/dev", "/run", "/boot", "/snap",
                                          "/var/lib", "/etc"};
    // Checked first so that removable media stay listed even though /run is a system tree.
    if (path.startsWith(QLatin1String("/run/media/")))
        return false;
    for (const char *s : kSystem) {
        const QLatin1String p(s);
        // The "/" after the prefix keeps a path such as /etcetera from matching /etc.
        if (path == p || path.startsWith(p + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace

QList<FileSystemRoot> fileSystemRoots()
{
    QList<FileSystemRoot> roots;
    const auto add = [&roots](const QString &path, const QString &label) {
        for (const FileSystemRoot &r : std::as_const(roots)) {
            if (r.path == path)
                return;
        }
        roots.append({path, label});
    };
    add(QStringLiteral("/"), QStringLiteral("/"));
    const QString home = QDir::cleanPath(QDir::homePath());
    add(home, home + QStringLiteral(" [主目录]"));
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || isPseudoFileSystem(v.fileSystemType()))
            continue;
        const QString path = QDir::cleanPath(v.rootPath());
        if (isSystemPlace(path) || !QFileInfo(path).isDir())
            continue;
        const QString name = v.displayName();
        // The display name is added in brackets only when it says more than the path itself.
        add(path, name.isEmpty() || name == v.rootPath() ? path : path + QStringLiteral(" [") + name + QLatin1Char(']'));
    }
    return roots;
}

int rootIndexOf(const QList<FileSystemRoot> &roots, const QString &dir)
{
    int best = -1;
    qsizetype bestLen = -1;
    for (int i = 0; i < roots.size(); ++i) {
        const QString &r = roots.at(i).path;
        // The root "/" holds every dir, while other roots match only whole path components, so
        // /home/u does not hold /home/user2. Example: with "/" and "/home/u", the dir
        // "/home/u/docs" gives the index of "/home/u", because its path is longer.
        const bool inside = r == QLatin1String("/") || dir == r
                            || dir.startsWith(r + QLatin1Char('/'));
        if (inside && r.size() > bestLen) {
            best = i;
            bestLen = r.size();
        }
    }
    return best;
}

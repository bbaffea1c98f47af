/*
 * Lists one directory through the POSIX dirent calls. Each raw byte name becomes a QString, and
 * each d_type becomes a DirEntry kind; fstatat is asked where d_type is missing or where a link
 * must be followed. After the read, one fstatat on the first regular file decides whether the
 * readdir inode numbers are kept for the whole listing. diskFolderNames wraps listDirectory in a
 * FolderNames function that keeps only the names.
 */
#include "platform/direnum.h"

#include "platform/fsnames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstring>

namespace {

// Used only for a link's target: a regular target lists as File, and anything else that is not a
// directory lists as Other.
DirEntry::Kind kindFromMode(mode_t m)
{
    if (S_ISREG(m))
        return DirEntry::File;
    if (S_ISDIR(m))
        return DirEntry::Directory;
    return DirEntry::Other;
}

} // namespace

bool listDirectory(const QString &dir, std::vector<DirEntry> &out)
{
    const QByteArray path = encodeFileName(dir.isEmpty() ? QStringLiteral(".") : dir);
    DIR *d = opendir(path.constData());
    if (!d)
        return false;
    const int fd = dirfd(d);
    const size_t first = out.size();
    while (const dirent *e = readdir(d)) {
        const char *n = e->d_name;
        // Skips exactly "." and "..", so a name such as "..x" is still listed.
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        DirEntry entry;
        unsigned char type = e->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {
            // Some file systems do not fill d_type: ask for it.
            if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Anything that is not a link, a directory or a regular file is mapped to DT_FIFO, so
            // the switch below files it as Other.
            type = S_ISLNK(st.st_mode) ? DT_LNK : (S_ISDIR(st.st_mode) ? DT_DIR : (S_ISREG(st.st_mode) ? DT_REG : DT_FIFO));
        }
        switch (type) {
        case DT_REG: entry.kind = DirEntry::File; break;
        case DT_DIR: entry.kind = DirEntry::Directory; break;
        case DT_LNK:
            // Flags of 0 follow the link, so the kind comes from the link's target.
            if (fstatat(fd, n, &st, 0) != 0)
                entry.kind = DirEntry::File;  // dangling: the link itself can be renamed
            else
                entry.kind = S_ISDIR(st.st_mode) ? DirEntry::DirLink : kindFromMode(st.st_mode);
            break;
        default: entry.kind = DirEntry::Other; break;
        }
        entry.name = decodeFileName(n, std::strlen(n));
        entry.ino = quint64(e->d_ino);
        out.push_back(std::move(entry));
    }
    // The entry numbers stand for the files only where they agree with what
    // lstat says (not so on some layered and FUSE file systems): one look shows.
    for (size_t i = first; i < out.size(); ++i) {
        if (out[i].kind != DirEntry::File)
            continue;
        struct stat st;
        const QByteArray name = encodeFileName(out[i].name);
        // Only the first File entry is checked. A mismatch or a failed lstat zeroes the inode of
        // every entry this call appended, and entries already in out are left alone. With no File
        // entry, the inodes stay as readdir gave them.
        if (fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || quint64(st.st_ino) != out[i].ino) {
            for (size_t j = first; j < out.size(); ++j)
                out[j].ino = 0;
        }
        break;
    }
    closedir(d);
    return true;
}

FolderNames diskFolderNames()
{
    return [](const QString &folder) {
        std::vector<DirEntry> entries;
        listDirectory(folder, entries);
        std::vector<QString> names;
        names.reserve(entries.size());
        for (DirEntry &e : entries)
            names.push_back(std::move(e.name));
        return names;
    };
}

// Listing one directory on its byte names (QDir drops names that are not UTF-8).
#pragma once

#include "core/namecollide.h"

#include <QString>
#include <vector>

struct DirEntry {
    enum Kind : unsigned char {
        File,       // a regular file, or a link to one (or a dangling link)
        Directory,  // a real directory, never a link to one
        DirLink,    // a symbolic link to a directory: never entered
        Other       // fifo, socket, device: never listed as a file
    };
    QString name;  // decoded losslessly (fsnames.h)
    Kind kind = File;
    quint64 ino = 0;  // the entry's inode number as lstat gives it; 0 where unsure
};

// Appends the entries of dir ("." and ".." left out) in the order the file system
// returns them. Returns false, adding nothing, when the directory cannot be read.
bool listDirectory(const QString &dir, std::vector<DirEntry> &out);

// Lists a folder on disk once, every kind of entry: each blocks a rename.
FolderNames diskFolderNames();

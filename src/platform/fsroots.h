// The places a user starts browsing from: the root, the home directory and the
// mounted volumes (the stand-in for a drive list).
#pragma once

#include <QList>
#include <QString>

struct FileSystemRoot {
    QString path;   // no trailing "/" except for "/" itself
    QString label;  // what the drive box shows
};

// "/", the home directory, then each mounted volume that holds user files
// (kernel and pseudo file systems left out), each once.
QList<FileSystemRoot> fileSystemRoots();

// The root of roots that holds dir most closely (longest prefix), or -1.
int rootIndexOf(const QList<FileSystemRoot> &roots, const QString &dir);

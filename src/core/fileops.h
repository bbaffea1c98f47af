// The two file operations of the batch run, as the platform provides them.
#pragma once

#include <QString>

class FileOps
{
public:
    virtual ~FileOps() = default;
    // Gives the file at from the name to. Never replaces an existing file: an
    // existing target makes it fail and leaves both files as they were.
    // On failure *why says in a few words what the system answered.
    virtual bool rename(const QString &from, const QString &to, QString *why) = 0;
    // Copies the file at from to to, replacing an existing file there whole or
    // not at all.
    virtual bool copy(const QString &from, const QString &to, QString *why) = 0;
};

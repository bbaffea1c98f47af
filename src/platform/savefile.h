// A file the program saves (the failure list, the exported workbook): an
// existing file is replaced only by complete content, and keeps its owner and
// permission bits.
#pragma once

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

class SaveFile
{
public:
    // target is the chosen name; a symbolic link there is followed to the
    // file it names, which is the one written.
    explicit SaveFile(const QByteArray &target);
    ~SaveFile();
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;

    // Creates the staging file. Normally it lies beside the target and is
    // renamed over it. Where the target's directory takes no new file but the
    // target itself can be written, it lies in the temporary directory and
    // its content is written into the target in place at commit.
    bool open();
    bool inPlace() const { return m_inPlace; }
    // The staging file, for writers that open it by name (after closeStaging).
    const QByteArray &stagingPath() const { return m_staging; }
    // The directory of the staging file, ending in "/".
    QByteArray stagingDir() const;
    // The file finally written (links followed).
    const QByteArray &finalPath() const { return m_final; }

    bool writeAll(const char *p, qsizetype n);
    bool closeStaging();
    // Puts the staged content in place; false leaves an existing target as it
    // was (in place, as far as the file system allows: space is reserved first).
    bool commit();

    int error() const { return m_error; }

private:
    bool fail(int err);
    bool copyIntoTarget();

    QByteArray m_final;
    QByteArray m_staging;
    struct stat m_old = {};
    bool m_exists = false;
    bool m_inPlace = false;
    bool m_kept = false;
    int m_fd = -1;
    int m_error = 0;
};

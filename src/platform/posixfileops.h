// Renaming and copying on Linux, on the files' exact byte names.
#pragma once

#include "core/fileops.h"

#include <sys/stat.h>
#include <sys/types.h>

class PosixFileOps : public FileOps
{
public:
    // renameat2(RENAME_NOREPLACE); where the file system refuses the flag,
    // link() then unlink(), which cannot replace either.
    bool rename(const QString &from, const QString &to, QString *why) override;
    // One statx of the source: its kind and identity.
    bool renameChecked(const QString &from, const QString &to,
                       const std::function<QString(const FileId &)> &accept, QString *why,
                       FileId *moved = nullptr) override;
    // mkdir with the usual mode (the umask applies); rmdir.
    bool makeDir(const QString &path, QString *why) override;
    bool removeDir(const QString &path) override;
    // Copies into a new temporary file beside the target, gives it the source's
    // permission bits and modification time, then renames it over the target.
    // Holes of a sparse source stay holes. Where the time cannot be set, the
    // copy stands and *why says so.
    // A file copied onto itself (through another spelling of its directory) is
    // refused rather than rewritten.
    bool copy(const QString &from, const QString &to, QString *why) override;
    // lstat: a final link is looked at, not followed.
    bool probe(const QString &path, FileId *id) override;
    // Many names of one directory: one read of the directory where they are
    // a good part of it, else one lstat each.
    void probeSiblings(const std::vector<QString> &paths, std::vector<FileId> &ids,
                       std::vector<char> &found) override;
    // statx, a final link not followed: birth time where kept, size, mtime.
    bool identify(const QString &path, FileId *id) override;
    // One statx each, relative to the directory opened once where they share it.
    void identifySiblings(const std::vector<QString> &paths, std::vector<FileId> &ids,
                          std::vector<char> &found) override;

    // The user's words for a system error number.
    static QString reasonText(int err);

protected:
    // renameat2 with RENAME_NOREPLACE, each name below its folder's
    // descriptor (or AT_FDCWD); returns 0 or the error number. Virtual so that
    // tests can stand in for a file system that refuses the flag.
    virtual int renameNoReplace(int fromDir, const char *from, int toDir, const char *to);
    // Whether copies start as unnamed files (O_TMPFILE, linked in through
    // /proc/self/fd); otherwise under a hidden temporary name. Virtual so that
    // tests can take either road.
    virtual bool unnamedTemporaries() const;
    // Moves the whole content of in to out; returns 0 or the error number.
    // Holes are looked for only where the file may have some (fewer blocks
    // than its length). Virtual so that tests can make a copy fail halfway.
    virtual int copyContents(int in, int out, off_t size, bool mayHaveHoles);
    // Links the unnamed file open as fd in as to; 0 or errno.
    virtual int linkUnnamed(int fd, const char *to);
    // Sets the modification time of the open copy; 0 or errno.
    virtual int setModTime(int fd, const struct timespec &mtime);

private:
    // The folder of the last file renamed, held open for the next ones. Held
    // while this object lives (one command): a folder moved away meanwhile
    // is still the folder its files are renamed in.
    class HeldDir
    {
    public:
        HeldDir() = default;
        HeldDir(const HeldDir &) = delete;
        HeldDir &operator=(const HeldDir &) = delete;
        ~HeldDir();
        // A descriptor of path's first len bytes (a folder ending in "/"); -1
        // where it cannot be opened.
        int open(const QByteArray &path, qsizetype len);

    private:
        QByteArray m_path;
        int m_fd = -1;
    };
    HeldDir m_dir;

    bool copyOnce(int in, const struct stat &src, const QByteArray &to, const QByteArray &dir,
                  QString *why, bool *linkRefused);

    // The target file system makes unnamed files but will not link them in.
    bool m_linkRefused = false;
    // linkat(AT_EMPTY_PATH) needs a privilege on this kernel.
    bool m_emptyPathRefused = false;
};

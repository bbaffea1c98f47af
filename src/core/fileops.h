// The file operations of the batch run, as the platform provides them.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

// Which file a name stands for: a file renamed keeps these, a file put in its
// place does not. Device and inode alone are not enough: a file system may give
// a new file the number of one just deleted. The birth time tells them apart
// where the file system keeps one; elsewhere size, modification time and the
// change time do (no user can set the last: a rename sets it to the clock).
struct FileId {
    quint64 dev = 0;
    quint64 ino = 0;
    bool isDir = false;
    bool full = false;     // the fields below were read
    qint64 birthNs = -1;   // -1 where the file system keeps no birth time
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = -1;   // -1 where not read
    bool sameFile(const FileId &o) const
    {
        if (dev != o.dev || ino != o.ino)
            return false;
        if (!full || !o.full)
            return true;
        if (birthNs >= 0 && o.birthNs >= 0)
            return birthNs == o.birthNs;
        return size == o.size && mtimeNs == o.mtimeNs
            && (ctimeNs < 0 || o.ctimeNs < 0 || ctimeNs == o.ctimeNs);
    }
    // Whether sameFile() can tell this file from another one given the same
    // number: a birth time, or the change time, was read.
    bool distinct() const { return full && (birthNs >= 0 || ctimeNs >= 0); }
};

// Looks at names without changing anything.
class FileProbe
{
public:
    virtual ~FileProbe() = default;
    // Whether anything is at path itself (a file, a directory, a link even
    // when it leads nowhere: each blocks a rename to that name); *id says what.
    virtual bool probe(const QString &path, FileId *id) = 0;
    // The same with the whole identity (FileId::full) where the platform can
    // tell it; by default what probe says.
    virtual bool identify(const QString &path, FileId *id) { return probe(path, id); }
    // The same for many files of one directory that were just given these
    // names (so none is a mount point): found[i] and ids[i] as probe(paths[i])
    // gives them. Platforms may read the directory once instead of looking at
    // each name.
    virtual void probeSiblings(const std::vector<QString> &paths, std::vector<FileId> &ids,
                               std::vector<char> &found)
    {
        ids.assign(paths.size(), FileId());
        found.assign(paths.size(), 0);
        for (size_t i = 0; i < paths.size(); ++i)
            found[i] = probe(paths[i], &ids[i]);
    }
    // identify() for many names, as probeSiblings for probe().
    virtual void identifySiblings(const std::vector<QString> &paths, std::vector<FileId> &ids,
                                  std::vector<char> &found)
    {
        ids.assign(paths.size(), FileId());
        found.assign(paths.size(), 0);
        for (size_t i = 0; i < paths.size(); ++i)
            found[i] = identify(paths[i], &ids[i]);
    }
};

class FileOps : public FileProbe
{
public:
    // Gives the file at from the name to. Never replaces an existing file: an
    // existing target makes it fail and leaves both files as they were.
    // On failure *why says in a few words what the system answered.
    virtual bool rename(const QString &from, const QString &to, QString *why) = 0;
    // Copies the file at from to to, replacing an existing file there whole or
    // not at all. A copy that succeeded with a reservation (its modification
    // time could not be kept) says so in *why; otherwise *why is left alone.
    virtual bool copy(const QString &from, const QString &to, QString *why) = 0;
    // rename() after one look at the source: a regular file (or a link to one)
    // whose identity accept() takes (it returns an empty text, else the
    // reason, which becomes *why and nothing moves). *moved, where given, is
    // that identity.
    virtual bool renameChecked(const QString &from, const QString &to,
                               const std::function<QString(const FileId &)> &accept,
                               QString *why, FileId *moved = nullptr)
    {
        FileId id;
        if (!identify(from, &id)) {
            // A check asked for cannot be made: nothing there, as the system
            // would say.
            if (accept) {
                if (why)
                    *why = QStringLiteral("源文件不存在");
                return false;
            }
            return rename(from, to, why);
        }
        const QString refusal = accept ? accept(id) : QString();
        if (!refusal.isEmpty()) {
            if (why)
                *why = refusal;
            return false;
        }
        if (moved)
            *moved = id;
        return rename(from, to, why);
    }
    // Makes the folder path (its parent exists); never replaces anything.
    virtual bool makeDir(const QString &path, QString *why)
    {
        Q_UNUSED(path);
        if (why)
            *why = QStringLiteral("不能新建文件夹");
        return false;
    }
    // Removes the folder path if it is empty; false otherwise.
    virtual bool removeDir(const QString &path)
    {
        Q_UNUSED(path);
        return false;
    }

    // Called between the pieces of one long operation (a large file copied in
    // chunks), so that the caller can keep its window painted.
    void setTick(std::function<void()> tick) { m_tick = std::move(tick); }

protected:
    void tick() const
    {
        if (m_tick)
            m_tick();
    }

private:
    std::function<void()> m_tick;
};

// Ctrl+C on the command line: before the files are touched it ends the
// program at once; during a run it lets the file being moved finish and
// stops before the next one, so nothing is left half done.
#pragma once

#include "core/fileops.h"

// Installs the handler (SIGINT and SIGTERM).
void watchInterrupts();
// From now on an interrupt is only noted, for the run to stop between files.
void deferInterrupts();
bool interrupted();

// The reason a row was not tried: the run was stopped.
QString interruptedText();

// The platform's file operations, refusing each one once interrupted().
class StoppableOps final : public FileOps
{
public:
    explicit StoppableOps(FileOps &inner) : m_inner(inner) {}
    bool rename(const QString &from, const QString &to, QString *why) override;
    bool copy(const QString &from, const QString &to, QString *why) override;
    bool renameChecked(const QString &from, const QString &to,
                       const std::function<QString(const FileId &)> &accept, QString *why,
                       FileId *moved = nullptr) override;
    bool makeDir(const QString &path, QString *why) override { return !stopped(why) && m_inner.makeDir(path, why); }
    bool removeDir(const QString &path) override { return m_inner.removeDir(path); }
    bool probe(const QString &path, FileId *id) override { return m_inner.probe(path, id); }
    bool identify(const QString &path, FileId *id) override { return m_inner.identify(path, id); }
    void probeSiblings(const std::vector<QString> &paths, std::vector<FileId> &ids,
                       std::vector<char> &found) override
    {
        m_inner.probeSiblings(paths, ids, found);
    }
    void identifySiblings(const std::vector<QString> &paths, std::vector<FileId> &ids,
                          std::vector<char> &found) override
    {
        m_inner.identifySiblings(paths, ids, found);
    }

private:
    bool stopped(QString *why) const;
    FileOps &m_inner;
};

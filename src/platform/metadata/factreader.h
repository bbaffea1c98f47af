// Facts of files for name templates: modification times from the file system,
// everything read from inside a file by namesmith-metareader, a helper process
// under limits of memory and processor time. A file that crashes or stalls the
// helper is a file without facts; the helper is started again for the rest.
#pragma once

#include "core/nametemplate.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

struct FactReaderLimits {
    quint64 addressSpace = quint64(1) << 30;
    int cpuSeconds = 300;     // over all the files one helper reads
    int fileSeconds = 10;     // wall time for one file before the helper is ended
    int batch = 1024;         // files per request
    int helpers = 0;          // helpers at once; 0: one per core, at most four
};

// Reads the given groups for every path; out[i] belongs to paths[i] and its
// groups hold every group asked, read or not. Blocks: call it on a worker
// thread. done counts the files finished. Throws CommandError when the helper
// cannot be started at all.
std::vector<FileFacts> readFileFacts(const QStringList &paths, quint8 groups,
                                     std::atomic<qsizetype> *done = nullptr,
                                     const FactReaderLimits &limits = {});

// The helper beside the running program, or where it is installed.
QString metaHelperPath();

// Facts kept per path while the list stands, so that each file is read once.
class FileFactsCache
{
public:
    // Reads what the cache lacks of groups for paths (blocking; a worker
    // thread's work). done counts the paths dealt with, cached ones included.
    void fetch(const QStringList &paths, quint8 groups, std::atomic<qsizetype> *done = nullptr);
    // Nullptr when nothing is known of path.
    const FileFacts *find(const QString &path) const;
    void clear() { m_facts.clear(); }
    qsizetype size() const { return m_facts.size(); }
    // Files actually read from disk so far (what a second fetch saves).
    qint64 filesRead() const { return m_read; }

private:
    QHash<QString, FileFacts> m_facts;
    qint64 m_read = 0;
};

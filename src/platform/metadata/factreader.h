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
    // What a helper may allocate (heap and private writable memory); files
    // the libraries map read-only do not count, so a 3 GB raw still reads.
    quint64 dataBytes = quint64(1) << 30;
    int cpuSeconds = 300;     // over all the files one helper reads
    int fileCpuSeconds = 2;   // processor time for one file before the helper is ended
    int fileSeconds = 10;     // wall time for one file before the helper is ended
    int batch = 1024;         // most files per request
    int helpers = 0;          // helpers at once; 0: one per core, at most four
};

// What a caller may watch or stop while the files are read.
struct FactReadControl {
    const std::atomic<bool> *cancel = nullptr;  // when set, reading stops soon
    std::atomic<int> *helpersStarted = nullptr;  // counts the helper processes started
};

// Reads the given groups for every path; out[i] belongs to paths[i] and its
// groups hold every group asked, read or not. Blocks: call it on a worker
// thread. done counts the files finished. Throws CommandError when the helper
// cannot be started at all. Returns an empty vector when cancelled.
std::vector<FileFacts> readFileFacts(const QStringList &paths, quint8 groups,
                                     std::atomic<qsizetype> *done = nullptr,
                                     const FactReaderLimits &limits = {},
                                     const FactReadControl &control = {});

// The helper beside the running program, or where it is installed.
QString metaHelperPath();

// Facts kept per path while the list stands, so that each file is read once.
class FileFactsCache
{
public:
    // Reads what the cache lacks of groups for paths (blocking; a worker
    // thread's work). done counts the paths dealt with, cached ones included.
    void fetch(const QStringList &paths, quint8 groups, std::atomic<qsizetype> *done = nullptr);
    // The same in two steps, for a caller that reads on a thread of its own:
    // the paths (each once) that lack any of groups, then what was read of them.
    QStringList lacking(const QStringList &paths, quint8 groups) const;
    void store(const QStringList &paths, const std::vector<FileFacts> &facts);
    // True when the facts of path hold all of groups.
    bool has(const QString &path, quint8 groups) const;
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

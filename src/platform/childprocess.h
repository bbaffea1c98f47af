// Starting a helper program that reads an untrusted file: it sees only that
// file and one socket, under limits of memory and processor time, so that
// whatever the file does to it cannot reach the program.
#pragma once

#include "workbooks/childwire.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <sys/types.h>

struct ChildLimits {
    quint64 addressSpace = quint64(1) << 30;  // bytes of address space; 0: no limit
    // Bytes of heap and private writable mappings (0: no limit). Unlike the
    // address space it leaves out files mapped read-only, so a reader that
    // maps a huge file is bounded by what it allocates, not by the file.
    quint64 dataBytes = 0;
    int cpuSeconds = 20;
    // For a child that fills tens of megabytes at once: in huge pages that
    // takes a fraction of the page faults (ignored where the system has none).
    bool hugePages = false;
};

struct LimitedChild {
    pid_t pid = -1;
    int socket = -1;  // ours: requests go out and answers come back on it
};

// Starts program with args. Its descriptors are /dev/null as 0, 1 and 2, a
// duplicate of fileFd as 3 and its end of a new socket pair as 4; nothing
// else the program holds is passed on. Returns pid -1 with errno set when
// the program could not be started.
LimitedChild startLimitedChild(const QByteArray &program, const QByteArrayList &args, int fileFd,
                               const ChildLimits &limits);


struct ChildEnd {
    bool signalled = false;
    int signal = 0;       // when signalled
    int exitCode = 0;     // otherwise
    double cpuSeconds = 0;
    qint64 maxRssKiB = 0;
};

// Waits for the child to end (killing it first when kill is true) and tells
// how it ended.
ChildEnd reapChild(pid_t pid, bool kill);

// Where a helper program of ours is: beside this program in the build tree,
// else the installed helper folder (the last place, when none is there).
QString helperProgramPath(const char *name);

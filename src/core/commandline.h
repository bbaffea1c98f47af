// The command line `namesmith [PATH...]` and the paths that fill the list from
// it (or from a drop): what to do, and which files arrive in which order.
#pragma once

#include "core/global.h"

#include <QStringList>
#include <functional>

class QUrl;

struct CommandLine {
    enum Action { Run, Help, Version, Error, Sheets, ShowTable };
    Action action = Run;
    QStringList paths;   // for Run, as given
    QString error;       // for Error: the message for standard error
    // For Sheets and ShowTable: the workbook; for ShowTable the sheet and
    // the row at or below which the field names are (from 1).
    QString workbook;
    QString sheet;
    int headerRow = 1;
};

// args without the program name. "--help"/"-h" and "--version" win over
// paths; "--" ends the options. "--sheets FILE" and "--show-table FILE
// --sheet NAME [--header-row N]" (each also as "--option=value") print what
// the program reads from a workbook instead of opening the window; they take
// no paths. Any other argument starting with "-" is an error.
CommandLine parseCommandLine(const QStringList &args);

// The texts printed for --help and --version, Chinese and English, each line
// ended by "\n".
QString helpText();
QString versionText();

enum class PathKind { Missing, Directory, File };

struct OpenedPaths {
    QStringList files;     // sorted like a directory scan, each once
    QStringList missing;   // as given
};

// Directories give their files as the directory command with the all-files
// entry and without subdirectories does; anything else that exists is taken as
// a file. Relative paths are read against cwd. kindOf tells what a path is.
OpenedPaths collectOpenedPaths(const QStringList &paths, const QString &cwd,
                               const std::function<PathKind(const QString &)> &kindOf,
                               DirectoryLister &lister);

// The local path a dropped address stands for, its bytes kept (a name that is
// not UTF-8 comes percent-encoded); empty for an address that is not local.
QString localPathOfUrl(const QUrl &url);

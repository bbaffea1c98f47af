// The command line `namesmith [PATH...]` and the paths that fill the list from
// it (or from a drop): what to do, and which files arrive in which order.
#pragma once

#include "core/global.h"
#include "core/namingsteps.h"

#include <QStringList>
#include <functional>
#include <vector>

class QUrl;

struct CommandLine {
    // Batch: no window; the naming steps, then the plan, a run or an undo.
    enum Action { Run, Help, Version, Error, Sheets, ShowTable, Batch };
    Action action = Run;
    QStringList paths;   // for Run and Batch, as given
    QString error;       // for Error: the message for standard error
    // For Sheets and ShowTable: the workbook; for ShowTable the sheet and
    // the row at or below which the field names are (from 1).
    QString workbook;
    QString sheet;
    int headerRow = 1;

    // For Batch.
    std::vector<NamingStep> steps;  // in the order given
    bool recursive = false;
    QString type;                   // a file type of the 目录 dialog, or a mask; empty: all files
    enum Mode { Plan, Apply, CopyTo, Undo };
    Mode mode = Plan;
    QString copyTo;
    bool overwrite = false;         // the 改名另存 question answered yes
    bool numberCollisions = false;  // 重名时依次加序号
    QString listFile;               // 保存列表 after everything else
    enum Output { Table, Json, Csv };
    Output output = Table;
    bool quiet = false;
};

// args without the program name. "--help"/"-h" and "--version" win over
// paths; "--" ends the options. "--sheets FILE" and "--show-table FILE
// --sheet NAME [--header-row N]" (each also as "--option=value") print what
// the program reads from a workbook instead of opening the window; they take
// no paths. Every other option of helpText() makes a Batch; flags of one
// letter may go together (-Ra). Anything else starting with "-" is an error.
// The modifiers of --replace (--regex, --ignore-case, --first) and of
// --table (--sheet, --old-column, …) belong to the nearest such step before
// them, or to the first one after them when none comes before.
CommandLine parseCommandLine(const QStringList &args);

// The texts printed for --help and --version, Chinese and English, each line
// ended by "\n".
QString helpText();
QString versionText();

// The file types of the 目录 dialog, entry names and masks alternating
// ("图片文件|*.jpg;…|…|全部文件(*.*)|*.*").
QString directoryTypeFilter();
// The mask of a type: an entry name of that filter (also without its bracketed
// mask, "Tiff"), or a mask of one's own ("*.jpg;*.ab1", "jpg"). Empty for an
// unknown name.
QString typeMask(const QString &type);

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
// The same with the 目录 dialog's choices for the folders: their files of
// the mask's types (ExtensionList), with or without their subfolders. Named
// files are taken whatever their type.
OpenedPaths collectOpenedPaths(const QStringList &paths, const QString &cwd,
                               const std::function<PathKind(const QString &)> &kindOf,
                               DirectoryLister &lister, const QString &mask, bool subDirs);

// The local path a dropped address stands for, its bytes kept (a name that is
// not UTF-8 comes percent-encoded); empty for an address that is not local.
QString localPathOfUrl(const QUrl &url);

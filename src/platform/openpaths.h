// Paths from the command line or a drop, looked up on the real file system.
#pragma once

#include "core/commandline.h"

#include <functional>

// What path is: a directory (links to one included), something else that
// exists (a broken link too: it can still be renamed), or nothing.
PathKind pathKind(const QString &path);

// The process's working directory, its bytes kept.
QString currentDirectory();

// The files the paths stand for, sorted, and the paths that do not exist.
OpenedPaths collectPaths(const QStringList &paths, const std::function<void()> &tick = {});
// The same with the 目录 dialog's choices for the folders (the mask's types,
// subfolders or not).
OpenedPaths collectPaths(const QStringList &paths, const QString &mask, bool subDirs,
                         const std::function<void()> &tick = {});

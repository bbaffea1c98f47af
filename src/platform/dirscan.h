// The directory scan on the real file system.
#pragma once

#include "core/global.h"

#include <functional>

// Lists directories through listDirectory (byte names, d_type). Links to
// directories are never entered, so a link loop cannot trap the scan.
class PosixDirectoryLister : public DirectoryLister
{
public:
    // tick, if given, is called after every directory read (the caller keeps
    // the window painted with it).
    explicit PosixDirectoryLister(std::function<void()> tick = {}) : m_tick(std::move(tick)) {}
    bool list(const QString &dir, std::vector<Entry> &out) override;

private:
    std::function<void()> m_tick;
};

// True when path names a directory (or a link to one).
bool isDirectory(const QString &path);

// The directory command's walk: the mask's ExtensionList and the scan of dir.
ScannedFiles scanFiles(const QString &dir, const QString &mask, bool includeSubDirs);

// The walk and the sort of the collected paths.
QStringList collectFiles(const QString &dir, const QString &mask, bool includeSubDirs);

// The file picker's list rules: wildcard masks and the order of names.
#pragma once

#include <QString>
#include <QStringList>

// True when name matches at least one of the ";"-separated patterns of mask.
// "*" stands for any run of characters, "?" for exactly one; letter case does
// not count. As on the original platform, a pattern ending in ".*" also takes a
// name without that dot, so "*.*" lists every file.
bool MatchesMask(const QString &name, const QString &mask);


// The names the picker shows for the files of one directory: hidden names
// (starting with ".") left out, the rest filtered by mask and sorted as above.
QStringList FileListNames(const QStringList &fileNames, const QString &mask);

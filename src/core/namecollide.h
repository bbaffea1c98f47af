// Names that never collide: where a command's new name is already taken (by
// another row's new name, or by a file the run will not move away), the later
// row gets "_1", "_2", ... before its extension, the smallest free one.
// Pure: what lies in each folder is given in, read once per folder.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class RenameList;

// The names in one folder (its path, ending in "/"), as listing it gives them;
// empty for a folder that does not exist.
using FolderNames = std::function<std::vector<QString>(const QString &folder)>;

// A new name a command is about to give a data row (1 = first).
struct ProposedName {
    int row = 0;
    QString name;
};

// Gives every proposed name that is taken a suffix, in list order. A name is
// taken when an earlier proposed row got it, when a row the command leaves
// alone aims at it, or when a file of that name is in the folder and no
// earlier row of the run moves it away (the run goes in list order, so a file
// moved by a later row is still there). A name is compared byte for byte, as
// the file system and the name marks do. A row keeps its own old name when
// that is the first free one. proposed must be sorted by row. Returns how
// many names changed. Reads each target folder once; the rest is hashing.
int numberCollisions(const RenameList &list, std::vector<ProposedName> &proposed,
                     const FolderNames &folderNames);

// The same for names as templateNames makes them: names[i] belongs to row
// first + i; a row without a name is left alone.
int numberCollisions(const RenameList &list, int first, std::vector<std::optional<QString>> &names,
                     const FolderNames &folderNames);

// The same for rows whose new names are in the list already (sorted rows):
// the suffixed names are written into ColNewName, announced in one change.
int numberWrittenCollisions(RenameList &list, const std::vector<int> &rows,
                            const FolderNames &folderNames);

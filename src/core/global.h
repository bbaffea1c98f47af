// Helpers shared by several windows: path splitting, extensions, mask handling.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

// The program itself uses POSIX paths; the Windows style is kept so the split
// rules can be checked against the examples of the original program.
enum class PathStyle { Posix, Windows };

struct PathParts {
    QString dir;   // up to and including the last separator, or empty
    QString name;  // file name without its extension
    QString ext;   // from the last dot of the file name, dot included, or empty
};

// Separator of the program's own path style.
inline constexpr QChar kSep = QLatin1Char('/');

// Splits a full path into directory, name and extension. In the Windows style
// "\" and ":" separate, and a "\" that is the trail byte of a GBK double-byte
// character does not.
PathParts splitPath(const QString &path, PathStyle style = PathStyle::Posix);

// The extension of a path under the same rule as splitPath.
QString extractExt(const QString &path, PathStyle style = PathStyle::Posix);

// Appends the separator unless the path already ends with it; "" becomes "/".
QString AddTrailingBackslash(const QString &path, PathStyle style = PathStyle::Posix);

// The text without the characters of code 32 or below (spaces and control
// characters) at either end, and nothing else taken away.
QString trimLow(const QString &text);

// True exactly for "." and "..".
bool IsDotEntry(const QString &name);

class QLocale;
// The locale whose separators, date format and collation the program uses: the
// system's, or Chinese (China) where the system says C/POSIX.
QLocale programLocale();

// Bytes of the text in GB18030: the order the original program sorted texts in
// (ASCII first, upper before lower case, GB2312 characters in code order).
QByteArray gb18030Bytes(const QString &text);
// The same bytes appended to out: many keys can share one buffer.
void appendGb18030Bytes(QByteArray &out, QStringView text);

// One entry of a filter string "Name|mask|Name|mask...".
struct FilterEntry {
    QString name;
    QString mask;
};
QList<FilterEntry> parseFilter(const QString &filter);

// ---- directory scan ----

// The extensions of a filter mask: each ";"-separated part without its first
// character, nothing trimmed or folded ("*.jpg;*.png" -> ".jpg", ".png";
// "" -> one empty entry).
QStringList ExtensionList(const QString &mask);

// All files are collected exactly when the first entry is ".*".
bool isAllFilesList(const QStringList &extensions);

// The scan's extension test on a file name: its extension with A-Z lowered,
// equal to one of the entries character for character.
bool matchesExtensionList(const QString &fileName, const QStringList &extensions);

// The directory enumeration the scan walks, one directory at a time.
class DirectoryLister
{
public:
    enum Kind : unsigned char {
        File,       // collected when its extension fits
        Directory,  // entered by the subdirectory pass (unless hidden)
        Other       // neither: links to directories, devices, fifos
    };
    struct Entry {
        QString name;
        Kind kind = File;
        quint64 ino = 0;  // the file's number where the lister knows it, else 0
    };
    virtual ~DirectoryLister() = default;
    // Replaces out by the entries of dir ("." and ".." left out); false when
    // the directory cannot be read.
    virtual bool list(const QString &dir, std::vector<Entry> &out) = 0;
};

// Files collected by the scan, each directory text held once: a million full
// paths would cost several times the memory.
struct ScannedFiles {
    struct File {
        QString name;
        quint32 dir = 0;  // index into dirs
        quint64 ino = 0;  // as the lister said
    };
    std::vector<QString> dirs;  // each ending with the separator
    std::vector<File> files;

    std::size_t size() const { return files.size(); }
    QString path(std::size_t i) const { return dirs[files[i].dir] + files[i].name; }
};

// Appends the full paths of the qualifying files below dir to result: the
// directory's own files first, then each subdirectory in turn, depth first.
// Hidden directories (name starting with ".") are not entered; a directory
// that cannot be read contributes nothing.
void ScanDirectory(const QString &dir, const QStringList &extensions, QStringList &result,
                   bool allFiles, bool includeSubDirs, DirectoryLister &lister);
// The same walk, collecting into the compact form.
void ScanDirectory(const QString &dir, const QStringList &extensions, ScannedFiles &result,
                   bool allFiles, bool includeSubDirs, DirectoryLister &lister);

// Sorts paths or names in the scan's order (pathorder.h): the program locale's
// collation, letter case ignored, digits and Latin before Han; equal ones keep
// their order. The work runs on every core; idle as in worker.h.
void sortPaths(QStringList &paths, const std::function<void()> &idle = {});
// The positions of the scanned files in that order.
// keysDone as in collationOrder.
std::vector<quint32> scanOrder(const ScannedFiles &files, const std::function<void()> &idle = {},
                               std::atomic<std::size_t> *keysDone = nullptr);

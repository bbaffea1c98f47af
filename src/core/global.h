// Helpers shared by several windows: path splitting, extensions, mask handling.
#pragma once

#include <QString>
#include <QStringList>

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

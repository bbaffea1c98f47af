#include "core/global.h"

#include "core/pathorder.h"

#include <QLocale>
#include <QStringEncoder>

#include <algorithm>

namespace {

// Index of the last separator in a Windows-style path, judged on its GBK bytes
// so that a "\" trail byte of a double-byte character is not taken for one.
// Returns a character index into the QString, or -1.
qsizetype lastWindowsSeparator(const QString &path, qsizetype *lastDot)
{
    qsizetype sep = -1;
    *lastDot = -1;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char(':'))
            sep = i;
        else if (c == QLatin1Char('.'))
            *lastDot = i;
    }
    return sep;
}

} // namespace

PathParts splitPath(const QString &path, PathStyle style)
{
    qsizetype sep = -1;
    qsizetype dot = -1;
    if (style == PathStyle::Posix) {
        sep = path.lastIndexOf(kSep);
        dot = path.lastIndexOf(QLatin1Char('.'));
    } else {
        // Decoded text never confuses a trail byte with "\": a GBK character
        // whose second byte is 0x5C is one QChar here, not two.
        sep = lastWindowsSeparator(path, &dot);
    }
    PathParts p;
    p.dir = path.left(sep + 1);
    const qsizetype nameStart = sep + 1;
    if (dot > sep) {
        p.ext = path.mid(dot);
        p.name = path.mid(nameStart, dot - nameStart);
    } else {
        p.name = path.mid(nameStart);
    }
    return p;
}

QString extractExt(const QString &path, PathStyle style)
{
    return splitPath(path, style).ext;
}

QString AddTrailingBackslash(const QString &path, PathStyle style)
{
    const QChar sep = style == PathStyle::Posix ? kSep : QLatin1Char('\\');
    if (path.endsWith(sep))
        return path;
    return path + sep;
}

QString trimLow(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

bool IsDotEntry(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

QLocale programLocale()
{
    const QLocale sys = QLocale::system();
    if (sys.language() == QLocale::C)
        return QLocale(QLocale::Chinese, QLocale::China);
    return sys;
}

namespace {

QStringEncoder &gb18030Encoder()
{
    // Opening the converter costs far more than one conversion: keep one.
    thread_local QStringEncoder enc("GB18030", QStringConverter::Flag::Stateless);
    return enc;
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// A byte of a file name that was not UTF-8, kept as U+DC80..U+DCFF.
bool isByteEscape(QChar c)
{
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

void appendEncoded(QByteArray &out, QStringView text)
{
    if (text.isEmpty())
        return;
    const qsizetype start = out.size();
    QStringEncoder &enc = gb18030Encoder();
    out.resize(start + enc.requiredSpace(text.size()));
    char *end = enc.appendToBuffer(out.data() + start, text);
    out.resize(end - out.constData());
}

} // namespace

QByteArray gb18030Bytes(const QString &text)
{
    // Plain ASCII is the same in GB18030: skip the converter for it.
    if (isAscii(text))
        return text.toLatin1();
    QByteArray out;
    appendGb18030Bytes(out, text);
    return out;
}

void appendGb18030Bytes(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    if (isAscii(text)) {
        out.resize(start + text.size());
        char *p = out.data() + start;
        for (QChar c : text)
            *p++ = char(c.unicode());
        return;
    }
    // The encoder would turn every escaped byte into one substitute: put the
    // byte itself, so such names order by their bytes (GBK ones as GB2312).
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isByteEscape(text.at(i)))
            continue;
        appendEncoded(out, text.sliced(run, i - run));
        out.append(char(text.at(i).unicode() - 0xDC00));
        run = i + 1;
    }
    appendEncoded(out, text.sliced(run));
}

QList<FilterEntry> parseFilter(const QString &filter)
{
    QList<FilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append({parts.at(i), parts.at(i + 1)});
    return entries;
}

QStringList ExtensionList(const QString &mask)
{
    QStringList list;
    const QStringList parts = mask.split(QLatin1Char(';'));
    list.reserve(parts.size());
    for (const QString &part : parts)
        list.append(part.mid(1));
    return list;
}

bool isAllFilesList(const QStringList &extensions)
{
    return !extensions.isEmpty() && extensions.constFirst() == QLatin1String(".*");
}

bool matchesExtensionList(const QString &fileName, const QStringList &extensions)
{
    // A bare name has no separator, so its extension is that of the full path.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString ext = dot < 0 ? QString() : fileName.mid(dot);
    for (QChar &c : ext) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 0x20);
    }
    for (const QString &e : extensions) {
        if (e == ext)
            return true;
    }
    return false;
}

void ScanDirectory(const QString &dir, const QStringList &extensions, ScannedFiles &result,
                   bool allFiles, bool includeSubDirs, DirectoryLister &lister)
{
    const QString d = AddTrailingBackslash(dir);
    std::vector<DirectoryLister::Entry> entries;
    if (!lister.list(d, entries))
        return;
    bool dirListed = false;
    for (DirectoryLister::Entry &e : entries) {
        if (e.kind != DirectoryLister::File)
            continue;
        if (allFiles || matchesExtensionList(e.name, extensions)) {
            if (!dirListed) {
                result.dirs.push_back(d);
                dirListed = true;
            }
            result.files.push_back({std::move(e.name), quint32(result.dirs.size() - 1), e.ino});
        }
    }
    if (!includeSubDirs)
        return;
    for (const DirectoryLister::Entry &e : entries) {
        if (e.kind != DirectoryLister::Directory || IsDotEntry(e.name)
            || e.name.startsWith(QLatin1Char('.')))
            continue;
        ScanDirectory(d + e.name, extensions, result, allFiles, includeSubDirs, lister);
    }
}

void ScanDirectory(const QString &dir, const QStringList &extensions, QStringList &result,
                   bool allFiles, bool includeSubDirs, DirectoryLister &lister)
{
    ScannedFiles files;
    ScanDirectory(dir, extensions, files, allFiles, includeSubDirs, lister);
    result.reserve(result.size() + qsizetype(files.size()));
    for (std::size_t i = 0; i < files.size(); ++i)
        result.append(files.path(i));
}

void sortPaths(QStringList &paths, const std::function<void()> &idle)
{
    const std::vector<quint32> order = collationOrder(
        size_t(paths.size()), [&paths](size_t i, QString &) { return QStringView(paths.at(qsizetype(i))); },
        idle);
    QStringList sorted;
    sorted.reserve(paths.size());
    for (quint32 i : order)
        sorted.append(std::move(paths[qsizetype(i)]));
    paths = std::move(sorted);
}

std::vector<quint32> scanOrder(const ScannedFiles &files, const std::function<void()> &idle,
                               std::atomic<std::size_t> *keysDone)
{
    return collationOrder(files.size(), [&files](size_t i, QString &scratch) {
        const ScannedFiles::File &f = files.files[i];
        scratch.resize(0);  // keeps its capacity: no allocation per key
        scratch.append(files.dirs[f.dir]);
        scratch.append(f.name);
        return QStringView(scratch);
    }, idle, keysDone);
}

#include "core/global.h"

#include <QLocale>
#include <QStringEncoder>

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

} // namespace

QByteArray gb18030Bytes(const QString &text)
{
    // Plain ASCII is the same in GB18030: skip the converter for it.
    if (isAscii(text))
        return text.toLatin1();
    return gb18030Encoder().encode(text);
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
    QStringEncoder &enc = gb18030Encoder();
    out.resize(start + enc.requiredSpace(text.size()));
    char *end = enc.appendToBuffer(out.data() + start, text);
    out.resize(end - out.constData());
}

QList<FilterEntry> parseFilter(const QString &filter)
{
    QList<FilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append({parts.at(i), parts.at(i + 1)});
    return entries;
}

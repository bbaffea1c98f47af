#include "core/filenamebytes.h"

#include <QVarLengthArray>
#include <algorithm>

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 if there is none.
int validSequence(const unsigned char *s, size_t i, size_t len, char32_t *cp)
{
    const unsigned char b0 = s[i];
    int n;
    char32_t c;
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        c = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + size_t(n) > len)
        return 0;
    for (int k = 1; k < n; ++k) {
        const unsigned char b = s[i + size_t(k)];
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF))
        || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *cp = c;
    return n;
}

} // namespace

QString decodeFileName(const char *bytes, size_t len)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    // No byte gives more than one UTF-16 unit (four give two): decoded into a
    // buffer first, the name gets an allocation of its exact size. A million
    // scanned names are a good part of the scan's memory.
    QVarLengthArray<char16_t, 512> out(qsizetype(len) + 1);
    qsizetype n = 0;
    for (size_t i = 0; i < len;) {
        char32_t cp = 0;
        const int k = validSequence(s, i, len, &cp);
        if (k == 0) {
            out[n++] = char16_t(0xDC00 + s[i]);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out[n++] = QChar::highSurrogate(cp);
            out[n++] = QChar::lowSurrogate(cp);
        } else {
            out[n++] = char16_t(cp);
        }
        i += size_t(k);
    }
    return QString(reinterpret_cast<const QChar *>(out.constData()), n);
}

QString decodeFileName(const QByteArray &bytes)
{
    return decodeFileName(bytes.constData(), size_t(bytes.size()));
}

QByteArray encodeFileName(const QString &name)
{
    // Written through a pointer: a path per file of a run of a million.
    const qsizetype n = name.size();
    QByteArray out(n * 3, Qt::Uninitialized);
    char *p = out.data();
    const char16_t *s = reinterpret_cast<const char16_t *>(name.constData());
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            *p++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1]);
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            *p++ = char(c - 0xDC00);  // a byte that was not UTF-8
            continue;
        }
        if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else {
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    out.truncate(p - out.constData());
    return out;
}

QString displayFileName(const QString &name)
{
    const auto isByte = [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; };
    if (std::none_of(name.cbegin(), name.cend(), isByte))
        return name;  // nearly every name: shared, not copied
    QString out;
    out.reserve(name.size() + 16);
    for (QChar c : name) {
        if (!isByte(c)) {
            out.append(c);
            continue;
        }
        const int byte = c.unicode() - 0xDC00;
        out.append(QLatin1String("\\x"));
        out.append(QLatin1Char("0123456789abcdef"[byte >> 4]));
        out.append(QLatin1Char("0123456789abcdef"[byte & 15]));
    }
    return out;
}

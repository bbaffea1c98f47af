/*
 * Reads the date, camera model, picture size and length of Matroska, AVI, ASF, MPEG program and
 * transport stream videos through MediaInfo, after a first check of the file's opening bytes picks
 * them out. The check runs on bytes already read, so it does not open the file. MediaInfo's dates
 * come back in EXIF's "YYYY:MM:DD HH:MM:SS" form, moved from UTC to local time where they say UTC
 * and carry a time.
 */
#include "platform/metadata/videofile.h"

#include <MediaInfo/MediaInfo.h>

#include <QString>

#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>

namespace {

std::wstring wide(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdWString();
}

QByteArray narrow(const std::wstring &w)
{
    return QString::fromStdWString(w).toUtf8().trimmed();
}

// False when the n bytes from at run past the end, so callers may probe positions a short string
// lacks.
bool isDigits(const QByteArray &s, qsizetype at, qsizetype n)
{
    if (at + n > s.size())
        return false;
    for (qsizetype i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

} // namespace

bool looksLikeOtherVideo(const QByteArray &h)
{
    const auto at = [&h](qsizetype i, QByteArrayView s) {
        return h.size() >= i + s.size() && QByteArrayView(h).sliced(i, s.size()) == s;
    };
    if (at(0, "\x1A\x45\xDF\xA3"))   // Matroska, WebM
        return true;
    if (at(0, "RIFF") && (at(8, "AVI ") || at(8, "AVIX")))
        return true;
    if (at(0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"))   // ASF (WMV)
        return true;
    if (at(0, QByteArrayView("\x00\x00\x01\xBA", 4)))   // MPEG program stream (MPG, VOB, MOD)
        return true;
    // Transport streams: a sync byte every 188 bytes, after a 4-byte time
    // stamp in the camcorders' M2TS.
    for (const qsizetype first : {0, 4}) {
        const qsizetype step = first == 0 ? 188 : 192;
        if (h.size() > first + step && h[first] == 0x47 && h[first + step] == 0x47)
            return true;
    }
    return false;
}

QByteArray exifFromMediaInfoDate(const QByteArray &text)
{
    QByteArray t = text.trimmed();
    bool utc = false;
    if (t.startsWith("UTC ")) {
        utc = true;
        t = t.mid(4).trimmed();
    }
    if (t.endsWith(" UTC") || t.endsWith('Z')) {
        utc = true;
        t.chop(t.endsWith('Z') ? 1 : 4);
        t = t.trimmed();
    }
    // Only digit positions are checked, not the separators, so "2024-06-15" and "2024/06/15" both
    // pass.
    if (!isDigits(t, 0, 4) || !isDigits(t, 5, 2) || !isDigits(t, 8, 2))
        return {};
    int year = t.left(4).toInt(), month = t.mid(5, 2).toInt(), day = t.mid(8, 2).toInt();
    int hour = 0, minute = 0, second = 0;
    // Hours start at 11 whether a space or a 'T' comes before them; a "+02:00" offset after the
    // seconds is not read, so such a date stays as written.
    const bool timed = isDigits(t, 11, 2) && isDigits(t, 14, 2);
    if (timed) {
        hour = t.mid(11, 2).toInt();
        minute = t.mid(14, 2).toInt();
        second = isDigits(t, 17, 2) ? t.mid(17, 2).toInt() : 0;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    // A UTC date with no time is not moved, as a day alone cannot be shifted. Example: "2024-06-15
    // 07:41:07 UTC" in a zone two hours ahead gives "2024:06:15 09:41:07".
    if (utc && timed) {
        struct tm u{};
        u.tm_year = year - 1900;
        u.tm_mon = month - 1;
        u.tm_mday = day;
        u.tm_hour = hour;
        u.tm_min = minute;
        u.tm_sec = second;
        const time_t tt = ::timegm(&u);
        struct tm local{};
        if (!::localtime_r(&tt, &local))
            return {};
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

bool readOtherVideo(const std::string &path, MediaFacts &out)
{
    using namespace MediaInfoLib;
    try {
        MediaInfo mi;
        // Dates, sizes and lengths are in the headers: no need to scan the file.
        mi.Option(__T("ParseSpeed"), __T("0"));
        // Open returns the number of files opened, 0 when MediaInfo cannot read this one.
        if (mi.Open(wide(path)) == 0)
            return false;
        const auto general = [&mi](const wchar_t *key) { return narrow(mi.Get(Stream_General, 0, key)); };
        // The camera's own recording date first, then the file's.
        for (const wchar_t *key : {L"Recorded_Date", L"Encoded_Date", L"Tagged_Date"}) {
            // taken stays empty when none of the three keys holds a date in a readable form.
            out.taken = exifFromMediaInfoDate(general(key));
            if (!out.taken.isEmpty())
                break;
        }
        out.camera = general(L"Model");
        // Width and height stay as they were when the file has no video stream.
        if (mi.Count_Get(Stream_Video) > 0) {
            out.width = narrow(mi.Get(Stream_Video, 0, __T("Width"))).toInt();
            out.height = narrow(mi.Get(Stream_Video, 0, __T("Height"))).toInt();
        }
        bool ok = false;
        // MediaInfo gives the length in milliseconds; it is rounded to whole seconds, e.g. 12500
        // ms to 13, and values that fail to parse or are out of range leave duration untouched.
        const double ms = general(L"Duration").toDouble(&ok);
        if (ok && ms >= 0 && ms < 1e15)
            out.duration = qint64(std::floor(ms / 1000.0 + 0.5));
        mi.Close();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

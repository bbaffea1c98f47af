/*
 * Reads the taken date, camera model, picture size and duration of an ISO base media file by
 * walking its box tree from the first top-level moov box. Every read goes through Source, which
 * bounds reads by the file's real size, keeps one 64 KiB window cached and caps how many boxes are
 * looked at. The readers of the movie header, tracks, user data, metadata and the vendor uuid box
 * each fill one Reading. readIsoMedia then picks among those sources in a fixed order of
 * preference.
 */
#include "platform/metadata/isobmff.h"

#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <unistd.h>

namespace {

// Packs four characters big-endian, as box types appear in the file, so fourcc("moov") equals the
// first four type bytes read with qFromBigEndian. Being constexpr, it can serve as a switch case
// label.
constexpr quint32 fourcc(const char (&s)[5])
{
    return quint32(quint8(s[0])) << 24 | quint32(quint8(s[1])) << 16 | quint32(quint8(s[2])) << 8
           | quint32(quint8(s[3]));
}

// kMaxBoxes bounds the walk over all nesting levels together, since every boxAt call counts one
// box. kMaxSmallBox bounds any body that readBody reads whole.
constexpr qint64 kMaxBoxes = 20000;        // boxes looked at in one file
constexpr qint64 kMaxSmallBox = 256 * 1024; // the most read of any one box
constexpr qint64 kWindow = 64 * 1024;
// Seconds from 1904-01-01 to 1970-01-01.
constexpr qint64 kEpoch1904 = 2082844800;

// Canon's box of EXIF blocks in a CR3's movie box.
const char kCanonUuid[16] = {char(0x85), char(0xc0), char(0xb6), char(0x87), char(0x82), char(0x0f),
                             char(0x11), char(0xe0), char(0x81), char(0x11), char(0xf4), char(0xce),
                             char(0x46), char(0x2b), char(0x6a), char(0x48)};

// Reads of the file through one buffered window, never past its real size.
class Source
{
public:
    Source(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    qint64 size() const { return m_size; }

    // len bytes at off, or false when they are not all in the file.
    bool read(qint64 off, qint64 len, QByteArray &out)
    {
        // Comparing len with m_size - off avoids overflowing off + len.
        if (off < 0 || len < 0 || len > m_size - off)
            return false;
        // Served from the cached window when the range lies wholly inside it.
        if (off >= m_at && off + len <= m_at + m_buf.size()) {
            out = m_buf.mid(off - m_at, len);
            return true;
        }
        // Reads at least a window's worth, but not past the end, so nearby small reads hit the
        // cache. For example, an 8-byte header at offset 100 in a 1 MB file reads bytes 100 to
        // 65635.
        const qint64 want = std::min(std::max(len, kWindow), m_size - off);
        QByteArray buf(want, Qt::Uninitialized);
        qint64 got = 0;
        while (got < want) {
            const ssize_t n = ::pread(m_fd, buf.data() + got, size_t(want - got), off_t(off + got));
            if (n < 0 && errno == EINTR)
                continue;
            // End of file or an error stops the loop; the read then succeeds only if at least len
            // bytes arrived.
            if (n <= 0)
                break;
            got += n;
        }
        if (got < len)
            return false;
        buf.truncate(got);
        // Only reads of window size or less replace the cache; a larger read is returned but not
        // kept.
        if (want <= kWindow) {
            m_buf = buf;
            m_at = off;
        }
        out = buf.left(len);
        return true;
    }

    bool countBox() { return ++m_boxes <= kMaxBoxes; }

private:
    int m_fd;
    qint64 m_size;
    QByteArray m_buf;
    qint64 m_at = 0;
    qint64 m_boxes = 0;
};

struct Box {
    quint32 type = 0;
    qint64 body = 0;  // first byte after the header
    // Exclusive, and never past the parent's end.
    qint64 end = 0;
};

// The box starting at at inside [.., limit); a box claiming more than its
// parent holds is cut at the parent's end, as a cut file is.
bool boxAt(Source &src, qint64 at, qint64 limit, Box &box)
{
    QByteArray h;
    // Fails when fewer than 8 bytes remain before limit, the box budget is spent or the header
    // cannot be read.
    if (limit - at < 8 || !src.countBox() || !src.read(at, 8, h))
        return false;
    const quint64 size32 = qFromBigEndian<quint32>(h.constData());
    box.type = qFromBigEndian<quint32>(h.constData() + 4);
    qint64 header = 8;
    quint64 size = size32;
    // A 32-bit size of 1 means a 64-bit size follows (a 16-byte header), and 0 means the box runs
    // to limit. For example, size32 1 with a 64-bit size of 32 gives body = at + 16 and end = at +
    // 32.
    if (size32 == 1) {
        QByteArray big;
        if (limit - at < 16 || !src.read(at + 8, 8, big))
            return false;
        size = qFromBigEndian<quint64>(big.constData());
        header = 16;
    } else if (size32 == 0) {
        size = quint64(limit - at);
    }
    // A size smaller than its own header ends the walk.
    if (size < quint64(header))
        return false;
    box.body = at + header;
    box.end = size > quint64(limit - at) ? limit : at + qint64(size);
    return true;
}

template <typename F>
void eachChild(Source &src, qint64 begin, qint64 end, F &&f)
{
    Box b;
    // Children are visited in order until f returns false or a box fails to parse, which ends the
    // rest of its siblings.
    for (qint64 at = begin; boxAt(src, at, end, b); at = b.end) {
        if (!f(b))
            return;
    }
}

bool readBody(Source &src, const Box &b, QByteArray &out)
{
    const qint64 len = b.end - b.body;
    // Bodies above kMaxSmallBox are refused rather than read.
    return len <= kMaxSmallBox && src.read(b.body, len, out);
}

quint32 be32(const QByteArray &b, qint64 at)
{
    // Offsets out of range give 0, so a short buffer reads as zero values.
    return at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0;
}
quint64 be64(const QByteArray &b, qint64 at)
{
    return at + 8 <= b.size() ? qFromBigEndian<quint64>(b.constData() + at) : 0;
}
quint16 be16(const QByteArray &b, qint64 at)
{
    return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
}

// A date as "YYYY-MM-DDTHH:MM:SS..." (any separators) into EXIF's form; the
// wall-clock time as written, whatever zone follows.
QByteArray exifFromIso(const QByteArray &text)
{
    const QByteArray t = text.trimmed();
    // Digits are required at the fixed date positions; the characters at 4 and 7 may be any
    // separators. A text of at least 19 characters gives "YYYY:MM:DD HH:MM:SS". A 16-character
    // text gets ":00" for the seconds. A text whose time digits are missing gives only
    // "YYYY:MM:DD".
    static const int digitsAt[] = {0, 1, 2, 3, 5, 6, 8, 9};
    if (t.size() < 10)
        return {};
    for (int i : digitsAt) {
        if (!std::isdigit(uchar(t[i])))
            return {};
    }
    QByteArray out = t.left(4) + ':' + t.mid(5, 2) + ':' + t.mid(8, 2);
    if (t.size() >= 16 && std::isdigit(uchar(t[11])) && std::isdigit(uchar(t[12]))
        && std::isdigit(uchar(t[14])) && std::isdigit(uchar(t[15]))) {
        out += ' ' + t.mid(11, 2) + ':' + t.mid(14, 2);
        if (t.size() >= 19 && std::isdigit(uchar(t[17])) && std::isdigit(uchar(t[18])))
            out += ':' + t.mid(17, 2);
        else
            out += ":00";
    }
    return out;
}

// The movie header's time in local time: seconds since 1904 in UTC; zero
// where the writer knew no time.
QByteArray localFromMovieTime(quint64 t)
{
    // Zero, or a value above 2^40 seconds, gives no date. Otherwise the 1904 offset is taken off
    // to get Unix time.
    if (t == 0 || t > (quint64(1) << 40))
        return {};
    const time_t tt = time_t(qint64(t) - kEpoch1904);
    struct tm local{};
    if (!::localtime_r(&tt, &local))
        return {};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

struct Reading {
    QByteArray appleDate, movieDate, exifDate, model, exifModel;
    int trackWidth = 0, trackHeight = 0;    // the first video track's header
    int entryWidth = 0, entryHeight = 0;    // its sample description
    int exifWidth = 0, exifHeight = 0;
    std::optional<qint64> duration;
};

void readMovieHeader(Source &src, const Box &b, Reading &r)
{
    QByteArray d;
    if (!src.read(b.body, std::min<qint64>(b.end - b.body, 32), d) || d.size() < 4)
        return;
    quint64 created = 0, scale = 0, length = 0;
    // Offsets count from the version and flags word. Version 1 has 64-bit times with the scale at
    // byte 20 and the length at byte 24; version 0 has 32-bit times with the scale at 12 and the
    // length at 16. For example, length 90500 at scale 1000 gives (90500 + 500) / 1000 = 91
    // seconds.
    if (d[0] == 1 && d.size() >= 32) {
        created = be64(d, 4);
        scale = be32(d, 20);
        length = be64(d, 24);
    } else if (d[0] == 0 && d.size() >= 20) {
        created = be32(d, 4);
        scale = be32(d, 12);
        length = be32(d, 16);
    } else {
        return;
    }
    r.movieDate = localFromMovieTime(created);
    // Nearest second, as a length is usually shown; an unknown length is all ones.
    const bool unknown = d[0] == 1 ? length == ~quint64(0) : length == 0xffffffffu;
    if (scale > 0 && !unknown)
        r.duration = qint64((length + scale / 2) / scale);
}

// A track: its handler, its header's size and its first sample entry's size.
void readTrack(Source &src, const Box &trak, Reading &r)
{
    if (r.trackWidth > 0 || r.entryWidth > 0)
        return;  // the first video track counts
    quint32 handler = 0;
    int tw = 0, th = 0, ew = 0, eh = 0;
    eachChild(src, trak.body, trak.end, [&](const Box &b) {
        if (b.type == fourcc("tkhd")) {
            QByteArray d;
            if (src.read(b.body, std::min<qint64>(b.end - b.body, 96), d) && !d.isEmpty()) {
                const qint64 at = d[0] == 1 ? 88 : 76;   // after the matrix
                // Width and height are 16.16 fixed point; adding 0x8000 before the shift rounds
                // them to the nearest pixel.
                tw = int((be32(d, at) + 0x8000) >> 16);
                th = int((be32(d, at + 4) + 0x8000) >> 16);
            }
        } else if (b.type == fourcc("mdia")) {
            eachChild(src, b.body, b.end, [&](const Box &m) {
                if (m.type == fourcc("hdlr")) {
                    QByteArray d;
                    if (src.read(m.body, std::min<qint64>(m.end - m.body, 12), d))
                        handler = be32(d, 8);
                } else if (m.type == fourcc("minf")) {
                    eachChild(src, m.body, m.end, [&](const Box &s) {
                        if (s.type != fourcc("stbl"))
                            return true;
                        eachChild(src, s.body, s.end, [&](const Box &d) {
                            if (d.type != fourcc("stsd"))
                                return true;
                            // full box, entry count, then the entry's header
                            // and the visual entry's fields before its size
                            QByteArray e;
                            if (src.read(d.body, std::min<qint64>(d.end - d.body, 44), e) && e.size() >= 44) {
                                ew = be16(e, 8 + 32);
                                eh = be16(e, 8 + 34);
                            }
                            // Only the first sample entry is read; returning false ends the stbl
                            // and minf walks once stsd is found.
                            return false;
                        });
                        return false;
                    });
                }
                return true;
            });
        }
        return true;
    });
    // Sizes from a track that is not video are dropped, so a sound track before the video cannot
    // take its place.
    if (handler != fourcc("vide"))
        return;
    r.trackWidth = tw;
    r.trackHeight = th;
    r.entryWidth = ew;
    r.entryHeight = eh;
}

// The text of a list entry: its data box (iTunes and Apple keys) or, in a
// QuickTime user data box, a length, a language and the text.
QByteArray entryText(Source &src, const Box &entry, bool quickTimeText)
{
    QByteArray text;
    bool sawData = false;
    eachChild(src, entry.body, entry.end, [&](const Box &b) {
        if (b.type != fourcc("data"))
            return true;
        sawData = true;
        QByteArray d;
        // Only a data box whose type indicator, the low 24 bits of its first word, is 1 gives
        // text, taken from byte 8 on. The first data box ends the search, whether or not it gave
        // text.
        if (readBody(src, b, d) && d.size() >= 8 && (be32(d, 0) & 0xffffff) == 1)
            text = d.mid(8);
        return false;
    });
    if (!sawData && quickTimeText) {
        QByteArray d;
        // Without a data box, a user-data entry is read as a 16-bit length, two more bytes, then
        // that many bytes of text.
        if (readBody(src, entry, d) && d.size() >= 4) {
            const int len = be16(d, 0);
            text = d.mid(4, len);
        }
    }
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text.trimmed();
}

// A metadata box: Apple's keys and their values, or iTunes-style entries.
void readMeta(Source &src, const Box &meta, Reading &r)
{
    // QuickTime's meta box has no version and flags, the ISO one has.
    QByteArray peek;
    qint64 begin = meta.body;
    // Bytes 4 to 8 are peeked at: when they already name hdlr or keys, the body starts with a
    // child box and there is no version and flags word to skip.
    if (src.read(meta.body, std::min<qint64>(meta.end - meta.body, 8), peek) && peek.size() == 8
        && be32(peek, 4) != fourcc("hdlr") && be32(peek, 4) != fourcc("keys"))
        begin += 4;
    std::vector<QByteArray> keys;
    eachChild(src, begin, meta.end, [&](const Box &b) {
        if (b.type == fourcc("keys")) {
            QByteArray d;
            if (!readBody(src, b, d))
                return true;
            // The keys body is version and flags, a 32-bit count, then entries of a 32-bit size
            // (its 8-byte header included), four more bytes and the key name. The loop stops at
            // the count, at a short buffer or at a size that does not fit.
            const quint32 count = be32(d, 4);
            qint64 at = 8;
            for (quint32 i = 0; i < count && at + 8 <= d.size(); ++i) {
                const quint32 len = be32(d, at);
                if (len < 8 || len > d.size() - at)
                    break;
                keys.push_back(d.mid(at + 8, len - 8));
                at += len;
            }
        } else if (b.type == fourcc("ilst")) {
            eachChild(src, b.body, b.end, [&](const Box &e) {
                QByteArray name;
                // An ilst entry's box type is a 1-based index into keys, so keys must come before
                // ilst for names to resolve. Other entries keep an empty name and are matched by
                // type alone.
                if (e.type >= 1 && e.type <= keys.size())
                    name = keys[e.type - 1];
                if (name == "com.apple.quicktime.creationdate") {
                    // The first value found wins, here and for the model.
                    if (r.appleDate.isEmpty())
                        r.appleDate = exifFromIso(entryText(src, e, false));
                } else if (name.endsWith(".model") || e.type == fourcc("\xA9mod")) {
                    if (r.model.isEmpty())
                        r.model = entryText(src, e, false);
                }
                return true;
            });
        }
        return true;
    });
}

void readUserData(Source &src, const Box &udta, Reading &r)
{
    // A model in udta is taken only while none has been found; a meta box inside udta is read the
    // same way as one in moov.
    eachChild(src, udta.body, udta.end, [&](const Box &b) {
        if (b.type == fourcc("\xA9mod") && r.model.isEmpty())
            r.model = entryText(src, b, true);
        else if (b.type == fourcc("meta"))
            readMeta(src, b, r);
        return true;
    });
}

// A size as written, unless no int holds it.
int pixels(long v)
{
    // A value that is zero, negative or above INT_MAX gives 0, which the size choice treats as
    // unknown.
    return v > 0 && v <= INT_MAX ? int(v) : 0;
}

// First a TIFF block's IFD0 entries through exiv2: CMT1 is the picture's IFD0,
// CMT2 its EXIF directory written as a TIFF of its own.
void readCanonBlock(const QByteArray &tiff, bool exifDir, Reading &r)
{
    try {
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        // The block is parsed as a TIFF of its own, and only entries in exiv2's "Image" group are
        // looked at.
        Exiv2::TiffParser::decode(exif, iptc, xmp, reinterpret_cast<const Exiv2::byte *>(tiff.constData()),
                                  uint32_t(tiff.size()));
        QByteArray original, digitised;
        for (const Exiv2::Exifdatum &d : exif) {
            if (d.groupName() != "Image")
                continue;
            const auto text = [&d] {
                QByteArray v = QByteArray::fromStdString(d.toString());
                const qsizetype nul = v.indexOf('\0');
                if (nul >= 0)
                    v.truncate(nul);
                return v.trimmed();
            };
            // The dates (0x9003 original, 0x9004 digitised) come only from the EXIF directory
            // block. The model (0x0110) and the single-valued width and height (0x0100, 0x0101)
            // come only from the picture's block.
            if (exifDir && d.tag() == 0x9003)
                original = text();
            else if (exifDir && d.tag() == 0x9004)
                digitised = text();
            else if (!exifDir && d.tag() == 0x0110)
                r.exifModel = text();
            else if (!exifDir && d.tag() == 0x0100 && d.count() == 1)
                r.exifWidth = pixels(d.toLong());
            else if (!exifDir && d.tag() == 0x0101 && d.count() == 1)
                r.exifHeight = pixels(d.toLong());
        }
        // The original date is preferred; the digitised date is used only when the original is
        // empty.
        if (exifDir)
            r.exifDate = !original.isEmpty() ? original : digitised;
    } catch (const std::exception &) {
        // A damaged block: the facts it would hold stay unknown.
    }
}

void readCanonBox(Source &src, const Box &uuid, Reading &r)
{
    // The children start after the box's 16-byte identifier.
    eachChild(src, uuid.body + 16, uuid.end, [&](const Box &b) {
        if (b.type == fourcc("CMT1") || b.type == fourcc("CMT2")) {
            QByteArray d;
            if (readBody(src, b, d))
                readCanonBlock(d, b.type == fourcc("CMT2"), r);
        }
        return true;
    });
}

void readMovie(Source &src, const Box &moov, Reading &r)
{
    // Every child of moov is read; there may be several trak boxes, but readTrack keeps only the
    // first video one.
    eachChild(src, moov.body, moov.end, [&](const Box &b) {
        switch (b.type) {
        case fourcc("mvhd"): readMovieHeader(src, b, r); break;
        case fourcc("trak"): readTrack(src, b, r); break;
        case fourcc("udta"): readUserData(src, b, r); break;
        case fourcc("meta"): readMeta(src, b, r); break;
        case fourcc("uuid"): {
            QByteArray id;
            // The identifier must match and fit inside the box before its children are read.
            if (src.read(b.body, 16, id) && b.end - b.body >= 16 && std::memcmp(id.constData(), kCanonUuid, 16) == 0)
                readCanonBox(src, b, r);
            break;
        }
        default: break;
        }
        return true;
    });
}

} // namespace

bool looksLikeIsoMedia(const QByteArray &head)
{
    // Only the type of the first box (bytes 4 to 8) is checked, against a fixed set of top-level
    // types; the size field is not examined.
    if (head.size() < 8)
        return false;
    const quint32 type = qFromBigEndian<quint32>(head.constData() + 4);
    return type == fourcc("ftyp") || type == fourcc("moov") || type == fourcc("mdat")
           || type == fourcc("wide") || type == fourcc("free") || type == fourcc("skip");
}

bool readIsoMedia(int fd, qint64 size, MediaFacts &out)
{
    Source src(fd, size);
    Reading r;
    bool movie = false;
    // Only the first top-level moov is read; without one the file gives false.
    eachChild(src, 0, size, [&](const Box &b) {
        if (b.type != fourcc("moov"))
            return true;
        movie = true;
        readMovie(src, b, r);
        return false;
    });
    if (!movie)
        return false;
    // The date comes from the EXIF block, else the key-list creation date, else the movie header
    // time; the model comes from the EXIF block, else from metadata or user data.
    out.taken = !r.exifDate.isEmpty() ? r.exifDate : !r.appleDate.isEmpty() ? r.appleDate : r.movieDate;
    out.camera = !r.exifModel.isEmpty() ? r.exifModel : r.model;
    // Each size source counts only when both its width and its height are positive; the sample
    // entry's size, the last resort, is used as it stands.
    if (r.exifWidth > 0 && r.exifHeight > 0) {
        out.width = r.exifWidth;
        out.height = r.exifHeight;
    } else if (r.trackWidth > 0 && r.trackHeight > 0) {
        out.width = r.trackWidth;
        out.height = r.trackHeight;
    } else {
        out.width = r.entryWidth;
        out.height = r.entryHeight;
    }
    out.duration = r.duration;
    return true;
}

#include "platform/metadata/photometa.h"

#include "core/nametemplate.h"

#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A file opened for reading only if it is a regular one, with its size then.
class OpenFile
{
public:
    explicit OpenFile(const std::string &path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat st{};
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_size = m_fd >= 0 ? qint64(st.st_size) : 0;
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }
    // Exactly len bytes at pos, or false.
    bool readAt(qint64 pos, void *into, qint64 len) const
    {
        if (pos < 0 || len < 0 || pos > m_size || len > m_size - pos)
            return false;
        char *out = static_cast<char *>(into);
        qint64 got = 0;
        while (got < len) {
            const ssize_t n = ::pread(m_fd, out + got, size_t(len - got), off_t(pos + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += n;
        }
        return true;
    }
    QByteArray head(qint64 len) const
    {
        QByteArray b(std::min(len, m_size), Qt::Uninitialized);
        return readAt(0, b.data(), b.size()) ? b : QByteArray();
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

QByteArray trimmedText(const std::string &s)
{
    QByteArray b = QByteArray::fromStdString(s);
    const qsizetype nul = b.indexOf('\0');
    if (nul >= 0)
        b.truncate(nul);
    return b.trimmed();
}

// The value as the date field wants it, or empty when it is no date (cameras
// without a set clock write zeros).
QByteArray asDate(const QByteArray &text)
{
    const std::optional<DateStamp> d = parseExifDateTime(QString::fromLatin1(text));
    if (!d)
        return {};
    return QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", d->year, d->month, d->day, d->hour, d->minute,
                             d->second)
        .toLatin1();
}

template <typename Data, typename Key>
QByteArray textOf(Data &data, const char *key)
{
    const auto it = data.findKey(Key(key));
    return it == data.end() ? QByteArray() : trimmedText(it->toString());
}

QByteArray exifText(Exiv2::ExifData &exif, const char *key)
{
    return textOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, key);
}
QByteArray xmpText(Exiv2::XmpData &xmp, const char *key)
{
    return textOf<Exiv2::XmpData, Exiv2::XmpKey>(xmp, key);
}

// The date a photo was taken, by the first source that holds one: the
// original date in EXIF, then XMP's, then IPTC's date and time created (as
// news agencies' tools write only those), and the date it was digitised last.
QByteArray takenDate(Exiv2::ExifData &exif, Exiv2::XmpData &xmp, Exiv2::IptcData &iptc)
{
    QByteArray d = asDate(exifText(exif, "Exif.Photo.DateTimeOriginal"));
    if (d.isEmpty())
        d = asDate(xmpText(xmp, "Xmp.exif.DateTimeOriginal"));
    if (d.isEmpty())
        d = asDate(xmpText(xmp, "Xmp.photoshop.DateCreated"));
    if (d.isEmpty()) {
        const QByteArray day = textOf<Exiv2::IptcData, Exiv2::IptcKey>(iptc, "Iptc.Application2.DateCreated");
        const QByteArray time = textOf<Exiv2::IptcData, Exiv2::IptcKey>(iptc, "Iptc.Application2.TimeCreated");
        // The time carries its zone ("09:41:07+02:00"); the date stays as written.
        d = asDate(time.size() >= 8 ? day + ' ' + time.left(8) : day);
    }
    if (d.isEmpty())
        d = asDate(exifText(exif, "Exif.Photo.DateTimeDigitized"));
    if (d.isEmpty())
        d = asDate(xmpText(xmp, "Xmp.xmp.CreateDate"));
    if (d.isEmpty())
        d = asDate(xmpText(xmp, "Xmp.exif.DateTimeDigitized"));
    return d;
}

QByteArray cameraModel(Exiv2::ExifData &exif, Exiv2::XmpData &xmp)
{
    QByteArray model = exifText(exif, "Exif.Image.Model");
    if (model.isEmpty())
        model = exifText(exif, "Exif.PanasonicRaw.Model");  // RW2 keeps it in its own directory
    if (model.isEmpty())
        model = xmpText(xmp, "Xmp.tiff.Model");
    return model;
}

// A whole number held by the tag of that number in that group, or 0.
long exifNumber(const Exiv2::ExifData &exif, const char *group, quint16 tag)
{
    for (const Exiv2::Exifdatum &d : exif) {
        if (d.tag() == tag && d.groupName() == group && d.count() > 0)
            return d.toLong(0);
    }
    return 0;
}

void setSize(PhotoFacts &out, long w, long h)
{
    if (w > 0 && h > 0 && w <= 1000000 && h <= 1000000) {
        out.width = int(w);
        out.height = int(h);
    }
}

quint32 be32(const uchar *p) { return qFromBigEndian<quint32>(p); }
quint16 be16(const uchar *p) { return qFromBigEndian<quint16>(p); }

// A Fujifilm RAF's own directories (before its preview JPEG) hold the picture's
// size without the sensor's borders: the cropped size, height first. The first
// directory that names it counts.
std::optional<std::pair<int, int>> rafCroppedSize(const OpenFile &file)
{
    const QByteArray head = file.head(0x84);
    if (head.size() < 0x84 || !head.startsWith("FUJIFILM"))
        return std::nullopt;
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    const quint32 jpegAt = be32(h + 0x54);
    for (const int at : {0x5C, 0x78}) {
        if (quint32(at) >= jpegAt)
            break;
        const quint32 start = be32(h + at);
        uchar count4[4];
        if (start == 0 || !file.readAt(start, count4, 4))
            continue;
        // Cameras write a few dozen records; each takes at least four bytes.
        const qint64 count = std::min<qint64>({be32(count4), (file.size() - start) / 4, 4096});
        qint64 pos = qint64(start) + 4;
        for (qint64 i = 0; i < count; ++i) {
            uchar entry[8];
            if (!file.readAt(pos, entry, 4))
                break;
            const quint16 tag = be16(entry);
            const quint16 len = be16(entry + 2);
            if (tag == 0x111 && len >= 4) {
                if (!file.readAt(pos + 4, entry + 4, 4))
                    break;
                const int height = be16(entry + 4);
                const int width = be16(entry + 6);
                if (width > 0 && height > 0)
                    return std::make_pair(width, height);
                break;
            }
            pos += 4 + len;
        }
    }
    return std::nullopt;
}

// A RAF's size as exiftool gives it: the cropped size, else its preview's.
std::optional<std::pair<int, int>> rafSize(const OpenFile &file)
{
    const QByteArray head = file.head(0x5C);
    if (head.size() < 0x5C || !head.startsWith("FUJIFILM"))
        return std::nullopt;
    if (const auto s = rafCroppedSize(file))
        return s;
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    const qint64 at = be32(h + 0x54);
    const qint64 len = be32(h + 0x58);
    constexpr qint64 kMaxPreview = qint64(64) << 20;
    if (len < 4 || len > kMaxPreview || at > file.size() || len > file.size() - at)
        return std::nullopt;
    QByteArray jpeg(len, Qt::Uninitialized);
    if (!file.readAt(at, jpeg.data(), len))
        return std::nullopt;
    try {
        Exiv2::Image::AutoPtr preview
            = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(len));
        if (!preview.get())
            return std::nullopt;
        preview->readMetadata();
        if (preview->pixelWidth() > 0 && preview->pixelHeight() > 0)
            return std::make_pair(preview->pixelWidth(), preview->pixelHeight());
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

bool hasSuffix(const std::string &path, const char *lowerSuffix)
{
    const size_t n = std::strlen(lowerSuffix);
    if (path.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = path[path.size() - n + i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lowerSuffix[i])
            return false;
    }
    return true;
}

// The picture's own size, as exiftool reports it per format, where exiv2's
// own answer would be a raw's sensor with its borders or a placeholder's size.
void pictureSize(Exiv2::Image &image, const std::string &path, PhotoFacts &out)
{
    Exiv2::ExifData &exif = image.exifData();
    const std::string mime = image.mimeType();
    if (mime == "image/x-panasonic-rw2") {
        // The sensor's borders: top, left, bottom, right.
        const long top = exifNumber(exif, "PanasonicRaw", 0x0004);
        const long left = exifNumber(exif, "PanasonicRaw", 0x0005);
        const long bottom = exifNumber(exif, "PanasonicRaw", 0x0006);
        const long right = exifNumber(exif, "PanasonicRaw", 0x0007);
        if (right > left && bottom > top) {
            setSize(out, right - left, bottom - top);
            return;
        }
    } else if (mime == "image/x-canon-cr2" || hasSuffix(path, ".iiq") || hasSuffix(path, ".eip")) {
        // Their first directory describes a preview or a placeholder; the EXIF
        // block gives the picture.
        setSize(out, exifNumber(exif, "Photo", 0xA002), exifNumber(exif, "Photo", 0xA003));
        if (out.width > 0)
            return;
    }
    setSize(out, image.pixelWidth(), image.pixelHeight());
    if (out.width <= 0)
        setSize(out, exifNumber(exif, "Photo", 0xA002), exifNumber(exif, "Photo", 0xA003));
}

// libheif reads through this, never past the file's size as it was opened.
struct HeifSource {
    const OpenFile *file;
    qint64 pos = 0;
};

const heif_reader kHeifReader = {
    1,
    [](void *u) -> int64_t { return static_cast<HeifSource *>(u)->pos; },
    [](void *data, size_t size, void *u) -> int {
        auto *s = static_cast<HeifSource *>(u);
        if (!s->file->readAt(s->pos, data, qint64(size)))
            return -1;
        s->pos += qint64(size);
        return 0;
    },
    [](int64_t position, void *u) -> int {
        auto *s = static_cast<HeifSource *>(u);
        if (position < 0 || position > s->file->size())
            return -1;
        s->pos = position;
        return 0;
    },
    [](int64_t target, void *u) -> heif_reader_grow_status {
        return target <= static_cast<HeifSource *>(u)->file->size() ? heif_reader_grow_status_size_reached
                                                                    : heif_reader_grow_status_size_beyond_eof;
    },
};

bool looksLikeHeif(const OpenFile &file)
{
    const QByteArray head = file.head(64);
    if (head.size() < 12)
        return false;
    const heif_filetype_result r = heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()),
                                                       int(head.size()));
    return r != heif_filetype_no;  // "maybe": a general "mif1" brand, HEIF all the same
}

// One metadata item of the primary picture, bounded by the file's size.
QByteArray heifMetadata(const heif_image_handle *handle, heif_item_id id, qint64 fileSize)
{
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size == 0 || qint64(size) > fileSize)
        return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, bytes.data()).code != heif_error_Ok)
        return {};
    return bytes;
}

void readHeif(const OpenFile &file, PhotoFacts &out)
{
    static const bool ready = heif_init(nullptr).code == heif_error_Ok;
    (void)ready;
    const std::unique_ptr<heif_context, void (*)(heif_context *)> ctx(heif_context_alloc(), heif_context_free);
    if (!ctx)
        return;
    HeifSource source{&file};
    if (heif_context_read_from_reader(ctx.get(), &kHeifReader, &source, nullptr).code != heif_error_Ok)
        return;
    heif_image_handle *raw = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &raw).code != heif_error_Ok || !raw)
        return;
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> handle(raw,
                                                                                       heif_image_handle_release);
    // The size its header declares, turned as the picture is shown, as
    // exiftool reports it: a phone's portrait photo is coded lying down and
    // turned by the file. A crop never turns it, so the shown picture's shape
    // tells whether it was turned.
    const long codedW = heif_image_handle_get_ispe_width(raw), codedH = heif_image_handle_get_ispe_height(raw);
    const long shownW = heif_image_handle_get_width(raw), shownH = heif_image_handle_get_height(raw);
    const bool turned = (shownW > shownH && codedW < codedH) || (shownW < shownH && codedW > codedH);
    setSize(out, turned ? codedH : codedW, turned ? codedW : codedH);

    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    const int blocks = heif_image_handle_get_number_of_metadata_blocks(raw, nullptr);
    if (blocks > 0 && blocks < 4096) {
        std::vector<heif_item_id> ids(static_cast<size_t>(blocks));
        const int n = heif_image_handle_get_list_of_metadata_block_IDs(raw, nullptr, ids.data(), blocks);
        for (int i = 0; i < n; ++i) {
            const char *typeName = heif_image_handle_get_metadata_type(raw, ids[size_t(i)]);
            const std::string type = typeName ? typeName : "";
            const char *content = heif_image_handle_get_metadata_content_type(raw, ids[size_t(i)]);
            if (type == "Exif" && exif.empty()) {
                // A 4-byte offset from its end to the TIFF header, usually past "Exif\0\0".
                const QByteArray block = heifMetadata(raw, ids[size_t(i)], file.size());
                if (block.size() < 4)
                    continue;
                const quint32 skip = be32(reinterpret_cast<const uchar *>(block.constData()));
                if (skip > quint32(block.size() - 4))
                    continue;
                const qsizetype at = 4 + qsizetype(skip);
                try {
                    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(block.constData()) + at,
                                              uint32_t(block.size() - at));
                } catch (const std::exception &) {
                    exif.clear();
                }
            } else if (type == "mime" && content && std::string(content) == "application/rdf+xml" && xmp.empty()) {
                const QByteArray block = heifMetadata(raw, ids[size_t(i)], file.size());
                try {
                    if (Exiv2::XmpParser::decode(xmp, block.toStdString()) != 0)
                        xmp.clear();
                } catch (const std::exception &) {
                    xmp.clear();
                }
            }
        }
    }
    out.taken = takenDate(exif, xmp, iptc);
    out.camera = cameraModel(exif, xmp);
}

} // namespace

void readPhotoFacts(const std::string &path, PhotoFacts &out)
{
    const OpenFile file(path);
    if (!file.isOpen())
        return;
    if (looksLikeHeif(file)) {
        readHeif(file, out);
        return;
    }
    // Not a picture the library knows: no facts, and no fault.
    try {
        if (Exiv2::ImageFactory::getType(path) == Exiv2::ImageType::none)
            return;
    } catch (const std::exception &) {
        return;  // too short to tell
    }
    // Read on its own: exiv2 refuses RAFs whose raw part it cannot parse, an
    // answer about this file and no damage to the library.
    const auto raf = rafSize(file);
    if (raf)
        setSize(out, raf->first, raf->second);
    const auto readExiv = [&] {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        if (!image.get())
            return;
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        out.taken = takenDate(exif, image->xmpData(), image->iptcData());
        out.camera = cameraModel(exif, image->xmpData());
        if (out.width <= 0)
            pictureSize(*image, path, out);
    };
    if (!raf) {
        readExiv();  // a picture it knows but cannot read throws: the file's library error
        return;
    }
    try {
        readExiv();
    } catch (const std::exception &) {
    }
}

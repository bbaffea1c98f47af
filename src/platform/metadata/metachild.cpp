#include "platform/metadata/metachild.h"

#include "core/abif.h"
#include "core/nametemplate.h"
#include "platform/metadata/mediafacts.h"
#include "platform/metadata/metawire.h"
#include "workbooks/childprocess.h"

#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kMaxTrace = qint64(64) << 20;   // traces are well under a megabyte
constexpr qint64 kSequenceHead = 64 * 1024;


template <typename T>
bool readLe(T &v)
{
    T le;
    if (!childReadAll(&le, sizeof le))
        return false;
    v = qFromLittleEndian(le);
    return true;
}

class Record
{
public:
    explicit Record(quint32 index)
    {
        m_bytes.append(char(metawire::kRecord));
        char at[4];
        qToLittleEndian(index, at);
        m_bytes.append(at, 4);
        m_bytes.append(char(0));
    }
    void add(metawire::Key key, QByteArray value)
    {
        value.truncate(metawire::kMaxField);
        m_bytes.append(char(key));
        char len[2];
        qToLittleEndian(quint16(value.size()), len);
        m_bytes.append(len, 2);
        m_bytes.append(value);
        ++m_bytes[5];
    }
    void add(metawire::Key key, const QString &value) { add(key, value.toUtf8()); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads up to limit bytes of a regular file; false when it is none or fails.
bool readHead(const std::string &path, qint64 limit, QByteArray &out, bool wholeOnly)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(wholeOnly && st.st_size > limit);
    if (ok) {
        const qint64 want = std::min<qint64>(st.st_size, limit);
        out.resize(want);
        qint64 got = 0;
        while (got < want) {
            const ssize_t n = ::read(fd, out.data() + got, size_t(want - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        out.truncate(got);
    }
    ::close(fd);
    return ok;
}

bool isRegularFile(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

QByteArray trimmedText(const std::string &s)
{
    QByteArray b = QByteArray::fromStdString(s);
    const qsizetype nul = b.indexOf('\0');
    if (nul >= 0)
        b.truncate(nul);
    return b.trimmed();
}

// The first of the keys present with a non-empty value.
template <typename Data, typename Key>
QByteArray firstOf(Data &data, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        const auto it = data.findKey(Key(k));
        if (it != data.end()) {
            const QByteArray v = trimmedText(it->toString());
            if (!v.isEmpty())
                return v;
        }
    }
    return {};
}

void readPhoto(const std::string &path, Record &rec)
{
    if (!isRegularFile(path))
        return;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        if (!image.get())
            return;
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        Exiv2::XmpData &xmp = image->xmpData();
        QByteArray taken = firstOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, {"Exif.Photo.DateTimeOriginal"});
        if (taken.isEmpty())
            taken = firstOf<Exiv2::XmpData, Exiv2::XmpKey>(xmp, {"Xmp.exif.DateTimeOriginal"});
        if (taken.isEmpty())
            taken = firstOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, {"Exif.Photo.DateTimeDigitized"});
        if (taken.isEmpty())
            taken = firstOf<Exiv2::XmpData, Exiv2::XmpKey>(xmp, {"Xmp.xmp.CreateDate", "Xmp.exif.DateTimeDigitized"});
        if (!taken.isEmpty())
            rec.add(metawire::Taken, taken);
        QByteArray model = firstOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, {"Exif.Image.Model"});
        if (model.isEmpty())
            model = firstOf<Exiv2::XmpData, Exiv2::XmpKey>(xmp, {"Xmp.tiff.Model"});
        if (!model.isEmpty())
            rec.add(metawire::Camera, model);
        int w = image->pixelWidth();
        int h = image->pixelHeight();
        if (w <= 0 || h <= 0) {
            w = firstOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, {"Exif.Photo.PixelXDimension"}).toInt();
            h = firstOf<Exiv2::ExifData, Exiv2::ExifKey>(exif, {"Exif.Photo.PixelYDimension"}).toInt();
        }
        if (w > 0 && h > 0) {
            rec.add(metawire::Width, QByteArray::number(w));
            rec.add(metawire::Height, QByteArray::number(h));
        }
    } catch (const std::exception &) {
        // Not a picture the library knows, or a damaged one: no facts.
    }
}

void readTrace(const std::string &path, Record &rec)
{
    QByteArray bytes;
    if (!readHead(path, 4, bytes, false) || !bytes.startsWith("ABIF"))
        return;
    if (!readHead(path, kMaxTrace, bytes, true))
        return;
    const std::optional<AbifTrace> t = readAbifTrace(bytes);
    if (!t)
        return;
    if (t->sampleName && !t->sampleName->trimmed().isEmpty())
        rec.add(metawire::Sample, t->sampleName->trimmed());
    if (t->well && !t->well->trimmed().isEmpty())
        rec.add(metawire::Well, t->well->trimmed());
    if (t->instrument && !t->instrument->trimmed().isEmpty())
        rec.add(metawire::Instrument, t->instrument->trimmed());
    if (t->runDate) {
        const QTime time = t->runTime.value_or(QTime(0, 0));
        rec.add(metawire::RunDate, t->runDate->toString(QStringLiteral("yyyy-MM-dd"))
                                       + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss")));
    }
}

void readSequence(const std::string &path, Record &rec)
{
    QByteArray head;
    if (!readHead(path, kSequenceHead, head, false))
        return;
    if (const std::optional<QString> name = sequenceName(head))
        rec.add(metawire::SeqName, *name);
}

} // namespace

int serveMetadata()
{
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    if (!childWriteAll(QByteArray(1, char(metawire::kHello))))
        return 0;
    for (;;) {
        quint8 groups = 0;
        quint32 count = 0;
        if (!readLe(groups) || !readLe(count))
            return 0;  // the program is done with us
        if (count > metawire::kMaxPaths)
            return 2;
        std::vector<std::string> paths;
        paths.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            quint32 len = 0;
            if (!readLe(len) || len > metawire::kMaxPath)
                return 2;
            std::string p(len, '\0');
            if (!childReadAll(p.data(), len))
                return 2;
            paths.push_back(std::move(p));
        }
        for (quint32 i = 0; i < count; ++i) {
            Record rec(i);
            WireFields media;
            if ((groups & FactsPhoto) && !readVideoFields(paths[i], media))
                readPhoto(paths[i], rec);
            if (groups & FactsAudio)
                readAudioFields(paths[i], media);
            for (const auto &[key, value] : media)
                rec.add(key, value);
            if (groups & FactsTrace)
                readTrace(paths[i], rec);
            if (groups & FactsSequence)
                readSequence(paths[i], rec);
            if (!childWriteAll(rec.bytes()))
                return 0;
        }
    }
}

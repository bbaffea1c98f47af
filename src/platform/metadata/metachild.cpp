/*
 * Runs the helper's side of the metawire protocol. serveMetadata sends kHello, then loops over
 * requests of fact groups and paths. For each path in order it builds a Record, resets the
 * processor limit, runs the asked readers and writes the record before starting the next file.
 * Readers add to the Record as they go, so a throw still leaves the earlier fields, which are sent
 * marked faulted before the helper exits with 3. A closed socket ends it with 0 and a malformed
 * request with 2.
 */
#include "platform/metadata/metachild.h"

#include "core/abif.h"
#include "core/nametemplate.h"
#include "platform/metadata/mediafacts.h"
#include "platform/metadata/metawire.h"
#include "platform/metadata/photometa.h"
#include "workbooks/childwire.h"

#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kMaxTrace = qint64(64) << 20;   // traces are well under a megabyte
constexpr qint64 kSequenceHead = 64 * 1024;


// Reads exactly sizeof(T) bytes and turns them from little-endian; false when the socket gives
// out, which serveMetadata takes as the end.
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
    // The header is six bytes: kRecord, the index as u32 little-endian, and a field count at byte
    // 5 that add increments, so index 2 starts as 4D 02 00 00 00 00.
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
        // The value is cut before its length is written, so the u16 length always matches the
        // bytes that follow.
        value.truncate(metawire::kMaxField);
        m_bytes.append(char(key));
        char len[2];
        qToLittleEndian(quint16(value.size()), len);
        m_bytes.append(len, 2);
        m_bytes.append(value);
        ++m_bytes[5];
    }
    void add(metawire::Key key, const QString &value) { add(key, value.toUtf8()); }
    // Only the first byte changes, so the fields added before the fault are still sent.
    void fault() { m_bytes[0] = char(metawire::kFaulted); }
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
    // With wholeOnly, a file larger than limit is refused rather than cut short.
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
        // A short read leaves what was read and still returns true.
        out.truncate(got);
    }
    ::close(fd);
    return ok;
}

void readPhoto(const std::string &path, Record &rec)
{
    PhotoFacts f;
    const auto put = [&] {
        if (!f.taken.isEmpty())
            rec.add(metawire::Taken, f.taken);
        if (!f.camera.isEmpty())
            rec.add(metawire::Camera, f.camera);
        if (f.width > 0 && f.height > 0) {
            rec.add(metawire::Width, QByteArray::number(f.width));
            rec.add(metawire::Height, QByteArray::number(f.height));
        }
    };
    // What was read before a library error still counts; the error goes on
    // to end this helper.
    try {
        readPhotoFacts(path, f);
    } catch (...) {
        // The fields read before the throw are added to the record before the error goes on to
        // serveMetadata.
        put();
        throw;
    }
    put();
}

void readTrace(const std::string &path, Record &rec)
{
    QByteArray bytes;
    // Only four bytes are read to check the signature, before the whole trace of up to 64 MiB is
    // read.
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
        // A missing run time becomes midnight, giving "yyyy-MM-dd 00:00:00".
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

// Each file gets fileCpu seconds of processor time from now on, then
// SIGXCPU ends the helper.
void allowProcessorTime(int fileCpu)
{
    struct rusage use{};
    struct rlimit lim{};
    if (::getrusage(RUSAGE_SELF, &use) != 0 || ::getrlimit(RLIMIT_CPU, &lim) != 0)
        return;
    // Adds user and system time. For example, 12.7 s used with fileCpu 5 gives 17.7, which rounds
    // to a soft limit of 18.
    const double used = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec)
                        + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    // The limit is in whole seconds: the nearest leaves fileCpu give or take half a second.
    rlim_t soft = rlim_t(std::lround(used + fileCpu));
    // The soft limit may not pass the hard one, or setrlimit would refuse it.
    if (lim.rlim_max != RLIM_INFINITY && soft > lim.rlim_max)
        soft = lim.rlim_max;
    lim.rlim_cur = soft;
    ::setrlimit(RLIMIT_CPU, &lim);
}

bool g_poisoned = false;

// The tests' misbehaving files (see metachild.h).
void misbehave(const std::string &path)
{
    // Set by an earlier POISON file, so the file after it crashes the helper.
    if (g_poisoned)
        ::raise(SIGSEGV);
    QByteArray head;
    const size_t marker = sizeof kMetaTestMarker - 1;
    if (!readHead(path, 64, head, false) || !head.startsWith(QByteArray(kMetaTestMarker, qsizetype(marker))))
        return;
    const QByteArray what = head.mid(qsizetype(marker));
    if (what.startsWith("SPIN")) {
        volatile unsigned long sink = 0;
        for (unsigned long i = 0;; ++i)
            sink = i;
    }
    if (what.startsWith("SLEEP"))
        ::sleep(3);
    if (what.startsWith("ABORT"))
        std::abort();
    if (what.startsWith("POISON")) {
        g_poisoned = true;
        throw std::runtime_error("damaged on purpose");
    }
}

} // namespace

int serveMetadata(int fileCpu)
{
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const char *markers = std::getenv(kTestMarkersVariable);
    const bool testMarkers = markers && std::strcmp(markers, "1") == 0;
    if (!childWriteAll(QByteArray(1, char(metawire::kHello))))
        return 0;
    for (;;) {
        quint8 groups = 0;
        quint32 count = 0;
        // A stream that ends before a request is a normal end, with code 0.
        if (!readLe(groups) || !readLe(count))
            return 0;  // the program is done with us
        // Counts and lengths are checked before anything is reserved or allocated, so an oversized
        // request ends the helper with code 2.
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
            // The limit is reset for each file, so each gets fileCpu seconds counted from its
            // start.
            allowProcessorTime(fileCpu);
            bool failed = false;
            try {
                if (testMarkers)
                    misbehave(paths[i]);
                WireFields media;
                // Photo readers run only when no video reader claimed the file. Video and audio
                // fields share media, so the audio duration is skipped when the video gave one.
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
            } catch (...) {
                // A library gave up on the file, or memory ran out: what it
                // leaves behind must not meet the next file.
                failed = true;
                rec.fault();
            }
            // The faulted record is written before exiting, so the program learns which file
            // failed.
            if (!childWriteAll(rec.bytes()))
                return 0;
            if (failed)
                return 3;
        }
    }
}

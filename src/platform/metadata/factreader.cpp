/*
 * Reads file facts: modification times come from stat in this process, and everything else comes
 * from helper processes that answer over a socket in the metawire format. readFileFacts hands out
 * shrinking chunks of the path list under a mutex to several threads, and each thread owns one
 * Helper. readRange sends a chunk as one request and decodes one record per file into out[i]. A
 * helper is replaced after a fault record, a timeout, a garbled answer or a set number of files
 * served, and the file that caused a failure gets empty facts. FileFactsCache merges facts per
 * path and reads only the groups a path still lacks.
 */
#include "platform/metadata/factreader.h"

#include "core/errors.h"
#include "core/worker.h"
#include "platform/fsnames.h"
#include "platform/metadata/metawire.h"
#include "platform/childprocess.h"

#include <QElapsedTimer>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The groups that need the helper. FactsModified is not among them; it is answered by stat alone.
constexpr quint8 kInsideGroups = FactsPhoto | FactsTrace | FactsSequence | FactsAudio;

// Local wall-clock time of the last modification, to the second (the nanosecond part is dropped).
// Gives nullopt when stat or localtime_r fails.
std::optional<DateStamp> modifiedOf(const QString &path)
{
    struct stat st{};
    if (::stat(encodeFileName(path).constData(), &st) != 0)
        return std::nullopt;
    struct tm local{};
    const time_t t = st.st_mtim.tv_sec;
    if (!::localtime_r(&t, &local))
        return std::nullopt;
    return DateStamp{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec};
}

// Thrown inside a Helper. Failed marks the current file as lost and the child as unusable;
// Cancelled ends the thread's work.
struct Failed {};
struct Cancelled {};

// One helper and the answers it sends, read with a deadline per file.
class Helper
{
public:
    Helper(const QByteArray &program, const FactReaderLimits &limits, const FactReadControl &control)
        : m_program(program), m_limits(limits), m_control(control) {}
    ~Helper() { stop(false); }

    // Files answered since this helper started.
    qsizetype served = 0;

    bool running() const { return m_child.pid > 0; }

    void start()
    {
        // null may be -1 when the open fails; it is closed below only when it was opened.
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ChildLimits cl;
        // Libraries map whole files read-only (a raw of several gigabytes
        // among them): memory is bounded by what the helper allocates.
        cl.addressSpace = 0;
        cl.dataBytes = m_limits.dataBytes;
        cl.cpuSeconds = m_limits.cpuSeconds;
        // --file-cpu gets at least one second, even when the limit is set to zero or less.
        m_child = startLimitedChild(m_program, {"--file-cpu", QByteArray::number(std::max(1, m_limits.fileCpuSeconds))},
                                    null, cl);
        // errno is saved before close can change it, for the message thrown below.
        const int err = errno;
        if (null >= 0)
            ::close(null);
        if (m_child.pid > 0 && m_control.helpersStarted)
            ++*m_control.helpersStarted;
        // served restarts at zero, so the recycle check in readFileFacts counts per process.
        served = 0;
        // Readers work in the background: the window's thread comes first.
        if (m_child.pid > 0)
            ::setpriority(PRIO_PROCESS, id_t(m_child.pid), 5);
        if (m_child.pid <= 0)
            throw CommandError(QStringLiteral("无法启动读取程序“%1”（%2）")
                                   .arg(decodeFileName(m_program), QString::fromLocal8Bit(std::strerror(err))));
        // Bytes buffered from an earlier child are dropped, so the greeting is read from a clean
        // start.
        m_buf.clear();
        m_pos = 0;
        // A helper that cannot greet has not read any file yet: it cannot run
        // at all, and starting it again would not help.
        try {
            startClock();
            if (u8() != metawire::kHello)
                throw Failed{};
        } catch (const Failed &) {
            // The child is stopped with kill set, and the failure becomes a CommandError.
            // readFileFacts keeps that error, stops every thread and throws it to its caller.
            stop(true);
            throw CommandError(QStringLiteral("读取程序“%1”无法运行").arg(decodeFileName(m_program)));
        }
    }

    void stop(bool kill)
    {
        // Does nothing when no child runs, so the destructor and repeated calls after a failure
        // are harmless.
        if (m_child.pid <= 0)
            return;
        ::close(m_child.socket);
        reapChild(m_child.pid, kill);
        // Resetting m_child makes running() false, so the next pass of readRange starts a fresh
        // helper.
        m_child = {};
    }

    void send(const QByteArray &data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            // MSG_NOSIGNAL turns a dead child into an error return here instead of a SIGPIPE. A
            // zero write, or any error other than EINTR, counts as Failed.
            const ssize_t n = ::send(m_child.socket, data.constData() + done, size_t(data.size() - done),
                                     MSG_NOSIGNAL);
            if (n > 0)
                done += n;
            else if (!(n < 0 && errno == EINTR))
                throw Failed{};
        }
    }

    // The next file's answer starts now.
    void startClock() { m_clock.start(); }

    // These readers decode little-endian values from the buffer, and each first waits in need()
    // until enough bytes have arrived.
    quint8 u8()
    {
        need(1);
        return quint8(m_buf[m_pos++]);
    }
    quint16 u16()
    {
        need(2);
        const quint16 v = qFromLittleEndian<quint16>(m_buf.constData() + m_pos);
        m_pos += 2;
        return v;
    }
    quint32 u32()
    {
        need(4);
        const quint32 v = qFromLittleEndian<quint32>(m_buf.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    QByteArray bytes(qsizetype n)
    {
        need(n);
        const QByteArray b = m_buf.mid(m_pos, n);
        m_pos += n;
        return b;
    }

private:
    // Blocks until n unread bytes are buffered, first removing consumed bytes from the front.
    // Throws Failed when fileSeconds since startClock have passed or the socket ends or errors,
    // and Cancelled once the cancel flag is set. For example, with fileSeconds 10 and 9990 ms
    // elapsed, left is 10, so poll waits at most 10 ms.
    void need(qsizetype n)
    {
        while (m_buf.size() - m_pos < n) {
            if (m_pos > 0) {
                m_buf.remove(0, m_pos);
                m_pos = 0;
            }
            const qint64 left = qint64(m_limits.fileSeconds) * 1000 - m_clock.elapsed();
            if (left <= 0)
                throw Failed{};
            if (m_control.cancel && m_control.cancel->load())
                throw Cancelled{};
            pollfd p{m_child.socket, POLLIN, 0};
            // Short waits, so that a cancel is seen at once.
            const int r = ::poll(&p, 1, int(std::min<qint64>(left, m_control.cancel ? 25 : 1000)));
            if (r < 0 && errno != EINTR)
                throw Failed{};
            // A timeout or an interrupted poll loops back to recheck the deadline and the cancel
            // flag.
            if (r <= 0)
                continue;
            const qsizetype at = m_buf.size();
            // Reads up to 64 KiB onto the end of the buffer, then trims the buffer to what
            // actually arrived. A read of zero bytes means the child closed the socket.
            m_buf.resize(at + 64 * 1024);
            const ssize_t got = ::read(m_child.socket, m_buf.data() + at, 64 * 1024);
            m_buf.resize(at + std::max<ssize_t>(got, 0));
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                throw Failed{};
        }
    }

    QByteArray m_program;
    FactReaderLimits m_limits;
    FactReadControl m_control;
    LimitedChild m_child;
    // From m_pos on, m_buf holds received bytes not yet decoded.
    QByteArray m_buf;
    qsizetype m_pos = 0;
    // Times the answer of the file now being read.
    QElapsedTimer m_clock;
};

// Stores one wire field into f. A number that does not parse or is not positive leaves the field
// as it was (a duration may be zero). An unknown key throws Failed, so the whole answer counts as
// garbled.
void putField(FileFacts &f, quint8 key, const QByteArray &value)
{
    const QString text = QString::fromUtf8(value);
    switch (key) {
    case metawire::Taken: f.taken = parseExifDateTime(text); break;
    case metawire::Camera: f.camera = text; break;
    case metawire::Width: if (const int v = text.toInt(); v > 0) f.width = v; break;
    case metawire::Height: if (const int v = text.toInt(); v > 0) f.height = v; break;
    case metawire::Sample: f.sample = text; break;
    case metawire::Well: f.well = text; break;
    case metawire::Instrument: f.instrument = text; break;
    case metawire::RunDate: f.runDate = parseExifDateTime(text); break;
    case metawire::SeqName: f.seqName = text; break;
    case metawire::Duration: {
        bool ok = false;
        if (const qint64 v = text.toLongLong(&ok); ok && v >= 0)
            f.duration = v;
        break;
    }
    case metawire::Title: f.title = text; break;
    case metawire::Artist: f.artist = text; break;
    case metawire::Album: f.album = text; break;
    case metawire::Track: if (const int v = text.toInt(); v > 0) f.track = v; break;
    case metawire::Year: if (const int v = text.toInt(); v > 0) f.year = v; break;
    default: throw Failed{};
    }
}

// Reads paths [begin, end) through helper, restarting it past a file that
// ended, stalled or faulted it.
void readRange(Helper &helper, const QStringList &paths, qsizetype begin, qsizetype end, quint8 groups,
               std::vector<FileFacts> &out, std::atomic<qsizetype> *done)
{
    // Request: one byte of groups, a 32-bit count, then each path as a 32-bit length and its
    // encoded bytes, all little-endian. Each answer: a tag, the file's index within the request, a
    // field count, then key, 16-bit length and value for each field.
    qsizetype i = begin;
    while (i < end) {
        if (!helper.running())
            helper.start();
        try {
            QByteArray req;
            req.append(char(groups));
            char n[4];
            qToLittleEndian(quint32(end - i), n);
            req.append(n, 4);
            for (qsizetype j = i; j < end; ++j) {
                const QByteArray p = encodeFileName(paths.at(j));
                qToLittleEndian(quint32(p.size()), n);
                req.append(n, 4);
                req.append(p);
            }
            helper.startClock();
            helper.send(req);
            // first anchors the indexes: the answer for file i must carry i - first, or the stream
            // is out of step and Failed is thrown.
            const qsizetype first = i;
            while (i < end) {
                const quint8 tag = helper.u8();
                if ((tag != metawire::kRecord && tag != metawire::kFaulted) || helper.u32() != quint32(i - first))
                    throw Failed{};
                FileFacts &f = out[size_t(i)];
                const quint8 fields = helper.u8();
                for (quint8 k = 0; k < fields; ++k) {
                    const quint8 key = helper.u8();
                    const quint16 len = helper.u16();
                    // A field length above kMaxField is treated as a garbled answer.
                    if (len > metawire::kMaxField)
                        throw Failed{};
                    putField(f, key, helper.bytes(len));
                }
                ++i;
                // served counts faulted files too.
                ++helper.served;
                if (done)
                    ++*done;
                if (tag == metawire::kFaulted) {
                    // The helper ends after a library error; a fresh one
                    // reads the next file.
                    helper.stop(true);
                    // Leaving the inner loop makes the outer loop start a new helper and send a
                    // new request for the files from i on.
                    break;
                }
                // Each file's deadline counts from the moment the previous answer ended.
                helper.startClock();
            }
        } catch (const Failed &) {
            // File i crashed, stalled or garbled the helper: it has no facts.
            helper.stop(true);

            // A failure while reading file i drops any fields already put into out[i], but out[i]
            // keeps the requested groups. The rest of the range goes to a new helper. A
            // CommandError from start() is not caught here.
            out[size_t(i)] = FileFacts{};
            out[size_t(i)].groups = groups;
            ++i;
            if (done)
                ++*done;
        }
    }
}

} // namespace

QString metaHelperPath()
{
    return helperProgramPath("namesmith-metareader");
}

std::vector<FileFacts> readFileFacts(const QStringList &paths, quint8 groups,
                                     std::atomic<qsizetype> *done, const FactReaderLimits &limits,
                                     const FactReadControl &control)
{
    // Every entry carries the requested groups from the start, FactsModified included, whatever is
    // read later.
    std::vector<FileFacts> out(size_t(paths.size()));
    for (FileFacts &f : out)
        f.groups = groups;
    const quint8 inside = groups & kInsideGroups;
    if (groups & FactsModified) {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            out[size_t(i)].modified = modifiedOf(paths.at(i));
            // When the helper is not needed, done is counted here; otherwise readRange counts it,
            // so each file is counted once.
            if (done && !inside)
                ++*done;
        }
    }
    // When only modification times were asked for, or there are no paths, no helper is started.
    if (!inside || paths.isEmpty())
        return out;

    const QByteArray program = encodeFileName(metaHelperPath());
    const qsizetype n = paths.size();
    const qsizetype batch = std::max(1, limits.batch);
    // Several helpers even for a few files: one file that stalls its helper
    // holds up only the files of its own request.
    const int helpers = int(std::min<qsizetype>(
        n, limits.helpers > 0 ? limits.helpers : std::min(4u, workerCount())));
    std::mutex lock;
    qsizetype next = 0;
    bool stop = false;
    std::optional<CommandError> error;
    // Requests shrink as the list runs out, so the helpers finish together.
    const auto take = [&](qsizetype &begin, qsizetype &end) {
        const std::lock_guard hold(lock);
        // Returns false once a thread has stopped the others, the list is used up or cancel is
        // set, which ends the caller's loop.
        if (stop || next >= n || (control.cancel && control.cancel->load()))
            return false;
        // The remaining count divided by twice the helpers, clamped to [1, batch]. With 10000
        // files, 4 helpers and batch 1024, the first chunk is min(1250, 1024) = 1024; with 40 left
        // it is 5, and with 7 left it is 1.
        const qsizetype chunk = std::clamp<qsizetype>((n - next) / (2 * helpers), 1, batch);
        begin = next;
        end = next + chunk;
        next = end;
        return true;
    };
    const auto work = [&] {
        Helper helper(program, limits, control);
        try {
            for (qsizetype begin, end; take(begin, end);) {
                // A fresh helper now and then, so its processor time limit
                // stays a limit on runaways and not on long lists.
                if (helper.served >= 16 * batch)
                    helper.stop(false);
                readRange(helper, paths, begin, end, inside, out, done);
            }
        } catch (const CommandError &e) {
            // Only the first error is kept. stop makes every other thread's take() fail, so each
            // finishes its chunk in hand and returns.
            const std::lock_guard hold(lock);
            if (!error)
                error = e;
            stop = true;
        } catch (const Cancelled &) {
            // A cancelled helper is stopped with kill set rather than left to finish.
            helper.stop(true);
            const std::lock_guard hold(lock);
            stop = true;
        }
    };
    std::vector<std::thread> threads;
    // helpers - 1 new threads plus the calling thread. take() hands out ranges that do not
    // overlap, so no two threads write the same out entry.
    for (int t = 1; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    if (error)
        throw *error;
    // A cancel seen at the end gives an empty vector, even when every file was read.
    if (control.cancel && control.cancel->load())
        return {};
    return out;
}

QStringList FileFactsCache::lacking(const QStringList &paths, quint8 groups) const
{
    // Paths that lack any requested group, each listed once, in the order first seen.
    QStringList out;
    QSet<QString> seen;
    for (const QString &p : paths) {
        if (!has(p, groups) && !seen.contains(p)) {
            seen.insert(p);
            out << p;
        }
    }
    return out;
}

bool FileFactsCache::has(const QString &path, quint8 groups) const
{
    const auto it = m_facts.constFind(path);
    // All requested bits must be present; a path that has only some of them is still lacking.
    return it != m_facts.constEnd() && (it->groups & groups) == groups;
}

void FileFactsCache::fetch(const QStringList &paths, quint8 groups, std::atomic<qsizetype> *done)
{
    // Per file the groups it still lacks; files lacking the same are read together.
    QHash<quint8, QStringList> wanted;
    QSet<QString> seen;
    for (const QString &p : paths) {
        const auto it = m_facts.constFind(p);
        // missing is the requested groups minus those already cached. For example, asking for
        // Photo and Modified when a path has Modified leaves Photo only.
        const quint8 missing = groups & ~(it == m_facts.constEnd() ? quint8(0) : it->groups);
        if (missing && !seen.contains(p)) {
            seen.insert(p);
            // Paths are grouped by their missing mask, so there is one readFileFacts call per
            // distinct mask.
            wanted[missing] << p;
        } else if (done) {
            // Cached paths and repeated paths count toward done at once.
            ++*done;
        }
    }
    for (auto w = wanted.cbegin(); w != wanted.cend(); ++w)
        store(w.value(), readFileFacts(w.value(), w.key(), done));
}

void FileFactsCache::store(const QStringList &paths, const std::vector<FileFacts> &facts)
{
    // m_read grows by every path given. The loop stops at the end of facts, so an empty result
    // from a cancel stores nothing but still adds to m_read.
    m_read += paths.size();
    for (qsizetype i = 0; i < paths.size() && size_t(i) < facts.size(); ++i) {
        const FileFacts &f = facts[size_t(i)];
        FileFacts &c = m_facts[paths.at(i)];
        // Only the groups that f carries overwrite cached fields; the other groups keep their
        // earlier values.
        c.groups |= f.groups;
        if (f.groups & FactsModified)
            c.modified = f.modified;
        if (f.groups & FactsPhoto) {
            c.taken = f.taken;
            c.camera = f.camera;
            c.width = f.width;
            c.height = f.height;
        }
        if (f.groups & FactsTrace) {
            c.sample = f.sample;
            c.well = f.well;
            c.instrument = f.instrument;
            c.runDate = f.runDate;
        }
        if (f.groups & FactsSequence)
            c.seqName = f.seqName;
        // A length comes with a video's facts or a song's tags; a video's
        // own length wins over its sound track's.
        if (f.duration && (!c.duration || (f.groups & FactsPhoto)))
            c.duration = f.duration;
        if (f.groups & FactsAudio) {
            c.title = f.title;
            c.artist = f.artist;
            c.album = f.album;
            c.track = f.track;
            c.year = f.year;
        }
    }
}

const FileFacts *FileFactsCache::find(const QString &path) const
{
    const auto it = m_facts.constFind(path);
    // Points into the hash, so it holds only until the cache changes.
    return it == m_facts.constEnd() ? nullptr : &*it;
}

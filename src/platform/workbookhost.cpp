/*
 * Runs a workbook reader in a separate, resource-limited child process and talks to it over a
 * socket. open() starts the helper on a file descriptor opened here and reads back the book's
 * format and sheet names. openSheet() asks for one sheet's field names and record count, and
 * column() fetches whole columns on first use and caches them in m_columns. Channel wraps the
 * socket with non-blocking I/O, a wall-clock limit per answer and a periodic tick so the window
 * can repaint. Protocol trouble travels as the local Broken exception, and fail() turns it into
 * CommandError after closing the helper.
 */
#include "platform/workbookhost.h"
#include "core/errortext.h"

#include "core/errors.h"
#include "core/filenamebytes.h"
#include "workbooks/tablewire.h"

#include <QElapsedTimer>
#include <QHash>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why reading from the helper stopped.
struct Broken {
    // Ended: the socket closed or a read or send failed. TimedOut: the answer took longer than the
    // wall-clock limit. Garbled: the answer broke the wire format or its limits. TooMuch: keeping
    // the column would exceed kMaxHeldBytes.
    enum Kind { Ended, TimedOut, Garbled, TooMuch } kind;
};

// Names the signals a crashing or killed helper commonly ends with. Any other signal is shown as
// its number, so 15 becomes "15".
QString signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return QStringLiteral("SIGSEGV");
    case SIGBUS: return QStringLiteral("SIGBUS");
    case SIGABRT: return QStringLiteral("SIGABRT");
    case SIGFPE: return QStringLiteral("SIGFPE");
    case SIGILL: return QStringLiteral("SIGILL");
    case SIGKILL: return QStringLiteral("SIGKILL");
    default: return QString::number(sig);
    }
}

// Turns the errno from opening the workbook into the reason placed in open()'s message. A missing
// file and permission denials get their own wording, and anything else carries the system's error
// text.
QString openReason(int err)
{
    switch (err) {
    case ENOENT: return QStringLiteral("文件不存在");
    case EACCES:
    case EPERM: return QStringLiteral("没有读取这个文件的权限");
    default: return QStringLiteral("无法读取文件（%1）").arg(systemErrorText(err));
    }
}

} // namespace

// The program's end of the socket: reads what the helper sends, never
// waiting more than a few milliseconds without giving the window its turn.
class WorkbookHost::Channel
{
public:
    // The socket is made non-blocking, so every read and send returns at once and all waiting
    // happens in wait(). m_tick is held by reference to the host's member, so a tick set later
    // through setWaitTick is still the one called. The limit is kept in milliseconds, so 30
    // seconds becomes 30000.
    Channel(int fd, const std::function<void()> &tick, int seconds)
        : m_fd(fd), m_tick(tick), m_wallMs(qint64(seconds) * 1000)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        m_sinceTick.start();
    }

    // The helper's time for the next answer starts now.
    void startClock() { m_clock.start(); }

    void send(const QByteArray &data)
    {
        // The per-answer clock restarts here, so the time limit covers the answer to this request
        // and not the time spent on earlier ones.
        startClock();
        qsizetype done = 0;
        while (done < data.size()) {
            // Partial sends are resumed from done. MSG_NOSIGNAL makes a closed peer return an
            // error, reported as Ended, instead of raising SIGPIPE.
            const ssize_t n = ::send(m_fd, data.constData() + done, size_t(data.size() - done),
                                     MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                wait(POLLOUT);
            } else {
                throw Broken{Broken::Ended};
            }
        }
    }

    quint8 u8()
    {
        need(1);
        return quint8(m_buf[m_pos++]);
    }

    quint32 u32()
    {
        need(4);
        const quint32 v = qFromLittleEndian<quint32>(m_buf.data() + m_pos);
        m_pos += 4;
        return v;
    }

    // On the wire: a little-endian 16-bit count of UTF-16 code units, then those units. A count
    // above kMaxText is rejected before anything is allocated; for example, a count of 3 needs 6
    // more bytes.
    QString text()
    {
        need(2);
        const qsizetype n = qFromLittleEndian<quint16>(m_buf.data() + m_pos);
        m_pos += 2;
        if (n > tablewire::kMaxText)
            throw Broken{Broken::Garbled};
        QString s;
        if (n == 0)
            return s;
        need(2 * n);
        s.resize(n);
        // Converts the little-endian units straight into the string's storage, which is a plain
        // copy on little-endian hosts.
        qFromLittleEndian<quint16>(m_buf.data() + m_pos, n, s.data());
        m_pos += 2 * n;
        return s;
    }

    // The next size bytes into to: what is buffered, then straight from the socket.
    void bytes(void *to, qsizetype size)
    {
        // Large payloads take this path so that, once the buffered part is used, the rest is read
        // straight into the destination instead of passing through m_buf.
        char *p = static_cast<char *>(to);
        const qsizetype buffered = std::min(size, qsizetype(m_buf.size()) - m_pos);
        if (buffered > 0) {
            std::memcpy(p, m_buf.data() + m_pos, size_t(buffered));
            m_pos += buffered;
            p += buffered;
            size -= buffered;
        }
        while (size > 0) {
            const ssize_t got = ::read(m_fd, p, size_t(size));
            if (got > 0) {
                p += got;
                size -= got;
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                throw Broken{Broken::Ended};
            } else {
                wait(POLLIN);
            }
        }
    }

    bool timedOut() const { return m_timedOut; }

private:
    // Makes sure n unread bytes sit in m_buf from m_pos on. Consumed bytes are first moved out,
    // then at least 256 KiB is requested per read so that small fields do not each cost a system
    // call. For example, need(4) with 1 byte buffered asks read for 262144 bytes.
    void need(qsizetype n)
    {
        while (qsizetype(m_buf.size()) - m_pos < n) {
            if (m_pos > 0) {
                m_buf.erase(m_buf.begin(), m_buf.begin() + m_pos);
                m_pos = 0;
            }
            const qsizetype at = qsizetype(m_buf.size());
            const qsizetype want = std::max<qsizetype>(n - at, 256 * 1024);
            m_buf.resize(size_t(at + want));
            const ssize_t got = ::read(m_fd, m_buf.data() + at, size_t(want));
            // After a failed read, got is -1, so the max keeps the buffer at its old size and no
            // bytes are counted.
            m_buf.resize(size_t(at + std::max<ssize_t>(got, 0)));
            if (got > 0)
                continue;
            if (got == 0 || (errno != EAGAIN && errno != EINTR))
                throw Broken{Broken::Ended};
            wait(POLLIN);
        }
    }

    void wait(short events)
    {
        // The limit is checked only when no data is ready. It measures time since startClock(),
        // and m_timedOut records the cause so childReason() can tell a stall from a crash.
        if (m_clock.elapsed() > m_wallMs) {
            m_timedOut = true;
            throw Broken{Broken::TimedOut};
        }
        pollfd p{m_fd, events, 0};
        ::poll(&p, 1, 25);
        // The tick runs at most once per 40 ms of waiting, and only while the host is blocked on
        // the helper.
        if (m_tick && m_sinceTick.elapsed() >= 40) {
            m_tick();
            m_sinceTick.restart();
        }
    }

    int m_fd;
    const std::function<void()> &m_tick;
    // The wall-clock limit, in milliseconds, for one answer counted from the last startClock().
    qint64 m_wallMs;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceTick;
    // Bytes received but not yet consumed, from m_pos to the end of m_buf.
    std::vector<char> m_buf;
    qsizetype m_pos = 0;
    bool m_timedOut = false;
};

WorkbookHost::WorkbookHost() = default;

WorkbookHost::WorkbookHost(Limits limits) : m_limits(limits) {}

WorkbookHost::~WorkbookHost()
{
    close();
}

QString WorkbookHost::helperPath()
{
    return helperProgramPath("namesmith-tablereader");
}

void WorkbookHost::open(const QString &path)
{
    close();
    m_path = path;
    // The second argument puts a literal "%1" back in place of the reason, so each failure path
    // can later fill in its own reason with context.arg().
    const QString context = QStringLiteral("无法打开工作簿“%1”：%2。").arg(path, QStringLiteral("%1"));
    const QByteArray bytes = encodeFileName(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO or device; such files are refused just
    // below by the S_ISREG check.
    const int fd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // errno is saved before other calls can overwrite it.
        const int err = errno;
        m_path.clear();
        throw CommandError(context.arg(openReason(err)));
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_path.clear();
        // If fstat itself failed, st stays zeroed, S_ISDIR is false, and the "not a regular file"
        // reason is used.
        throw CommandError(context.arg(S_ISDIR(st.st_mode) ? QStringLiteral("这是一个目录，不是文件")
                                                            : QStringLiteral("这不是普通文件")));
    }
    ChildLimits limits;
    limits.cpuSeconds = m_limits.cpuSeconds;
    limits.hugePages = true;
    // A big workbook may need more room; a small one gets 1 GiB, no more.
    limits.addressSpace = m_limits.addressSpace
                              ? m_limits.addressSpace
                              : std::min<quint64>((quint64(1) << 30) + 8 * quint64(st.st_size),
                                                  quint64(16) << 30);
    const QString helper = helperPath();
    m_child = startLimitedChild(encodeFileName(helper), {bytes}, fd, limits);
    // errno is read right after the spawn, before close(fd) can change it. The child keeps its own
    // copy of the descriptor.
    const int spawnErr = errno;
    ::close(fd);
    if (m_child.pid <= 0) {
        m_path.clear();
        throw CommandError(context.arg(QStringLiteral("无法启动读取程序“%1”（%2）")
                                           .arg(helper, systemErrorText(spawnErr))));
    }
    // The wall-clock limit is three times the CPU limit, but at least 30 seconds; the default 20
    // CPU seconds give 60.
    m_channel = std::make_unique<Channel>(m_child.socket, m_tick, std::max(30, 3 * m_limits.cpuSeconds));
    // The helper sees the file under this path, so its messages are rewritten with the user's path
    // before being shown.
    m_childPath = QStringLiteral("/proc/self/fd/%1").arg(kChildFileFd);
    try {
        m_channel->startClock();
        // The first message is an error, an encoding hint, or the book's description. Both error
        // and hint close the helper before their exception leaves.
        const quint8 tag = m_channel->u8();
        if (tag == tablewire::kError || tag == tablewire::kHint) {
            const QString message = m_channel->text().replace(m_childPath, path);
            close();
            if (tag == tablewire::kHint)
                throw UnknownTextEncoding(message);
            throw CommandError(message);
        }
        if (tag != tablewire::kBook)
            throw Broken{Broken::Garbled};
        const quint8 format = m_channel->u8();
        const quint32 count = m_channel->u32();
        if (count > tablewire::kMaxSheets)
            throw Broken{Broken::Garbled};
        QStringList sheets;
        for (quint32 i = 0; i < count; ++i)
            sheets << m_channel->text();
        m_format = Format(format);
        m_sheets = sheets;
    } catch (const Broken &b) {
        // A garbled answer gets a fixed reason. Ended or TimedOut ask childReason(), which reaps
        // the helper and describes how it ended.
        fail(context, b.kind == Broken::Garbled ? QStringLiteral("读取程序的回答无法识别") : childReason());
    }
}

// Drops cached columns, the queue of pending requests, the held-byte total and the index. The
// helper keeps running for the next sheet.
void WorkbookHost::closeSheet()
{
    m_sheetOpen = false;
    m_sheetName.clear();
    m_fields.clear();
    m_records = 0;
    m_columns.clear();
    m_requested.clear();
    m_held = 0;
    m_index.reset();
    m_indexField = -1;
}

void WorkbookHost::close()
{
    // The channel is destroyed before the socket it reads is closed. m_child is then reset so that
    // isOpen() reports false.
    closeSheet();
    m_channel.reset();
    if (m_child.socket >= 0)
        ::close(m_child.socket);
    if (m_child.pid > 0)
        m_lastEnd = reapChild(m_child.pid, true);  // it only waits for the next request
    m_child = LimitedChild();
    m_sheets.clear();
    m_format = Format::None;
    m_path.clear();
}

// Reaps the helper and sets pid to -1 so that close() does not reap it again. It then picks the
// message: our own timeout first, then the CPU limit (SIGXCPU, or SIGKILL after using at least the
// allowed CPU seconds), then any other signal, then the exit code. Example: with a 20-second
// limit, a SIGKILL after 21 CPU seconds reads as the CPU limit.
QString WorkbookHost::childReason()
{
    const bool timedOut = m_channel && m_channel->timedOut();
    m_lastEnd = reapChild(m_child.pid, timedOut);
    m_child.pid = -1;
    const ChildEnd &e = m_lastEnd;
    if (timedOut)
        return QStringLiteral("读取超过 %1 秒仍未完成，已停止").arg(std::max(30, 3 * m_limits.cpuSeconds));
    if (e.signalled && (e.signal == SIGXCPU || (e.signal == SIGKILL && e.cpuSeconds >= m_limits.cpuSeconds)))
        return QStringLiteral("读取用时超过 %1 秒的限制，已停止（文件可能已损坏）").arg(m_limits.cpuSeconds);
    if (e.signalled)
        return QStringLiteral("文件已损坏或内容不完整（读取进程因信号 %1 终止）").arg(signalName(e.signal));
    return QStringLiteral("读取进程意外退出（退出码 %1）").arg(e.exitCode);
}

// The message is built before close(), and the method never returns, so catch blocks that call it
// need no return of their own.
void WorkbookHost::fail(const QString &context, const QString &reason)
{
    const QString message = context.arg(reason);
    close();
    throw CommandError(message);
}

// Closes any previous sheet first, so every failure below leaves no sheet open. An error answer
// from the helper is thrown as CommandError with the helper kept running, while Broken goes
// through fail() and ends it.
void WorkbookHost::openSheet(const QString &name, int headerRow)
{
    closeSheet();
    if (!isOpen())
        throw CommandError(QStringLiteral("无法打开表页“%1”：没有打开的工作簿。").arg(name));
    if (!m_sheets.contains(name))
        throw CommandError(QStringLiteral("无法打开表页“%1”：工作簿“%2”中没有这个表页。").arg(name, m_path));
    const QString context = QStringLiteral("无法打开工作簿“%1”中的表页“%2”：%3。")
                                .arg(m_path, name, QStringLiteral("%1"));
    try {
        QByteArray request(1, tablewire::kOpenSheet);
        tablewire::putText(request, name);
        // The header row is clamped to at least 1, so 0 or a negative value asks for row 1.
        tablewire::putU32(request, quint32(std::max(headerRow, 1)));
        m_channel->send(request);
        const quint8 tag = m_channel->u8();
        if (tag == tablewire::kError)
            throw CommandError(m_channel->text().replace(m_childPath, m_path));
        if (tag != tablewire::kTable)
            throw Broken{Broken::Garbled};
        const quint32 records = m_channel->u32();
        const quint32 count = m_channel->u32();
        if (records > tablewire::kMaxRecords || count > tablewire::kMaxFields)
            throw Broken{Broken::Garbled};
        QStringList fields;
        for (quint32 i = 0; i < count; ++i)
            fields << m_channel->text();
        m_fields = fields;
        m_records = records;
        // One empty slot per field; column() fills each one on first use.
        m_columns.resize(count);
        m_sheetName = name;
        m_sheetOpen = true;
    } catch (const Broken &b) {
        fail(context, b.kind == Broken::Garbled ? QStringLiteral("读取程序的回答无法识别") : childReason());
    }
}

// Skips fields that are already fetched or already queued, so each column is asked for once.
// Sending without reading lets prefetchField() queue several requests before any answer is read.
void WorkbookHost::requestColumn(int field) const
{
    if (m_columns[size_t(field)]
        || std::find(m_requested.begin(), m_requested.end(), field) != m_requested.end())
        return;
    QByteArray request(1, tablewire::kReadColumn);
    tablewire::putU32(request, quint32(field));
    m_channel->send(request);
    m_requested.push_back(field);
}

// Answer layout: a column tag, a record count that must equal m_records, then chunks of a u32 cell
// count k, k u16 cell lengths and the chunk's UTF-16 text, and last a u32 count of uncomputed
// cells. An error answer only fills col.error.
void WorkbookHost::readColumnAnswer(Column &col) const
{
    const quint8 tag = m_channel->u8();
    if (tag == tablewire::kError) {
        col.error = m_channel->text().replace(m_childPath, m_path);
        return;
    }
    if (tag != tablewire::kColumn || m_channel->u32() != quint32(m_records))
        throw Broken{Broken::Garbled};
    col.ends.reserve(size_t(m_records));
    std::vector<quint16> lengths;
    quint32 end = 0;
    while (qsizetype(col.ends.size()) < m_records) {
        const quint32 k = m_channel->u32();
        // k must lie between 1 and the cells still missing. A zero would make the loop run
        // forever, and too large a value would overrun the record count.
        if (k == 0 || k > quint32(m_records - qsizetype(col.ends.size())))
            throw Broken{Broken::Garbled};
        lengths.resize(k);
        m_channel->bytes(lengths.data(), 2 * qsizetype(k));
        qsizetype units = 0;
        for (quint16 &n : lengths) {
            n = qFromLittleEndian(n);
            if (n > tablewire::kMaxText)
                throw Broken{Broken::Garbled};
            units += n;
        }
        const qsizetype at = col.text.size();
        // m_held counts the bytes of every column already kept. The check adds this column's text
        // so far plus the new chunk, at 2 bytes per unit.
        if (m_held + 2 * (at + units) > tablewire::kMaxHeldBytes)
            throw Broken{Broken::TooMuch};
        if (at == 0 && qsizetype(k) < m_records) {
            // Room for the whole column as the first piece foretells it, so
            // that it is neither copied while growing nor once more at the end.
            const double perCell = double(units) / double(k);
            // Example: a first chunk of 1000 cells with 8000 units is 8 units per cell. With 50000
            // records that reserves 8 × 50000 × 1.1 + 64 = 440064 units, capped at half the bytes
            // left in the budget.
            col.text.reserve(qsizetype(std::min(perCell * double(m_records) * 1.1 + 64,
                                                double(tablewire::kMaxHeldBytes - m_held) / 2)));
        }
        col.text.resize(at + units);
        m_channel->bytes(col.text.data() + at, 2 * units);
        if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
            qFromLittleEndian<quint16>(col.text.data() + at, units, col.text.data() + at);
        for (const quint16 n : lengths)
            col.ends.push_back(end += n);
    }
    col.uncomputed = int(std::min<quint32>(m_channel->u32(), quint32(m_records)));
    // Trims spare room when capacity exceeds the size by more than a quarter plus 64 units; for
    // example, size 1000 with capacity above 1314.
    if (col.text.capacity() > col.text.size() + col.text.size() / 4 + 64)
        col.text.squeeze();
    // Capacity is counted rather than size, because capacity is what the column actually occupies.
    m_held += 2 * col.text.capacity();
}

const WorkbookHost::Column &WorkbookHost::column(int field) const
{
    std::unique_ptr<Column> &slot = m_columns[size_t(field)];
    if (slot)
        return *slot;
    // Fetched on first use: the helper's state changes, the table's does not.
    auto *self = const_cast<WorkbookHost *>(this);
    const QString context = QStringLiteral("读取工作簿“%1”的表页“%2”时出错：%3。")
                                .arg(m_path, m_sheetName, QStringLiteral("%1"));
    try {
        requestColumn(field);
        // Answers come in the order of the requests, earlier ones first.
        while (!slot) {
            const int next = m_requested.front();
            auto col = std::make_unique<Column>();
            readColumnAnswer(*col);
            m_requested.pop_front();
            m_columns[size_t(next)] = std::move(col);
        }
    } catch (const Broken &b) {
        // Each case goes to fail(), which closes the helper and throws CommandError, so only
        // CommandError leaves this method.
        switch (b.kind) {
        case Broken::Garbled: self->fail(context, QStringLiteral("读取程序的回答无法识别"));
        case Broken::TooMuch:
            self->fail(context, QStringLiteral("表页的文字超过 %1 MB").arg(tablewire::kMaxHeldBytes >> 20));
        default: self->fail(context, self->childReason());
        }
    }
    return *slot;
}

// Only sends the request and does not wait for the answer. Fields out of range, or with no sheet
// open, are ignored.
void WorkbookHost::prefetchField(int field) const
{
    if (!m_sheetOpen || field < 0 || field >= m_fields.size())
        return;
    try {
        requestColumn(field);
    } catch (const Broken &) {
        // told when the column is read
    }
}

// Reads the column now, so a column the helper could not read raises its error here rather than at
// the first cell.
void WorkbookHost::prepareField(int field) const
{
    if (m_sheetOpen && field >= 0 && field < m_fields.size()) {
        const Column &col = column(field);
        if (!col.error.isEmpty())
            throw CommandError(col.error);
    }
}

QString WorkbookHost::cellText(qsizetype record, int field) const
{
    return cellView(record, field).toString();
}

// The returned view points into the cached column text and stays valid until closeSheet() or
// close() drops the cache. Example: with ends 3, 3 and 8, record 2 starts at 3 and is 5 units
// long.
QStringView WorkbookHost::cellView(qsizetype record, int field) const
{
    if (!m_sheetOpen || record < 0 || record >= m_records || field < 0 || field >= m_fields.size())
        throw CommandError(QStringLiteral("读取工作簿“%1”时出错：没有这个单元格。").arg(m_path));
    const Column &col = column(field);
    if (!col.error.isEmpty())
        throw CommandError(col.error);
    const quint32 begin = record > 0 ? col.ends[size_t(record - 1)] : 0;
    return QStringView(col.text.constData() + begin, qsizetype(col.ends[size_t(record)] - begin));
}

// Only one index is kept. Asking for a different field builds a new one with RecordTable's version
// and replaces the old.
std::shared_ptr<const RecordIndex> WorkbookHost::recordIndex(int field, const std::function<void()> &tick) const
{
    if (!m_index || m_indexField != field) {
        m_index = RecordTable::recordIndex(field, tick);
        m_indexField = field;
    }
    return m_index;
}

// Fetches the column if it has not been read yet. A column that came back with an error reports 0.
int WorkbookHost::uncomputedCount(int field) const
{
    if (!m_sheetOpen || field < 0 || field >= m_fields.size())
        return 0;
    const Column &col = column(field);
    return col.error.isEmpty() ? col.uncomputed : 0;
}

// An index that cannot be built counts as no repeats.
int WorkbookHost::repeatedCount(int field) const
{
    if (!m_sheetOpen || field < 0 || field >= m_fields.size())
        return 0;
    try {
        return recordIndex(field)->repeatedCount();
    } catch (const CommandError &) {
        return 0;
    }
}

// The field is looked up by name. An unknown field, no open sheet or a failed read all give -1.
qsizetype WorkbookHost::findRecord(const QString &field, const QString &key) const
{
    const int col = fieldIndex(m_fields, field);
    if (!m_sheetOpen || col < 0)
        return -1;
    try {
        return recordIndex(col)->find(key);
    } catch (const CommandError &) {
        return -1;  // a search that fails finds nothing
    }
}

// Unlike findRecord(), an unknown field name throws instead of giving -1.
QString WorkbookHost::fieldText(qsizetype record, const QString &field) const
{
    const int col = fieldIndex(m_fields, field);
    if (col < 0)
        throw CommandError(QStringLiteral("表页“%1”中没有字段“%2”。").arg(m_sheetName, field));
    return cellText(record, col);
}

#include "core/runjournal.h"

#include "core/filenamebytes.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

// The file is a row of frames: a kind byte, the payload's length and a CRC-32
// of the two and the payload (4 bytes each, little-endian), then the payload.
// A frame is written whole with one write and made durable before anything it
// announces is done, so a crash can only leave the last frame torn.
//   'H' the run: a magic text, the format, when it started, who ran it
//   'B' a block: entries, each a kind byte and fields:
//       'd' a folder (numbered in order of appearance): its path
//       'i' a move about to be made (numbered likewise): folder number, old
//           name, new name, extension, the listed file's number
//       'm' a move made: its number, the identity, the folders made for it
//       'n' a move that failed: its number
//   'E' the run's end: how many moves were intended and made
//   'U' an undo begins; 'V' it ended: files taken back, files that stayed
// Numbers are unsigned LEB128; texts are a length and the name's bytes.

namespace {

const char kMagic[] = "namesmith-journal";
const quint64 kFormat = 1;
const int kFrameHead = 9;
// A frame is at most this long; a longer length is a torn or garbled one.
const quint32 kFrameMost = 1u << 30;

quint32 crc32Table(int i)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table[size_t(i)];
}

quint32 crc32(quint32 crc, const char *data, qsizetype n)
{
    crc = ~crc;
    for (qsizetype i = 0; i < n; ++i)
        crc = crc32Table(int((crc ^ quint8(data[i])) & 0xFF)) ^ (crc >> 8);
    return ~crc;
}

void putNumber(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(quint8(v) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Signed values (times before 1970, the -1 of "not read") zigzagged.
void putSigned(QByteArray &out, qint64 v)
{
    putNumber(out, (quint64(v) << 1) ^ quint64(v >> 63));
}

void putBytes(QByteArray &out, const QByteArray &b)
{
    putNumber(out, quint64(b.size()));
    out.append(b);
}

void putName(QByteArray &out, const QString &name)
{
    putBytes(out, encodeFileName(name));
}

void putLE32(char *at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char(quint8(v >> (8 * i)));
}

quint32 getLE32(const char *at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(at[i])) << (8 * i);
    return v;
}

QByteArray frame(char kind, const QByteArray &payload)
{
    QByteArray f(kFrameHead, Qt::Uninitialized);
    f[0] = kind;
    putLE32(f.data() + 1, quint32(payload.size()));
    f.append(payload);
    quint32 crc = crc32(0, f.constData(), 5);
    crc = crc32(crc, payload.constData(), payload.size());
    putLE32(f.data() + 5, crc);
    return f;
}

// Reads fields from a payload; once anything runs past its end, ok() is false
// and every read gives nothing.
class Fields
{
public:
    Fields(const char *data, qsizetype size) : m_p(data), m_end(data + size) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_p == m_end; }
    quint64 number()
    {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_p == m_end)
                return bad();
            const quint8 b = quint8(*m_p++);
            v |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        return bad();
    }
    qint64 signedNumber()
    {
        const quint64 z = number();
        return qint64(z >> 1) ^ -qint64(z & 1);
    }
    char byte()
    {
        if (m_p == m_end)
            return char(bad());
        return *m_p++;
    }
    QByteArray bytes()
    {
        const quint64 n = number();
        if (!m_ok || n > quint64(m_end - m_p))
            return bad(), QByteArray();
        QByteArray b(m_p, qsizetype(n));
        m_p += n;
        return b;
    }
    QString name() { return decodeFileName(bytes()); }

private:
    quint64 bad()
    {
        m_ok = false;
        m_p = m_end;
        return 0;
    }
    const char *m_p;
    const char *m_end;
    bool m_ok = true;
};

void putIdentity(QByteArray &out, const FileId &id, bool known)
{
    quint8 flags = 0;
    if (known)
        flags |= 1;
    if (id.full)
        flags |= 2;
    if (id.isDir)
        flags |= 4;
    out.append(char(flags));
    if (!known)
        return;
    putNumber(out, id.dev);
    putNumber(out, id.ino);
    if (id.full) {
        putSigned(out, id.birthNs);
        putSigned(out, id.size);
        putSigned(out, id.mtimeNs);
        putSigned(out, id.ctimeNs);
    }
}

bool getIdentity(Fields &f, FileId *id, bool *known)
{
    const quint8 flags = quint8(f.byte());
    if (flags & ~7u)
        return false;
    *known = flags & 1;
    *id = FileId();
    if (!*known)
        return f.ok();
    id->dev = f.number();
    id->ino = f.number();
    id->isDir = flags & 4;
    id->full = flags & 2;
    if (id->full) {
        id->birthNs = f.signedNumber();
        id->size = f.signedNumber();
        id->mtimeNs = f.signedNumber();
        id->ctimeNs = f.signedNumber();
    }
    return f.ok();
}

} // namespace

int JournalRun::movedCount() const
{
    int n = 0;
    for (const JournalMove &m : moves)
        n += m.state == JournalMove::Moved;
    return n;
}

void pruneJournals(JournalStore &store)
{
    QString why;
    const std::vector<JournalStore::Entry> runs = store.list(&why);
    qint64 total = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        total += runs[i].size;
        if (i > 0 && (i >= size_t(kJournalRunsKept) || total > kJournalBytesKept))
            store.remove(runs[i].number);
    }
}

bool parseJournal(const QByteArray &bytes, JournalRun *run, QString *why)
{
    *run = JournalRun();
    const auto damaged = [why](const QString &detail) {
        if (why)
            *why = journalDamagedText(detail);
        return false;
    };
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    bool header = false;
    bool ended = false;
    std::vector<QString> dirs;
    while (at < size) {
        // What a crash can leave at the end: a frame cut short, or the zeros
        // a file system fills a torn write with.
        // Before the first frame is whole, only the start of one counts.
        const char kind = data[at];
        if (!header && kind != 'H' && kind != 0)
            return damaged(QStringLiteral("不是换名记录"));
        if (size - at < kFrameHead)
            break;
        const quint32 length = getLE32(data + at + 1);
        if (kind == 0 && length == 0 && std::all_of(data + at, data + size, [](char c) { return c == 0; }))
            break;
        if (length > kFrameMost || qsizetype(length) > size - at - kFrameHead)
            break;
        const char *payload = data + at + kFrameHead;
        quint32 crc = crc32(0, data + at, 5);
        crc = crc32(crc, payload, length);
        if (crc != getLE32(data + at + 5))
            return damaged(QStringLiteral("校验不符"));
        at += kFrameHead + qsizetype(length);
        Fields f(payload, length);
        if (!header) {
            if (kind != 'H' || f.bytes() != QByteArray(kMagic))
                return damaged(QStringLiteral("不是换名记录"));
            if (f.number() != kFormat)
                return damaged(QStringLiteral("格式未知"));
            run->startedMs = f.signedNumber();
            run->origin = QString::fromUtf8(f.bytes());
            if (!f.ok() || !f.atEnd())
                return damaged(QStringLiteral("开头不完整"));
            header = true;
            continue;
        }
        switch (kind) {
        case 'B':
            if (ended || run->undoBegun)
                return damaged(QStringLiteral("结束后还有记录"));
            while (!f.atEnd() && f.ok()) {
                const char entry = f.byte();
                if (entry == 'd') {
                    QString dir = f.name();
                    dirs.push_back(std::move(dir));
                } else if (entry == 'i') {
                    JournalMove m;
                    const quint64 dir = f.number();
                    if (!f.ok() || dir >= dirs.size())
                        return damaged(QStringLiteral("文件夹编号不符"));
                    m.dir = dirs[size_t(dir)];
                    m.oldName = f.name();
                    m.newName = f.name();
                    m.ext = f.name();
                    m.listedIno = f.number();
                    run->moves.push_back(std::move(m));
                } else if (entry == 'm' || entry == 'n') {
                    const quint64 n = f.number();
                    if (!f.ok() || n >= run->moves.size() || run->moves[size_t(n)].state != JournalMove::Intended)
                        return damaged(QStringLiteral("文件编号不符"));
                    JournalMove &m = run->moves[size_t(n)];
                    if (entry == 'n') {
                        m.state = JournalMove::NotMoved;
                        continue;
                    }
                    if (!getIdentity(f, &m.id, &m.known))
                        return damaged(QStringLiteral("文件标识不完整"));
                    const quint64 made = f.number();
                    if (made > quint64(length))
                        return damaged(QStringLiteral("文件夹数不符"));
                    for (quint64 k = 0; k < made && f.ok(); ++k)
                        m.madeDirs << f.name();
                    m.state = JournalMove::Moved;
                } else {
                    return damaged(QStringLiteral("记录种类未知"));
                }
            }
            if (!f.ok())
                return damaged(QStringLiteral("记录不完整"));
            break;
        case 'E': {
            if (ended || run->undoBegun)
                return damaged(QStringLiteral("结束记录重复"));
            const quint64 intended = f.number();
            const quint64 made = f.number();
            if (!f.ok() || !f.atEnd() || intended != run->moves.size() || made != quint64(run->movedCount()))
                return damaged(QStringLiteral("文件数不符"));
            ended = true;
            break;
        }
        case 'U':
            if (run->undoBegun || !f.atEnd())
                return damaged(QStringLiteral("撤销记录重复"));
            run->undoBegun = true;
            break;
        case 'V':
            f.number();
            f.number();
            if (!run->undoBegun || run->undone || !f.ok() || !f.atEnd())
                return damaged(QStringLiteral("撤销记录不符"));
            run->undone = true;
            break;
        default:
            return damaged(QStringLiteral("记录种类未知"));
        }
    }
    // A file whose first write never became whole (or durable) names no move.
    run->finished = ended;
    return true;
}

QString journalDamagedText(const QString &detail)
{
    return detail.isEmpty() ? QStringLiteral("换名记录已损坏，没有撤销任何文件")
                            : QStringLiteral("换名记录已损坏（%1），没有撤销任何文件").arg(detail);
}

QString journalAlreadyUndoneText()
{
    return QStringLiteral("最近的换名已经撤销过了");
}

QString journalBusyText()
{
    return QStringLiteral("另一个换名或撤销正在进行，请稍后再撤销");
}

QString journalWriteFailedText(const QString &why)
{
    return QStringLiteral("换名记录未能写入（%1），程序关闭后将无法撤销这次换名").arg(why);
}

QByteArray undoBegunRecord()
{
    return frame('U', {});
}

QByteArray undoDoneRecord(int undone, int failed)
{
    QByteArray p;
    putNumber(p, quint64(std::max(undone, 0)));
    putNumber(p, quint64(std::max(failed, 0)));
    return frame('V', p);
}

struct RunRecorder::Impl {
    Impl(JournalStore &s, const QString &o) : store(s), origin(o) {}
    JournalStore &store;
    QString origin;
    qint64 startedMs = QDateTime::currentMSecsSinceEpoch();

    // Filled by the composing thread.
    std::mutex mutex;
    QByteArray intents;
    quint32 intentCount = 0;
    QHash<QString, quint32> dirs;
    QString lastDir;
    quint32 lastDirIndex = 0;

    // Filled by the moving thread.
    QByteArray outcomes;
    quint32 movedCount = 0;
    std::atomic<quint32> durable{0};
    std::unique_ptr<JournalFile> file;
    quint64 number = 0;
    bool failed = false;
    QString error;  // under mutex

    void fail(const QString &why)
    {
        failed = true;
        durable = ~quint32(0);
        std::lock_guard<std::mutex> lock(mutex);
        error = why;
    }
    bool write(const QByteArray &bytes)
    {
        QString why;
        if (!file->append(bytes, &why) || !file->sync(&why)) {
            fail(why);
            return false;
        }
        return true;
    }
};

RunRecorder::RunRecorder(JournalStore &store, const QString &origin)
    : d(std::make_unique<Impl>(store, origin))
{
}

RunRecorder::~RunRecorder() = default;

quint32 RunRecorder::intend(const QString &dir, const QString &oldName, const QString &newName,
                            const QString &ext, quint64 listedIno)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Most rows share the folder of the row before.
    if (d->intentCount == 0 || dir != d->lastDir) {
        const auto it = d->dirs.constFind(dir);
        if (it != d->dirs.constEnd()) {
            d->lastDirIndex = *it;
        } else {
            d->lastDirIndex = quint32(d->dirs.size());
            d->dirs.insert(dir, d->lastDirIndex);
            d->intents.append('d');
            putName(d->intents, dir);
        }
        d->lastDir = dir;
    }
    d->intents.append('i');
    putNumber(d->intents, d->lastDirIndex);
    putName(d->intents, oldName);
    putName(d->intents, newName);
    putName(d->intents, ext);
    putNumber(d->intents, listedIno);
    return d->intentCount++;
}

void RunRecorder::moved(quint32 move, const FileId &id, bool known, const QStringList &madeDirs)
{
    if (d->failed)
        return;
    d->outcomes.append('m');
    putNumber(d->outcomes, move);
    putIdentity(d->outcomes, id, known);
    putNumber(d->outcomes, quint64(madeDirs.size()));
    for (const QString &m : madeDirs)
        putName(d->outcomes, m);
    ++d->movedCount;
}

void RunRecorder::notMoved(quint32 move)
{
    if (d->failed)
        return;
    d->outcomes.append('n');
    putNumber(d->outcomes, move);
}

bool RunRecorder::flush()
{
    if (d->failed)
        return false;
    QByteArray intents;
    quint32 count;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        intents.swap(d->intents);
        count = d->intentCount;
    }
    if (intents.isEmpty() && d->outcomes.isEmpty())
        return true;
    QByteArray bytes;
    if (!d->file) {
        QString why;
        d->file = d->store.create(&d->number, &why);
        if (!d->file) {
            d->fail(why);
            return false;
        }
        QByteArray head;
        putBytes(head, QByteArray(kMagic));
        putNumber(head, kFormat);
        putSigned(head, d->startedMs);
        putBytes(head, d->origin.toUtf8());
        bytes = frame('H', head);
    }
    // The outcomes name moves made durable before; the intents come after
    // the folders they name.
    QByteArray block = std::move(d->outcomes);
    d->outcomes.clear();
    block.append(intents);
    bytes.append(frame('B', block));
    if (!d->write(bytes))
        return false;
    d->durable = count;
    return true;
}

quint32 RunRecorder::durable() const
{
    return d->durable;
}

void RunRecorder::finish()
{
    if (!d->failed && !d->file) {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->intentCount == 0)
            return;  // nothing was ever to move: no file
    }
    if (!flush())
        return;
    if (d->movedCount == 0) {
        // A run that moved nothing leaves the run before it to undo.
        d->file->discard();
        d->file.reset();
        return;
    }
    QByteArray end;
    putNumber(end, d->intentCount);
    putNumber(end, d->movedCount);
    if (!d->write(frame('E', end)))
        return;
    d->file.reset();
    pruneJournals(d->store);
}

QString RunRecorder::error() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->error;
}

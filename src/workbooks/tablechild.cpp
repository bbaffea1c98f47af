/*
 * Runs the helper side of the table socket. It acts out a test marker if the file has one, opens
 * the workbook with WorkbookReader, and sends one 'B', or an 'E' or 'H' in its place. It then
 * answers each 'S' and 'C' request in a loop until the program closes its end. serve() returns 0
 * when the stream ends or a write fails, and 1 for a malformed request or a column answer cut off
 * partway. serveWorkbook() turns exceptions that escape serve() into a last error message.
 */
#include "workbooks/tablechild.h"

#include "core/errors.h"
#include "core/filenamebytes.h"
#include "workbooks/childwire.h"
#include "workbooks/tablewire.h"
#include "workbooks/workbookreader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

namespace {


// Reads exactly four bytes through childReadAll and converts them from little-endian; false when
// the read fails or the stream ends early.
bool readU32(quint32 &v)
{
    quint32 le;
    if (!childReadAll(&le, 4))
        return false;
    v = qFromLittleEndian(le);
    return true;
}

// Reads a wire text: a 16-bit unit count, then that many UTF-16 units. A zero count returns the
// empty text without a further read.
bool readText(QString &text)
{
    quint16 le;
    if (!childReadAll(&le, 2))
        return false;
    const quint16 n = qFromLittleEndian(le);
    text.clear();
    if (n == 0)
        return true;
    std::vector<char16_t> units(n);
    if (!childReadAll(units.data(), size_t(n) * 2))
        return false;
    // Converts the units in place, from little-endian to host order, before building the QString.
    qFromLittleEndian<quint16>(units.data(), n, units.data());
    text = QString::fromUtf16(units.data(), n);
    return true;
}

// An error answer is one tag byte followed by the message as wire text; passing kHint marks it as
// a hint. The result tells whether the write went through.
bool sendError(const QString &message, char tag = tablewire::kError)
{
    QByteArray out(1, tag);
    tablewire::putText(out, message);
    return childWriteAll(out);
}

// What the tests' marker files ask for; false when the file has no marker.
bool misbehave()
{
    char head[64] = {};
    // Reads at most 63 bytes, so head keeps a terminating zero for the strncmp calls. pread at
    // offset 0 leaves the descriptor's file position untouched for the reader that follows.
    const ssize_t n = ::pread(kChildFileFd, head, sizeof head - 1, 0);
    const size_t markerSize = sizeof kTestMarker - 1;
    if (n < ssize_t(markerSize) || std::memcmp(head, kTestMarker, markerSize) != 0)
        return false;
    const char *what = head + markerSize;
    if (std::strncmp(what, "ABORT", 5) == 0)
        std::abort();
    if (std::strncmp(what, "HOG", 3) == 0) {
        std::vector<char *> held;
        for (;;)
            held.push_back(new char[size_t(64) << 20]);  // untouched: costs address space only
    }
    if (std::strncmp(what, "SPIN", 4) == 0) {
        volatile unsigned long sink = 0;
        for (unsigned long i = 0;; ++i)
            sink = i;
    }
    if (std::strncmp(what, "SLOW", 4) == 0)
        ::usleep(500000);
    if (std::strncmp(what, "GARBAGE", 7) == 0) {
        QByteArray out(1, tablewire::kBook);
        out.append(char(1));
        tablewire::putU32(out, 0xFFFFFFF0u);
        childWriteAll(out);
        // Returning true makes serveWorkbook end without opening the file. SLOW and unknown words
        // fall through to false, so the workbook is then read as usual.
        return true;
    }
    return false;
}

int serve(WorkbookReader &reader, const QString &path, const QString &shownAs)
{
    try {
        reader.open(path, shownAs);
    } catch (const UnknownTextEncoding &e) {
        sendError(e.message(), tablewire::kHint);
        return 0;
    } catch (const CommandError &e) {
        sendError(e.message());
        return 0;
    }
    {
        const QStringList names = reader.sheetNames();
        // Checked before anything is sent, so this error can still take the place of the 'B'
        // answer.
        if (quint32(names.size()) > tablewire::kMaxSheets) {
            sendError(QStringLiteral("无法打开工作簿“%1”：表页超过 %2 个。").arg(path).arg(tablewire::kMaxSheets));
            return 0;
        }
        QByteArray out(1, tablewire::kBook);
        out.append(char(reader.format()));
        tablewire::putU32(out, quint32(names.size()));
        for (const QString &n : names)
            tablewire::putText(out, n);
        if (!childWriteAll(out))
            return 0;
    }
    for (;;) {
        char request = 0;
        if (!childReadAll(&request, 1))
            return 0;  // the program closed the workbook
        if (request == tablewire::kOpenSheet) {
            QString name;
            quint32 headerRow = 1;
            if (!readText(name) || !readU32(headerRow))
                return 1;
            try {
                // The header row is clamped to kMaxRecords + 1 before the int conversion, so a
                // huge u32 from the wire cannot become negative.
                reader.openSheet(name, int(std::min<quint32>(headerRow, tablewire::kMaxRecords + 1)));
                const QStringList fields = reader.fieldNames();
                const qsizetype records = reader.recordCount();
                if (quint32(fields.size()) > tablewire::kMaxFields || records > qsizetype(tablewire::kMaxRecords)) {
                    sendError(QStringLiteral("无法打开工作簿“%1”中的表页“%2”：表页超过 %3 行或 %4 列。")
                                  .arg(path, name).arg(tablewire::kMaxRecords).arg(tablewire::kMaxFields));
                    // The error is this request's one answer; the loop then waits for the next
                    // request.
                    continue;
                }
                QByteArray out(1, tablewire::kTable);
                tablewire::putU32(out, quint32(records));
                tablewire::putU32(out, quint32(fields.size()));
                for (const QString &f : fields)
                    tablewire::putText(out, f);
                if (!childWriteAll(out))
                    return 0;
            } catch (const CommandError &e) {
                if (!sendError(e.message()))
                    return 0;
            } catch (const std::bad_alloc &) {
                if (!sendError(QStringLiteral("无法打开工作簿“%1”中的表页“%2”：内存不足。").arg(path, name)))
                    return 0;
            }
        } else if (request == tablewire::kReadColumn) {
            quint32 field = 0;
            if (!readU32(field))
                return 1;
            bool sent = false;  // part of the answer is out: an error can no longer be told
            try {
                const qsizetype records = reader.recordCount();
                QByteArray out(1, tablewire::kColumn);
                tablewire::putU32(out, quint32(records));
                // Sent in pieces, so that a long column neither waits for its
                // end nor sits in memory twice.
                tablewire::ColumnChunk chunk;
                const bool views = reader.viewsCells();  // no copy of each cell then
                for (qsizetype r = 0; r < records; ++r) {
                    // Each record adds one cell. When add() reports the chunk full, that chunk
                    // goes out at once, with the 'K' header in front of the first one.
                    if (chunk.add(views ? reader.cellView(r, int(field)) : reader.cellText(r, int(field)))) {
                        chunk.putInto(out);
                        sent = true;
                        if (!childWriteAll(out))
                            return 0;
                        // Emptied so the next write carries only what follows.
                        out.resize(0);
                    }
                }
                // The last partial chunk, which adds nothing when the column ended on a full chunk
                // or had no records, is followed by the uncomputed count to close the answer.
                chunk.putInto(out);
                tablewire::putU32(out, quint32(reader.uncomputedCount(int(field))));
                if (!childWriteAll(out))
                    return 0;
            } catch (const CommandError &e) {
                // Once a chunk is on the wire, an 'E' would be read as column data, so the helper
                // ends with 1 instead.
                if (sent || !sendError(e.message()))
                    return 1;
            } catch (const std::bad_alloc &) {
                if (sent || !sendError(QStringLiteral("读取工作簿“%1”时出错：内存不足。").arg(path)))
                    return 1;
            }
        } else {
            return 1;
        }
    }
}

} // namespace

int serveWorkbook(const char *fallbackPath)
{
    // The file as the program opened it, whatever has become of its name since.
    QString path = QStringLiteral("/proc/self/fd/%1").arg(kChildFileFd);
    // The name the user chose still tells a text table by its suffix.
    const QString shownAs = fallbackPath ? decodeFileName(QByteArray(fallbackPath)) : path;
    // The given name is used only when the /proc path is not readable and a name was passed.
    if (::access(path.toLatin1().constData(), R_OK) != 0 && fallbackPath)
        path = shownAs;
    try {
        // Runs before any reader exists, so a marker that acts out its behaviour keeps the file
        // from being parsed as a workbook.
        if (misbehave())
            return 0;
        WorkbookReader reader;
        return serve(reader, path, shownAs);
    } catch (const std::bad_alloc &) {
        sendError(QStringLiteral("无法打开工作簿“%1”：内存不足。").arg(path));
    } catch (const CommandError &e) {
        sendError(e.message());
    } catch (...) {
        sendError(QStringLiteral("无法打开工作簿“%1”：文件已损坏或内容不完整。").arg(path));
    }
    return 1;
}

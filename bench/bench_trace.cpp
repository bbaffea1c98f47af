// preview_trace: drawing the preview of a sequencing trace of a whole read
// (900 called bases, 11,000 samples in each of the four analysed channels)
// against reading the same trace's channels and bases with the sequencing
// library io_lib (read_reading) alone.
// preview_hostile (by name only): the longest time the window goes without a
// pass of its event loop while the cursor moves through rows of hostile
// pictures, each declaring an enormous size, and their peak memory.
#include "bench.h"

#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/renamegrid.h"
#include "platform/filepreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <io_lib/Read.h>

namespace {

// A trace file as the published ABIF description lays it out: a header of 128
// bytes with the directory's own entry, then the data, then 28-byte entries.
class AbifWriter
{
public:
    void add(const char *name, int number, int type, int elementSize, const QByteArray &data)
    {
        m_tags.push_back({QByteArray(name, 4), number, type, elementSize, data});
    }
    QByteArray bytes() const
    {
        QByteArray blob, directory;
        const auto be16 = [](QByteArray &b, int v) { b.append(char((v >> 8) & 0xff)).append(char(v & 0xff)); };
        const auto be32 = [&](QByteArray &b, qint64 v) { be16(b, int((v >> 16) & 0xffff)); be16(b, int(v & 0xffff)); };
        for (const Tag &t : m_tags) {
            QByteArray entry = t.name;
            be32(entry, t.number);
            be16(entry, t.type);
            be16(entry, t.elementSize);
            be32(entry, t.data.size() / t.elementSize);
            be32(entry, t.data.size());
            if (t.data.size() <= 4) {
                entry += t.data.leftJustified(4, '\0');
            } else {
                be32(entry, 128 + blob.size());
                blob += t.data;
            }
            be32(entry, 0);
            directory += entry;
        }
        QByteArray out("ABIF");
        be16(out, 101);
        out += "tdir";
        be32(out, 1);
        be16(out, 1023);
        be16(out, 28);
        be32(out, qint64(m_tags.size()));
        be32(out, directory.size());
        be32(out, 128 + blob.size());
        be32(out, 0);
        return out.leftJustified(128, '\0') + blob + directory;
    }

private:
    struct Tag {
        QByteArray name;
        int number, type, elementSize;
        QByteArray data;
    };
    std::vector<Tag> m_tags;
};

QByteArray shorts(const std::vector<int> &v)
{
    QByteArray b;
    for (const int x : v)
        b.append(char((x >> 8) & 0xff)).append(char(x & 0xff));
    return b;
}

QString writeTrace(const QString &dir)
{
    const int kBases = 900, kSpacing = 12, kSamples = kBases * kSpacing + 200;
    const char order[] = "GATC";
    std::vector<std::vector<int>> channel(4, std::vector<int>(size_t(kSamples), 0));
    QByteArray bases;
    std::vector<int> peaks;
    for (int i = 0; i < kBases; ++i) {
        const char b = "ACGT"[(i * 7 + i / 3) % 4];
        const int c = 100 + i * kSpacing + (i % 3);
        bases += b;
        peaks.push_back(c);
        const int ch = int(std::strchr(order, b) - order);
        const int height = 400 + (i * 37) % 900;
        for (int x = std::max(0, c - 9); x < std::min(kSamples, c + 10); ++x)
            channel[size_t(ch)][size_t(x)] += int(height * std::exp(-double((x - c) * (x - c)) / 10.0));
        for (int k = 0; k < 4; ++k)  // a little noise under every peak
            channel[size_t(k)][size_t(c)] += 15 + (i * (k + 3)) % 40;
    }
    AbifWriter w;
    const QByteArray sample = "A01_A01DNA1120_样品甲";
    w.add("SMPL", 1, 18, 1, char(sample.size()) + sample);
    w.add("TUBE", 1, 18, 1, QByteArray("\x03" "A01", 4));
    w.add("MCHN", 1, 18, 1, QByteArray("\x09" "3730xl-17", 10));
    w.add("FWO_", 1, 2, 1, QByteArray(order, 4));
    for (int k = 0; k < 4; ++k)
        w.add("DATA", 9 + k, 4, 2, shorts(channel[size_t(k)]));
    w.add("PBAS", 2, 2, 1, bases);
    w.add("PBAS", 1, 2, 1, bases);
    w.add("PLOC", 2, 4, 2, shorts(peaks));
    w.add("PLOC", 1, 4, 2, shorts(peaks));
    const QString path = dir + QStringLiteral("/A01_A01DNA1120.ab1");
    QFile f(path);
    const QByteArray data = w.bytes();
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        std::fprintf(stderr, "preview_trace: cannot write %s\n", qPrintable(path));
    return path;
}

void benchTrace()
{
    const QString path = writeTrace(benchTempDir("trace"));
    const QByteArray name = QFile::encodeName(path);
    // Whether the library reads what was written, and the same bases as ours.
    Read *check = read_reading(const_cast<char *>(name.constData()), TT_ABI);
    if (!check || check->NBases != 900 || check->NPoints < 10800)
        std::fprintf(stderr, "preview_trace: io_lib reads %d bases, %d points\n", check ? check->NBases : -1,
                     check ? check->NPoints : -1);
    if (check)
        read_deallocate(check);
    const QSize frame(129, 124);
    bool drawn = true;
    const int runs = 200;
    const double ours = medianMs(7, nullptr, [&] {
        for (int i = 0; i < runs; ++i)
            drawn = drawn && !drawFilePreview(path, frame).surface.isNull();
    });
    if (!drawn)
        std::fprintf(stderr, "preview_trace: nothing drawn\n");
    int points = 0;
    const double base = medianMs(7, nullptr, [&] {
        for (int i = 0; i < runs; ++i) {
            Read *r = read_reading(const_cast<char *>(name.constData()), TT_ABI);
            if (r) {
                points += r->NPoints;
                read_deallocate(r);
            }
        }
    });
    if (points == 0)
        std::fprintf(stderr, "preview_trace: io_lib read nothing\n");
    reportBench("preview_trace", runs, ours, base);
}

qint64 peakKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void benchHostilePreview()
{
    const QString dir = QStringLiteral(NAMESMITH_SOURCE_DIR "/tests/data/hostile_pictures/");
    QStringList paths;
    for (int i = 0; i < 10; ++i)
        for (const char *n : {"progressive_30000.jpg", "rle_16384.bmp", "png_30000.png", "baseline_30000.jpg"})
            paths << dir + QLatin1String(n);
    TfrmMain w;
    w.show();
    w.list()->fillGrid(paths);
    w.advGrid->setFocus();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    clock.start();
    beat.start();
    // A key a little faster than the eye follows, through every row, then
    // waiting on each of the last rows for its drawing to end.
    for (qsizetype i = 1; i < paths.size(); ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(w.advGrid, &press);
        const qint64 until = clock.elapsed() + (i + 4 >= paths.size() ? 3000 : 40);
        while (clock.elapsed() < until && (i + 4 < paths.size() || w.previewPending()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    beat.stop();
    std::printf("BENCH name=preview_hostile rows=%lld longest_gap_ms=%.1f peak_mb=%.1f\n", (long long)paths.size(),
                double(worst) / 1e6, double(peakKiB()) / 1024);
    std::fflush(stdout);
}

BenchRegistrar previewTrace("preview_trace", benchTrace);
BenchRegistrar previewHostile("preview_hostile", benchHostilePreview, true);

} // namespace

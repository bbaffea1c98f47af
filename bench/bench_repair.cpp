// repair: the garble repair over every word list and dictionary Debian
// installs (correct names must stay), over Chinese and Japanese text the
// name model never saw garbled by every route (must come back exactly), over
// damaged names and names from encodings the program does not offer (must
// stay). The names come from scripts/make_repair_corpus.py, streamed.
//
//   namesmith-bench repair [--measure stay,route,rare,damaged,other]
//                          [--group TEXT] [--cap N] [--forms] [--file TSV] [--examples N]
//
// --group keeps the lists or sources whose name holds TEXT (hunspell:ro_RO,
// dict:faroese, zh-Hans:friso, CP1251 ...); --cap N takes N words of each
// Chinese, Japanese or other-encoding source (0: all; the word lists are
// always whole); --forms adds the forms hunspell expands from each
// dictionary's stems; --file reads a written corpus instead of making one.
#include "bench.h"

#include "core/filenamebytes.h"
#include "core/namerules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace {

// The order of these four entries fixes the choice indices used everywhere else: 0 GB18030, 1
// Big5, 2 ShiftJIS, 3 Auto. Row::encoding, the low bits of a count key and the four slots of
// PerChoice all index into it, so an entry added here must also change nChoices, autoChoice and
// PerChoice.
const std::pair<const char *, LegacyEncoding> kChoices[] = {{"GB18030", LegacyEncoding::GB18030},
                                                          {"Big5", LegacyEncoding::Big5},
                                                          {"ShiftJIS", LegacyEncoding::ShiftJIS},
                                                          {"Auto", LegacyEncoding::Auto}};
const int nChoices = 4;
const int autoChoice = 3;

// The order must match kMeasureNames, because the first column of each corpus line is turned into
// a Measure by its position in that array. MeasureCount marks the end of the search.
enum Measure : quint8 { Stay, Route, Rare, Damaged, Other, MeasureCount };
const char *const kMeasureNames[] = {"stay", "route", "rare", "damaged", "other"};

// One corpus line after parsing. group and variant are interned ids into runRepair's name tables,
// which limits each table to 65536 names. expected is the text a repair must produce, or, for
// damaged rows, the text that survived the damage.
struct Row {
    Measure measure;
    bool held;
    qint8 encoding;  // index into choices(); -1 for stay rows and other encodings
    quint16 group;
    quint16 variant;
    QString name;
    QString expected;
};

// One count per (measure, group, variant, choice, held out).
struct Count {
    long long n = 0;
    long long bad = 0;    // stay/other/damaged: changed; route/rare: not exact
    long long worse = 0;  // damaged: changed to other text than what survived; route/rare under
                          // another fixed choice: changed at all
};

// Packs a count's identity into one integer. The measure goes in bits 48 and up, the group in bits
// 32–47, the variant in bits 16–31, the choice shifted left by one and the held-out flag in bit 0.
// For example, Route (1), group 3, variant 2, choice Big5 (1), held gives
// (1<<48)|(3<<32)|(2<<16)|2|1. The summing code in runRepair takes these fields apart with the
// same shifts.
quint64 key(Measure m, quint16 group, quint16 variant, int choice, bool held)
{
    return (quint64(m) << 48) | (quint64(group) << 32) | (quint64(variant) << 16) | (quint64(choice) << 1) | held;
}

struct Example {
    quint16 group;
    int choice;
    QString name, got, expected;
};

// Each worker fills its own Results, so no lock is needed while counting; runRepair adds them
// together after the threads join. cross uses the group field of the key for the row's encoding
// index, not its group. The two time fields are the thread's own processor time.
struct Results {
    std::unordered_map<quint64, Count> counts;
    std::unordered_map<quint64, Count> cross;  // key(measure, rowEncoding, variant, choice)
    std::vector<Example> examples;
    std::map<quint16, int> examplesPerGroup;
    long long calls = 0;
    double oursNs = 0, baseNs = 0;
    long long decoded = 0;
};

// CLOCK_THREAD_CPUTIME_ID counts only the processor time of the calling thread. Time a worker
// spends blocked on the queue is therefore not counted, and workers running side by side do not
// inflate each other's figures.
double threadNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// Any index other than 1 or 2 gives GB18030, so the baseline decodes under Auto (index 3) with
// GB18030.
const char *codecName(int choice)
{
    return choice == 1 ? "Big5" : choice == 2 ? "Shift_JIS" : "GB18030";
}

// What survived of a damaged name, read from a repair: the bytes it could
// not read and replacement marks are no characters.
QString survivors(const QString &s)
{
    // Drops every code unit from U+DC80 to U+DCFF and every U+FFFD. What is left can then be
    // compared with a damaged row's expected text.
    QString out;
    for (QChar c : s)
        if (!(c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) && c != QChar(0xFFFD))
            out += c;
    return out;
}

// The route each corpus route is undone by.
std::optional<RepairRoute> routeOf(const QByteArray &variant)
{
    // Every plain single-byte corpus route maps to the same repair route. Both utf8-latin1 and
    // utf8-cp1252 map to Utf8AsLatin1. Any variant not listed, such as a damaged kind, has no
    // route, and toldRight then fails.
    if (variant == "bytes" || variant == "cp437" || variant == "cp850" || variant == "latin1" || variant == "cp1252")
        return RepairRoute::LegacyBytes;
    if (variant == "legacy-utf8")
        return RepairRoute::LegacyAsUtf8;
    if (variant == "utf8-cp437")
        return RepairRoute::Utf8AsCp437;
    if (variant == "utf8-legacy")
        return RepairRoute::Utf8AsLegacy;
    if (variant == "utf8-latin1" || variant == "utf8-cp1252")
        return RepairRoute::Utf8AsLatin1;
    return std::nullopt;
}

// Checks whether an exact repair named the route the corpus used. For the three legacy routes it
// must also name the row's encoding, comparing the repair's encoding as an int with the row's
// index. The UTF-8-as-Latin-1 and UTF-8-as-CP437 routes pass on the route alone. For example, a
// Big5 row of variant legacy-utf8 passes only with route LegacyAsUtf8 and an encoding that
// compares equal to 1.
bool toldRight(const Repair &d, const Row &r, const std::vector<std::optional<RepairRoute>> &variantRoute)
{
    const std::optional<RepairRoute> want = variantRoute[r.variant];
    if (!want || d.route != *want)
        return false;
    const bool legacy = *want == RepairRoute::LegacyBytes || *want == RepairRoute::LegacyAsUtf8
                        || *want == RepairRoute::Utf8AsLegacy;
    return !legacy || int(d.encoding) == r.encoding;
}

void evaluate(const std::vector<Row> &rows, Results &res, int examplesWanted,
              const std::vector<std::optional<RepairRoute>> &variantRoute)
{
    const auto &all = kChoices;
    // Which choices each row is weighed under.
    std::vector<std::optional<Repair>> got(rows.size() * nChoices);
    std::vector<char> asked(rows.size() * nChoices, 0);
    // A worked case of the choice rule. Stay and Other rows are tried under all four choices. A
    // Damaged Big5 row (encoding 1) is tried only under Big5 and Auto; a Damaged row with encoding
    // -1 is tried only under Auto. Route and Rare rows are tried under all four: their own
    // encoding and Auto count as theirs, and the other fixed choices are recorded as cross counts.
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        for (int c = 0; c < nChoices; ++c) {
            const bool mine = c == r.encoding || c == autoChoice;
            const bool want = r.measure == Stay || r.measure == Other || mine
                              || ((r.measure == Route || r.measure == Rare) && c != autoChoice);
            asked[i * nChoices + c] = want;
        }
    }
    // The repairs and the baseline decodes run in separate passes. The clock readings can then
    // split the thread's time between them with no per-call timer overhead.
    double t0 = threadNs();
    long long calls = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < nChoices; ++c)
            if (asked[i * nChoices + c]) {
                got[i * nChoices + c] = repairNameDetailed(rows[i].name, all[c].second);
                ++calls;
            }
    const double t1 = threadNs();
    // Baseline: the plainest repair, a strict decode of the name's bytes.
    long long decoded = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < nChoices; ++c)
            if (asked[i * nChoices + c]) {
                // Stateless is passed so that each name is decoded on its own. decoded counts
                // names whose strict decode raised no error and gave non-empty text, as a rough
                // measure of how often the plain way yields something.
                QStringDecoder d(codecName(c == autoChoice ? 0 : c), QStringDecoder::Flag::Stateless);
                const QString s = d.decode(encodeFileName(rows[i].name));
                decoded += !d.hasError() && !s.isEmpty();
            }
    const double t2 = threadNs();
    res.oursNs += t1 - t0;
    res.baseNs += t2 - t1;
    res.decoded += decoded;
    res.calls += calls;

    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        for (int c = 0; c < nChoices; ++c) {
            if (!asked[i * nChoices + c])
                continue;
            const std::optional<Repair> &d = got[i * nChoices + c];
            // No Repair means the name was left alone. changed is then false, and for Route and
            // Rare rows it is an inexact result.
            const std::optional<QString> g = d ? std::optional<QString>(d->name) : std::nullopt;
            const bool changed = g.has_value() && *g != r.name;
            const bool mine = c == r.encoding || c == autoChoice;
            bool bad = false, worse = false;
            if (r.measure == Stay || r.measure == Other) {
                bad = changed;
            } else if (r.measure == Damaged) {
                bad = changed;
                worse = changed && survivors(*g) != r.expected;
            } else if (!mine) {
                // A name of another encoding under a fixed choice: to stay.
                Count &x = res.cross[key(r.measure, quint16(r.encoding), r.variant, c, r.held)];
                ++x.n;
                x.bad += changed && *g != r.expected;
                x.worse += changed;
                continue;
            } else {
                // worse is set only on exact repairs, so the sum of worse is a share of the exact
                // ones. runRepair divides it by n - bad.
                bad = !g.has_value() || *g != r.expected;
                // An exact repair must also say how it came about.
                worse = !bad && !toldRight(*d, r, variantRoute);
            }
            Count &x = res.counts[key(r.measure, r.group, r.variant, c, r.held)];
            ++x.n;
            x.bad += bad;
            x.worse += worse;
            // Examples are capped per group inside each worker's own Results.
            if (bad && res.examplesPerGroup[r.group] < examplesWanted) {
                ++res.examplesPerGroup[r.group];
                res.examples.push_back({r.group, c, r.name, g.value_or(QStringLiteral("<left alone>")), r.expected});
            }
        }
    }
}

// These defaults apply when an option is absent. A cap of 40000 limits each capped source unless
// --cap says otherwise.
struct Args {
    QString measures = QStringLiteral("stay,route,rare,damaged,other");
    QString group;
    QString file;
    int cap = 40000;
    int examples = 3;
    bool forms = false;
};

Args parseArgs()
{
    Args a;
    const QStringList argv = QCoreApplication::arguments();
    // --forms is a bare flag and is found anywhere. The loop below stops one short of the end, so
    // an option that needs a value but comes last is ignored. Unknown words are skipped. A value
    // that toInt cannot read gives 0, which for --cap means all.
    a.forms = argv.contains(QLatin1String("--forms"));
    for (int i = 1; i + 1 < argv.size(); ++i) {
        const QString &o = argv[i];
        if (o == QLatin1String("--measure"))
            a.measures = argv[++i];
        else if (o == QLatin1String("--group"))
            a.group = argv[++i];
        else if (o == QLatin1String("--cap"))
            a.cap = argv[++i].toInt();
        else if (o == QLatin1String("--file"))
            a.file = argv[++i];
        else if (o == QLatin1String("--examples"))
            a.examples = argv[++i].toInt();
    }
    return a;
}

// The sources the corpus is made from, and the package of each.
void sayMissing()
{
    // Each path stands for one installed source, paired with the package or script that provides
    // it. This only warns: the corpus script decides on its own what it can produce.
    const std::pair<const char *, const char *> needed[] = {
        {"/usr/share/dict/ngerman", "the w* word lists (scripts/install-repair-corpora.sh)"},
        {"/usr/share/hunspell/ro_RO.dic", "the hunspell dictionaries (scripts/install-repair-corpora.sh)"},
        {"/usr/bin/opencc_dict", "opencc"},
        {"/usr/share/opencc/STPhrases.ocd2", "libopencc-data"},
        {"/usr/share/mecab/dic/ipadic/Noun.csv", "mecab-ipadic"},
        {"/usr/share/friso/dict/UTF-8/lex-main.lex", "friso-dict"},
        {"/usr/share/games/fortunes/tang300.u8", "fortunes-zh"},
        {"/usr/share/edict/edict", "edict"},
        {"/usr/share/edict/enamdict", "enamdict"},
        {"/usr/share/unicode/Unihan_OtherMappings.txt.bz2", "unicode-data"},
        {"/usr/share/hunspell/ko_KR.dic", "hunspell-ko"},
    };
    for (const auto &[path, package] : needed)
        if (!QFileInfo::exists(QString::fromLatin1(path)))
            std::printf("repair missing: %s (%s); its names are not measured\n", path, package);
}

QString percent(long long part, long long whole)
{
    // Gives "-" rather than dividing by zero when nothing was counted. For example, percent(1, 3)
    // gives "33.333" and per100k(2, 400000) gives "0.50".
    return whole ? QString::number(100.0 * double(part) / double(whole), 'f', 3) : QStringLiteral("-");
}

QString per100k(long long part, long long whole)
{
    return whole ? QString::number(1e5 * double(part) / double(whole), 'f', 2) : QStringLiteral("-");
}

void runRepair()
{
    const Args args = parseArgs();
    sayMissing();
    const auto &all = kChoices;

    FILE *in = nullptr;
    // A written corpus is read as it is; --cap and --forms are not applied to it. The measure and
    // group filters are applied line by line further down instead.
    if (!args.file.isEmpty()) {
        in = std::fopen(QFile::encodeName(args.file).constData(), "r");
    } else {
        QStringList cmd = {QStringLiteral("/usr/bin/python3"),
                           QStringLiteral(NAMESMITH_SOURCE_DIR "/scripts/make_repair_corpus.py"),
                           QStringLiteral("--measure"), args.measures, QStringLiteral("--cap"),
                           QString::number(args.cap)};
        if (!args.group.isEmpty())
            cmd << QStringLiteral("--group") << args.group;
        if (args.forms)
            cmd << QStringLiteral("--forms");
        QString line;
        // Each argument is wrapped in single quotes, and any single quote inside it becomes '\''
        // so that the shell passes it through literally. For example, a group of it's becomes
        // 'it'\''s'. This matters because popen hands the whole line to the shell.
        for (const QString &c : cmd)
            line += QLatin1Char('\'') + QString(c).replace(QLatin1Char('\''), QLatin1String("'\\''"))
                    + QStringLiteral("' ");
        in = popen(line.toLocal8Bit().constData(), "r");
    }
    if (!in) {
        std::printf("BENCH name=repair skipped: the corpus could not be read\n");
        return;
    }

    // Names are interned so that a count's key is a few integers.
    std::vector<QByteArray> groups, variants;
    std::unordered_map<QByteArray, quint16> groupIds, variantIds;
    auto intern = [](std::vector<QByteArray> &names, std::unordered_map<QByteArray, quint16> &ids,
                     const QByteArray &s) {
        auto it = ids.find(s);
        if (it != ids.end())
            return it->second;
        names.push_back(s);
        return ids[s] = quint16(names.size() - 1);
    };
    // Marks a group as a held-out language. The flag is sticky: one line flagged H in the group is
    // enough.
    std::unordered_map<quint16, bool> groupHeld;
    // Grows under the lock before a batch holding the new variant is queued.
    std::vector<std::optional<RepairRoute>> variantRoute;
    // Reserving every possible quint16 id means the later push_back calls never move the storage
    // while workers are reading earlier entries through their reference to the vector.
    variantRoute.reserve(65536);

    // Batches go to one worker per core; each keeps its own counts.
    const int nWorkers = std::max(1, int(std::thread::hardware_concurrency()));
    std::deque<std::vector<Row>> queue;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::vector<Results> results(nWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < nWorkers; ++w)
        workers.emplace_back([&, w] {
            for (;;) {
                std::vector<Row> batch;
                {
                    std::unique_lock lock(mu);
                    // After done, a worker leaves only once the queue is empty. Batches still
                    // queued when reading ends are therefore still evaluated.
                    cv.wait(lock, [&] { return done || !queue.empty(); });
                    if (queue.empty())
                        return;
                    batch = std::move(queue.front());
                    queue.pop_front();
                }
                // Wakes the reader, which may be waiting in push for room in the queue.
                cv.notify_all();
                evaluate(batch, results[w], args.examples, variantRoute);
            }
        });
    // The reader blocks once 2 × nWorkers batches are waiting. This bounds memory while the corpus
    // streams in faster than it is evaluated.
    auto push = [&](std::vector<Row> &&batch) {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return queue.size() < size_t(2 * nWorkers); });
        queue.push_back(std::move(batch));
        lock.unlock();
        cv.notify_all();
    };

    QElapsedTimer wall;
    wall.start();
    std::vector<Row> batch;
    char *buf = nullptr;
    size_t cap = 0;
    ssize_t len;
    long long lines = 0;
    // getline returns -1 at the end of input, so the loop stops there. Each line holds seven
    // tab-separated columns: measure, group, variant, held flag, encoding, name and expected.
    while ((len = getline(&buf, &cap, in)) > 0) {
        // Only a trailing newline is dropped. getline returned at least one byte here, so there is
        // a last byte to check.
        const QList<QByteArray> cols = QByteArray(buf, len - (buf[len - 1] == '\n')).split('\t');
        if (cols.size() != 7)
            continue;
        int m = 0;
        while (m < MeasureCount && cols[0] != kMeasureNames[m])
            ++m;
        if (m == MeasureCount)
            continue;
        // With a written corpus the filters are applied here, since no generator applied them. The
        // measure must be in the --measure list, and the group name must contain the --group text
        // (an empty text matches every group).
        if (!args.file.isEmpty() && (!args.measures.split(QLatin1Char(',')).contains(QLatin1String(cols[0]))
                                     || !QString::fromUtf8(cols[1]).contains(args.group)))
            continue;
        Row r;
        r.measure = Measure(m);
        r.held = cols[3] == "h" || cols[3] == "H";
        r.encoding = cols[4] == "GB18030" ? 0 : cols[4] == "Big5" ? 1 : cols[4] == "ShiftJIS" ? 2 : -1;
        r.group = intern(groups, groupIds, cols[1]);
        r.variant = intern(variants, variantIds, cols[2]);
        // intern has just appended a new variant name, so the tables differ by one. The route is
        // added under the lock before any batch holding this variant is queued, so a worker that
        // takes the batch under the same lock finds the route.
        if (variantRoute.size() < variants.size()) {
            std::lock_guard lock(mu);
            variantRoute.push_back(routeOf(variants.back()));
        }
        groupHeld[r.group] = groupHeld[r.group] || cols[3] == "H";
        // A name starting with ' is UTF-8 text after the quote. Otherwise it is hex of the raw
        // file-name bytes, turned into a QString by decodeFileName. The expected text is always
        // hex of UTF-8.
        r.name = cols[5].startsWith('\'') ? QString::fromUtf8(cols[5].mid(1)) : decodeFileName(QByteArray::fromHex(cols[5]));
        r.expected = QString::fromUtf8(QByteArray::fromHex(cols[6]));
        batch.push_back(std::move(r));
        ++lines;
        // Rows go out in batches of 20,000, so the queue lock is taken once per batch rather than
        // once per name.
        if (batch.size() >= 20000)
            push(std::move(batch)), batch = {};
    }
    std::free(buf);
    if (!batch.empty())
        push(std::move(batch));
    {
        // done is set under the lock, so a worker cannot check the condition and then miss the
        // wakeup that follows.
        std::lock_guard lock(mu);
        done = true;
    }
    cv.notify_all();
    for (std::thread &t : workers)
        t.join();
    if (args.file.isEmpty())
        pclose(in);
    else
        std::fclose(in);
    const double wallS = double(wall.elapsed()) / 1000.0;

    // The per-worker Results are summed only after every thread has joined, so no locking is
    // needed here.
    Results total;
    for (Results &r : results) {
        for (const auto &[k, c] : r.counts) {
            Count &x = total.counts[k];
            x.n += c.n, x.bad += c.bad, x.worse += c.worse;
        }
        for (const auto &[k, c] : r.cross) {
            Count &x = total.cross[k];
            x.n += c.n, x.bad += c.bad, x.worse += c.worse;
        }
        total.examples.insert(total.examples.end(), r.examples.begin(), r.examples.end());
        total.calls += r.calls;
        total.oursNs += r.oursNs;
        total.baseNs += r.baseNs;
        total.decoded += r.decoded;
    }
    // The check runs after the workers have been joined, so an empty corpus still shuts the
    // threads down before returning.
    if (lines == 0) {
        std::printf("BENCH name=repair skipped: no names (the packages above are missing)\n");
        return;
    }

    // Sums over the keys that pass a filter, per choice.
    struct PerChoice {
        Count c[4];
    };
    // Sums counts by choice over the keys that keep accepts. The choice is read from bits 1–15 and
    // the held flag from bit 0, reversing key().
    auto sum = [&](const std::function<bool(Measure, quint16, quint16, bool)> &keep) {
        PerChoice p;
        for (const auto &[k, c] : total.counts) {
            const Measure m = Measure(k >> 48);
            const auto g = quint16(k >> 32), v = quint16(k >> 16);
            const int ch = int((k >> 1) & 0x7fff);
            if (keep(m, g, v, k & 1)) {
                p.c[ch].n += c.n, p.c[ch].bad += c.bad, p.c[ch].worse += c.worse;
            }
        }
        return p;
    };
    auto line = [&](const char *label, const QByteArray &name, const PerChoice &p, bool rate100k, bool exact) {
        QString s = QStringLiteral("repair %1 %2").arg(QLatin1String(label), QString::fromUtf8(name).leftJustified(28));
        // n is the largest count over the choices, because rows are tried under different numbers
        // of choices. A Route row, for example, goes to counts only under its own encoding and
        // Auto.
        s += QStringLiteral(" n=%1").arg(std::max({p.c[0].n, p.c[1].n, p.c[2].n, p.c[3].n}));
        for (int c = 0; c < nChoices; ++c) {
            if (!p.c[c].n)
                continue;
            // rate100k prints bad per 100,000. Otherwise exact prints the share that was right, (n
            // - bad)/n, and the remaining case prints the share that was bad.
            const QString v = rate100k ? per100k(p.c[c].bad, p.c[c].n)
                              : exact  ? percent(p.c[c].n - p.c[c].bad, p.c[c].n)
                                       : percent(p.c[c].bad, p.c[c].n);
            s += QStringLiteral(" %1=%2").arg(QLatin1String(all[c].first), v);
        }
        std::printf("%s\n", qPrintable(s));
    };
    // Gives the highest bad rate over the choices that have counts, in the same unit as the
    // printed line. This is why the other section takes 100 minus it.
    auto worstOf = [&](const PerChoice &p, bool rate100k) {
        double w = 0;
        for (int c = 0; c < nChoices; ++c)
            if (p.c[c].n)
                w = std::max(w, (rate100k ? 1e5 : 100.0) * double(p.c[c].bad) / double(p.c[c].n));
        return w;
    };

    std::printf("repair corpus: %lld names, %lld repair calls on %d threads, %.1f s\n", lines, total.calls,
                nWorkers, wallS);
    double stayWorst = 0, heldWorst = 0, routeMin = 100, damagedMax = 0, otherMin = 100, crossMax = 0;

    // Correct names.
    std::vector<quint16> stayGroups;
    // A group is listed if it has Stay counts under choice 0. Stay rows are tried under every
    // choice, so choice 0 is enough to find them.
    for (quint16 g = 0; g < groups.size(); ++g)
        if (sum([&](Measure m, quint16 gg, quint16, bool) { return m == Stay && gg == g; }).c[0].n)
            stayGroups.push_back(g);
    if (!stayGroups.empty()) {
        std::printf("repair == correct names changed, per 100,000 names, per list and choice (goal <= 1)\n");
        std::vector<std::pair<double, quint16>> worst;
        for (quint16 g : stayGroups) {
            const PerChoice p = sum([&](Measure m, quint16 gg, quint16, bool) { return m == Stay && gg == g; });
            line(groupHeld[g] ? "stay held-out" : "stay", groups[g], p, true, false);
            worst.push_back({worstOf(p, true), g});
            stayWorst = std::max(stayWorst, worst.back().first);
            if (groupHeld[g])
                heldWorst = std::max(heldWorst, worst.back().first);
        }
        // Sorted in descending order of each list's worst rate over the choices, so the first ten
        // lines are the lists with the highest worst rate.
        std::sort(worst.begin(), worst.end(), std::greater<>());
        std::printf("repair -- worst ten lists\n");
        for (size_t i = 0; i < std::min<size_t>(10, worst.size()); ++i)
            line("stay worst", groups[worst[i].second],
                 sum([&](Measure m, quint16 gg, quint16, bool) { return m == Stay && gg == worst[i].second; }),
                 true, false);
        std::printf("repair -- languages the model never saw, together and apart from the rest\n");
        line("stay", "held-out languages", sum([&](Measure m, quint16 g, quint16, bool) {
                 return m == Stay && groupHeld[g];
             }), true, false);
        line("stay", "other languages", sum([&](Measure m, quint16 g, quint16, bool) {
                 return m == Stay && !groupHeld[g];
             }), true, false);
        // Words flagged h in lists that are not held-out languages.
        line("stay", "model's lists, its held-out words", sum([&](Measure m, quint16 g, quint16, bool h) {
                 return m == Stay && !groupHeld[g] && h;
             }), true, false);
        std::printf("repair -- by form\n");
        for (quint16 v = 0; v < variants.size(); ++v) {
            const PerChoice p = sum([&](Measure m, quint16, quint16 vv, bool) { return m == Stay && vv == v; });
            if (p.c[0].n)
                line("stay form", "'" + variants[v] + "'", p, true, false);
        }
        line("stay", "all", sum([&](Measure m, quint16, quint16, bool) { return m == Stay; }), true, false);
    }

    // Garbled names, per route and encoding.
    const char *encNames[] = {"GB18030", "Big5", "ShiftJIS"};
    for (Measure measure : {Route, Rare}) {
        // A measure with no counts under any fixed choice was not in this run and prints nothing.
        if (!sum([&](Measure m, quint16, quint16, bool) { return m == measure; }).c[0].n
            && !sum([&](Measure m, quint16, quint16, bool) { return m == measure; }).c[1].n
            && !sum([&](Measure m, quint16, quint16, bool) { return m == measure; }).c[2].n)
            continue;
        std::printf("repair == %s: repaired exactly, %% per route and encoding (goal >= 99); the fixed choice is "
                    "the name's own encoding\n", measure == Route ? "garbled names" : "rare name characters");
        for (int e = 0; e < 3; ++e) {
            // The encoding is judged from the group name's prefix: ja means ShiftJIS, zh-Hant
            // means Big5 and zh-Hans means GB18030.
            auto encOf = [&](quint16 g) {
                const QByteArray &n = groups[g];
                return e == 2 ? n.startsWith("ja") : e == 1 ? n.startsWith("zh-Hant") : n.startsWith("zh-Hans");
            };
            for (quint16 v = 0; v < variants.size(); ++v) {
                PerChoice p = sum([&](Measure m, quint16 g, quint16 vv, bool) {
                    return m == measure && vv == v && encOf(g);
                });
                if (!p.c[e].n)
                    continue;
                // The fixed choice shown once, under the encoding's name.
                for (int c = 0; c < 3; ++c)
                    if (c != e)
                        p.c[c] = {};
                line(measure == Route ? "route" : "rare", QByteArray(encNames[e]) + ' ' + variants[v], p, false, true);
                for (int c = 0; c < nChoices; ++c)
                    if (p.c[c].n)
                        routeMin = std::min(routeMin, 100.0 * double(p.c[c].n - p.c[c].bad) / double(p.c[c].n));
            }
            // The sample in the dialog names the encoding and route used.
            PerChoice told = sum([&](Measure m, quint16 g, quint16, bool) { return m == measure && encOf(g); });
            // told.c[e].worse / (n - bad) is the share of exact repairs whose reported route or
            // encoding differs from the corpus route. The same share is given under Auto.
            if (told.c[e].n)
                std::printf("repair %s %s: exact repairs naming another route or encoding: %s=%s Auto=%s\n",
                            measure == Route ? "route" : "rare", encNames[e], encNames[e],
                            qPrintable(percent(told.c[e].worse, told.c[e].n - told.c[e].bad)),
                            qPrintable(percent(told.c[3].worse, told.c[3].n - told.c[3].bad)));
        }
        std::printf("repair -- by source\n");
        for (quint16 g = 0; g < groups.size(); ++g) {
            PerChoice p = sum([&](Measure m, quint16 gg, quint16, bool) { return m == measure && gg == g; });
            if (p.c[0].n || p.c[1].n || p.c[2].n)
                line(measure == Route ? "route source" : "rare source", groups[g], p, false, true);
        }
    }

    // Names of one encoding under another fixed choice.
    {
        bool any = false;
        for (int e = 0; e < 3; ++e)
            for (int c = 0; c < 3; ++c) {
                if (c == e)
                    continue;
                Count x;
                std::map<QByteArray, Count> byRoute;
                for (const auto &[k, cnt] : total.cross) {
                    // The group field of a cross key holds the row's encoding index, so e here
                    // selects names by their own encoding, and c selects the fixed choice they
                    // were tried under.
                    if (int((k >> 32) & 0xffff) != e || int((k >> 1) & 0x7fff) != c)
                        continue;
                    x.n += cnt.n, x.bad += cnt.bad, x.worse += cnt.worse;
                    Count &r = byRoute[variants[quint16(k >> 16)]];
                    r.n += cnt.n, r.bad += cnt.bad;
                }
                if (!x.n)
                    continue;
                if (!any)
                    std::printf("repair == names of one encoding under another fixed choice: made into other wrong "
                                "text, %% (goal <= 1; a UTF-8 route's exact repair is right under any choice)\n");
                any = true;
                // garbage is the share changed into text other than the expected one. unchanged is
                // n - worse, since worse counts any change.
                QString s = QStringLiteral("repair cross %1 under %2: n=%3 garbage=%4 unchanged=%5 | garbage")
                                .arg(QLatin1String(encNames[e]), QLatin1String(encNames[c]))
                                .arg(x.n)
                                .arg(percent(x.bad, x.n), percent(x.n - x.worse, x.n));
                for (const auto &[route, r] : byRoute)
                    s += QStringLiteral(" %1=%2").arg(QString::fromUtf8(route), percent(r.bad, r.n));
                std::printf("%s\n", qPrintable(s));
                crossMax = std::max(crossMax, 100.0 * double(x.bad) / double(x.n));
            }
    }

    // Damaged names.
    if (sum([&](Measure m, quint16, quint16, bool) { return m == Damaged; }).c[0].n
        || sum([&](Measure m, quint16, quint16, bool) { return m == Damaged; }).c[1].n
        || sum([&](Measure m, quint16, quint16, bool) { return m == Damaged; }).c[2].n) {
        std::printf("repair == damaged names changed at all, %% (goal <= 1), and [changed to other text than "
                    "what survived]\n");
        // Each damaged variant name starts with its kind and a colon, for example drop:...; the
        // kind selects the lines.
        for (const char *kind : {"drop", "cut", "nbsp"})
            for (int e = 0; e < 3; ++e) {
                PerChoice p = sum([&](Measure m, quint16 g, quint16 v, bool) {
                    const QByteArray &n = groups[g];
                    const bool enc = e == 2 ? n.startsWith("ja") : e == 1 ? n.startsWith("zh-Hant")
                                                                          : n.startsWith("zh-Hans");
                    return m == Damaged && enc && variants[v].startsWith(QByteArray(kind) + ':');
                });
                for (int c = 0; c < 3; ++c)
                    if (c != e)
                        p.c[c] = {};
                if (!p.c[e].n)
                    continue;
                line("damaged", QByteArray(kind) + ' ' + encNames[e], p, false, false);
                QString w = QStringLiteral("repair damaged %1 wrong text:")
                                .arg(QString::fromLatin1(QByteArray(kind) + ' ' + encNames[e]).leftJustified(22));
                for (int c = 0; c < nChoices; ++c)
                    if (p.c[c].n) {
                        w += QStringLiteral(" %1=%2").arg(QLatin1String(all[c].first), percent(p.c[c].worse, p.c[c].n));
                        // damagedMax takes bad (changed at all), not worse (changed to the wrong
                        // text).
                        damagedMax = std::max(damagedMax, 100.0 * double(p.c[c].bad) / double(p.c[c].n));
                    }
                std::printf("%s\n", qPrintable(w));
            }
        std::printf("repair -- by route\n");
        for (quint16 v = 0; v < variants.size(); ++v) {
            const PerChoice p = sum([&](Measure m, quint16, quint16 vv, bool) { return m == Damaged && vv == v; });
            if (p.c[0].n || p.c[1].n || p.c[2].n)
                line("damaged route", variants[v], p, false, false);
        }
    }

    // Encodings the program does not offer.
    {
        bool any = false;
        for (const char *enc : {"CP949", "CP1251", "CP1253"}) {
            const PerChoice p = sum([&](Measure m, quint16 g, quint16, bool) {
                return m == Other && groups[g].startsWith(QByteArray(enc) + ':');
            });
            // Other rows are tried under every choice, so choice 0 shows whether this encoding
            // appears in the corpus at all.
            if (!p.c[0].n)
                continue;
            if (!any)
                std::printf("repair == names from encodings not offered: unchanged %% under each choice (goal >= 99.9)\n");
            any = true;
            // For Other rows bad means changed, so the exact form prints the share left unchanged
            // under each choice.
            line("other", enc, PerChoice(p), false, true);
            otherMin = std::min(otherMin, 100.0 - worstOf(p, false));
            for (quint16 v = 0; v < variants.size(); ++v) {
                const PerChoice q = sum([&](Measure m, quint16 g, quint16 vv, bool) {
                    return m == Other && vv == v && groups[g].startsWith(QByteArray(enc) + ':');
                });
                if (q.c[0].n)
                    line("other route", QByteArray(enc) + ' ' + variants[v], q, false, true);
            }
        }
    }

    if (!total.examples.empty()) {
        // Only the group orders the examples. std::sort is not stable, so the order within a group
        // can differ from run to run.
        std::sort(total.examples.begin(), total.examples.end(),
                  [](const Example &a, const Example &b) { return a.group < b.group; });
        std::printf("repair == examples (up to %d per list or source)\n", args.examples);
        for (const Example &x : total.examples)
            std::printf("repair example %s [%s] %s -> %s%s\n", groups[x.group].constData(), all[x.choice].first,
                        qPrintable(x.name), qPrintable(x.got),
                        x.expected.isEmpty() ? "" : qPrintable(QStringLiteral(" (want %1)").arg(x.expected)));
    }

    // Turns total time into time per 100,000 calls. For example, 2,000,000 calls taking 4e9 ns
    // gives 4000 ms × 0.05 = 200 ms. max with 1 keeps the divisor non-zero.
    const double per100kCalls = 1e5 / double(std::max(1LL, total.calls));
    // A measure not taken in this run shows "-".
    std::map<Measure, bool> taken;
    for (const auto &[k, c] : total.counts)
        taken[Measure(k >> 48)] = true;
    auto figure = [&](bool measured, double v, int decimals) {
        return measured ? QString::number(v, 'f', decimals) : QStringLiteral("-");
    };
    // The held-out figure is shown only when a stay list was flagged H; otherwise it prints "-".
    const bool heldTaken = std::any_of(stayGroups.begin(), stayGroups.end(), [&](quint16 g) { return groupHeld[g]; });
    std::printf("BENCH name=repair n=%lld ours_ms=%.1f base_ms=%.1f ratio=%.2f decoded=%lld stay_worst_per_100k=%s "
                "held_out_worst_per_100k=%s route_min_exact_pct=%s damaged_max_changed_pct=%s "
                "cross_max_garbage_pct=%s other_min_unchanged_pct=%s\n",
                total.calls, total.oursNs / 1e6 * per100kCalls, total.baseNs / 1e6 * per100kCalls,
                total.baseNs > 0 ? total.oursNs / total.baseNs : 0.0, total.decoded,
                qPrintable(figure(taken[Stay], stayWorst, 2)), qPrintable(figure(heldTaken, heldWorst, 2)),
                qPrintable(figure(taken[Route] || taken[Rare], routeMin, 3)),
                qPrintable(figure(taken[Damaged], damagedMax, 3)), qPrintable(figure(!total.cross.empty(), crossMax, 3)),
                qPrintable(figure(taken[Other], otherMin, 3)));
    // The summary goes through stdio, which may be fully buffered when output is piped; flushing
    // makes the report appear before the bench returns.
    std::fflush(stdout);
}

// Registers runRepair under the bench name repair.
const BenchRegistrar reg("repair", runRepair, true);

} // namespace

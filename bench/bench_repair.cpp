// repair: the garble repair over every word of Debian's European word lists
// (must stay) and of its Chinese and Japanese dictionaries garbled by every
// route (must come back exactly). The names come from
// tests/data/make_repair_sample.py --all; without the packages it reads, the
// line says it was skipped.
#include "bench.h"

#include "core/filenamebytes.h"
#include "core/namerules.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <cstdio>
#include <map>
#include <optional>

namespace {

struct Row {
    bool stay;
    bool heldOut;
    LegacyEncoding encoding;
    QByteArray group;
    QString name;
    QString expected;
};

const char *codec(LegacyEncoding e)
{
    return e == LegacyEncoding::Big5 ? "Big5" : e == LegacyEncoding::ShiftJIS ? "Shift_JIS" : "GB18030";
}

void runRepair()
{
    const QStringList needed = {QStringLiteral("/usr/share/opencc/STPhrases.ocd2"),
                                QStringLiteral("/usr/share/mecab/dic/ipadic/Noun.csv"),
                                QStringLiteral("/usr/share/dict/ngerman"), QStringLiteral("/usr/bin/opencc_dict")};
    for (const QString &path : needed) {
        if (!QFileInfo::exists(path)) {
            std::printf("BENCH name=repair skipped: %s is not installed (libopencc-data opencc mecab-ipadic "
                        "and the w* word lists)\n", qPrintable(path));
            return;
        }
    }
    const QString out = benchTempDir("repair") + QStringLiteral("/names.tsv");
    QProcess gen;
    gen.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(NAMESMITH_SOURCE_DIR "/tests/data/make_repair_sample.py"), QStringLiteral("--all"), out});
    if (!gen.waitForFinished(-1) || gen.exitCode() != 0) {
        std::printf("BENCH name=repair skipped: the name generator failed: %s\n", gen.readAllStandardError().constData());
        return;
    }
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // In batches: the whole run is tens of millions of names.
    std::vector<Row> rows;
    const LegacyEncoding all[] = {LegacyEncoding::GB18030, LegacyEncoding::Big5, LegacyEncoding::ShiftJIS};
    struct Tally {
        long long cases = 0, good = 0, heldCases = 0, heldGood = 0;
    };
    std::map<QByteArray, Tally> tally;
    Tally stays, garbled;
    double oursMs = 0, baseMs = 0;
    QStringList falseRepairs;
    long long total = 0, decoded = 0;
    auto runBatch = [&] {
        QElapsedTimer t;
        t.start();
        std::vector<std::optional<QString>> got;
        got.reserve(rows.size());
        for (const Row &r : rows)
            got.push_back(repairName(r.name, r.encoding));
        oursMs += double(t.nsecsElapsed()) / 1e6;
        // Baseline: the plainest repair, a strict decode of every name's
        // bytes in its legacy encoding.
        t.restart();
        for (const Row &r : rows) {
            QStringDecoder d(codec(r.encoding), QStringDecoder::Flag::Stateless);
            const QString s = d.decode(encodeFileName(r.name));
            decoded += !d.hasError() && !s.isEmpty();
        }
        baseMs += double(t.nsecsElapsed()) / 1e6;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row &r = rows[i];
            const bool good = r.stay ? !got[i].has_value() : got[i] == r.expected;
            if (!good && r.stay && falseRepairs.size() < 30)
                falseRepairs << QStringLiteral("%1 (%2) -> %3").arg(r.name, QLatin1String(codec(r.encoding)), *got[i]);
            for (Tally *x : {&tally[r.group], r.stay ? &stays : &garbled}) {
                ++x->cases;
                x->good += good;
                x->heldCases += r.heldOut;
                x->heldGood += r.heldOut && good;
            }
        }
        total += qsizetype(rows.size());
        rows.clear();
    };
    while (!f.atEnd()) {
        const QList<QByteArray> cols = f.readLine().chopped(1).split('\t');
        if (cols.size() != 6)
            continue;
        const QString name = decodeFileName(QByteArray::fromHex(cols[4]));
        const bool held = cols[3] == "h";
        if (cols[0] == "stay") {
            for (LegacyEncoding e : all)
                rows.push_back({true, held, e, QByteArray("stay ") + codec(e), name, {}});
        } else {
            const LegacyEncoding e = cols[1] == "Big5"       ? LegacyEncoding::Big5
                                     : cols[1] == "ShiftJIS" ? LegacyEncoding::ShiftJIS
                                                             : LegacyEncoding::GB18030;
            rows.push_back({false, held, e, cols[1] + ' ' + cols[2], name, QString::fromUtf8(cols[5])});
        }
        if (rows.size() >= 100000)
            runBatch();
    }
    runBatch();
    f.remove();
    for (const auto &[group, x] : tally)
        std::printf("repair %-22s n=%lld %s=%.4f%% held_out_n=%lld held_out=%.4f%%\n", group.constData(), x.cases,
                    group.startsWith("stay") ? "false_repairs" : "exact",
                    group.startsWith("stay") ? 100.0 * (x.cases - x.good) / std::max(1LL, x.cases)
                                             : 100.0 * x.good / std::max(1LL, x.cases),
                    x.heldCases,
                    group.startsWith("stay") ? 100.0 * (x.heldCases - x.heldGood) / std::max(1LL, x.heldCases)
                                             : 100.0 * x.heldGood / std::max(1LL, x.heldCases));
    for (const QString &line : falseRepairs)
        std::printf("repair false: %s\n", qPrintable(line));
    const double per100k = 1e5 / double(std::max(1LL, total));
    std::printf("BENCH name=repair n=%lld stays=%lld false_per_100k=%.2f garbled=%lld exact_pct=%.3f "
                "exact_held_out_pct=%.3f ours_ms=%.1f base_ms=%.1f ratio=%.2f decoded=%lld\n",
                total, stays.cases, 1e5 * double(stays.cases - stays.good) / std::max(1LL, stays.cases),
                garbled.cases, 100.0 * garbled.good / std::max(1LL, garbled.cases),
                100.0 * garbled.heldGood / std::max(1LL, garbled.heldCases), oursMs * per100k, baseMs * per100k,
                baseMs > 0 ? oursMs / baseMs : 0.0, decoded);
    std::fflush(stdout);
}

const BenchRegistrar reg("repair", runRepair, true);

} // namespace

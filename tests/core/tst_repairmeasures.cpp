// A fixed sample of every measure the repair bench takes over whole
// dictionaries (tests/data/repair_measures.tsv, written by
// scripts/make_repair_corpus.py --sample from Debian's word lists, hunspell
// dictionaries and Chinese and Japanese dictionaries, garbled by Python's
// codecs), held to the same bars: correct names, damaged names and names of
// encodings not offered stay; garbled names come back exactly.
#include "core/filenamebytes.h"
#include "core/namerules.h"

#include <QFile>
#include <QtTest>
#include <map>

namespace {

struct Row {
    QByteArray measure, group, variant, encoding;
    QString name, expected;
};

const std::vector<Row> &sample()
{
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        QFile f(QStringLiteral(TEST_DATA_DIR "/repair_measures.tsv"));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        while (!f.atEnd()) {
            const QList<QByteArray> c = f.readLine().chopped(1).split('\t');
            if (c.size() == 7)
                out.push_back({c[0], c[1], c[2], c[4],
                               c[5].startsWith('\'') ? QString::fromUtf8(c[5].mid(1))
                                                      : decodeFileName(QByteArray::fromHex(c[5])),
                               QString::fromUtf8(QByteArray::fromHex(c[6]))});
        }
        return out;
    }();
    return rows;
}

const std::pair<QByteArray, LegacyEncoding> kChoices[] = {{"GB18030", LegacyEncoding::GB18030},
                                                          {"Big5", LegacyEncoding::Big5},
                                                          {"ShiftJIS", LegacyEncoding::ShiftJIS},
                                                          {"Auto", LegacyEncoding::Auto}};

struct Cell {
    int n = 0;
    int bad = 0;
    QStringList examples;
};

// What survived of a damaged name in a repair: unreadable bytes and
// replacement marks are no characters.
QString survivors(const QString &s)
{
    QString out;
    for (QChar c : s)
        if (!(c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) && c != QChar(0xFFFD))
            out += c;
    return out;
}

} // namespace

class TestRepairMeasures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void measure_data();
    void measure();
};

void TestRepairMeasures::initTestCase()
{
    std::map<QByteArray, int> kinds;
    for (const Row &r : sample())
        ++kinds[r.measure];
    // Every measure is in the sample, each with enough names to mean something.
    for (const char *m : {"stay", "route", "rare", "damaged", "other"})
        QVERIFY2(kinds[m] >= 1000, m);
}

void TestRepairMeasures::measure_data()
{
    QTest::addColumn<QByteArray>("measure");
    QTest::addColumn<double>("worstRate");  // the most a cell may get wrong, as a fraction
    QTest::addColumn<QString>("what");
    // Names that are right stay under every choice: 1 in 100,000 allowed.
    QTest::newRow("correct names stay") << QByteArray("stay") << 1e-5 << QStringLiteral("changed");
    QTest::newRow("garbled names come back") << QByteArray("route") << 0.01 << QStringLiteral("not exact");
    QTest::newRow("rare name characters") << QByteArray("rare") << 0.01 << QStringLiteral("not exact");
    QTest::newRow("damaged names stay") << QByteArray("damaged") << 0.01 << QStringLiteral("changed");
    QTest::newRow("another fixed encoding stays") << QByteArray("cross") << 0.01 << QStringLiteral("made garbage");
    QTest::newRow("encodings not offered stay") << QByteArray("other") << 0.001 << QStringLiteral("changed");
}

// Cells: per list (stay), per route and encoding (route, rare), per kind of
// damage and encoding, per encoding pair (cross), per encoding (other); each
// under its choices.
void TestRepairMeasures::measure()
{
    QFETCH(QByteArray, measure);
    QFETCH(double, worstRate);
    QFETCH(QString, what);
    std::map<QByteArray, Cell> cells;
    QStringList wrongText;
    const bool cross = measure == "cross";
    for (const Row &r : sample()) {
        if (r.measure != (cross ? QByteArray("route") : measure))
            continue;
        for (const auto &[choiceName, choice] : kChoices) {
            const bool own = r.encoding == choiceName || choice == LegacyEncoding::Auto;
            const bool fixedOther = !own && (r.measure == "route" || r.measure == "rare" || r.measure == "damaged");
            if (cross != fixedOther || (r.measure == "damaged" && !own))
                continue;
            const std::optional<QString> got = repairName(r.name, choice);
            const bool changed = got && *got != r.name;
            bool bad = changed;
            if (measure == "route" || measure == "rare")
                bad = got != r.expected;
            // A UTF-8 route takes no legacy encoding: its repair is right
            // under any choice.
            if (cross)
                bad = changed && *got != r.expected;
            if (measure == "damaged" && changed && survivors(*got) != r.expected)
                wrongText << QStringLiteral("%1 -> %2 (%3)").arg(r.name, *got, r.expected);
            const QByteArray cell = measure == "stay"    ? r.group + ' ' + choiceName
                                    : measure == "other" ? r.encoding + ' ' + choiceName
                                    : cross              ? r.encoding + " under " + choiceName
                                    : measure == "damaged"
                                        ? r.variant.left(r.variant.indexOf(':')) + ' ' + r.encoding + ' ' + choiceName
                                        : r.variant + ' ' + r.encoding + ' ' + choiceName;
            Cell &c = cells[cell];
            ++c.n;
            c.bad += bad;
            if (bad && c.examples.size() < 3)
                c.examples << QStringLiteral("%1 -> %2%3")
                                  .arg(r.name, got.value_or(QStringLiteral("<left alone>")),
                                       r.expected.isEmpty() ? QString() : QStringLiteral(" (want %1)").arg(r.expected));
        }
    }
    QVERIFY(!cells.empty());
    QStringList failing;
    for (const auto &[name, c] : cells)
        if (c.bad > worstRate * c.n)
            failing << QStringLiteral("%1: %2 of %3 %4: %5")
                           .arg(QString::fromUtf8(name))
                           .arg(c.bad)
                           .arg(c.n)
                           .arg(what, c.examples.join(QStringLiteral("; ")));
    // Known fault: the repair does not reach these bars yet (every measure
    // has cells above them); an unexpected pass fails and asks for removal.
    QEXPECT_FAIL("", "the repair does not reach the bars yet", Continue);
    QVERIFY2(failing.isEmpty(), qPrintable(failing.join(QLatin1Char('\n'))));
    // A damaged name that is changed must keep every character that survived.
    QEXPECT_FAIL("damaged names stay", "the repair still turns damaged names into other text", Continue);
    QVERIFY2(wrongText.isEmpty(), qPrintable(wrongText.mid(0, 10).join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestRepairMeasures)
#include "tst_repairmeasures.moc"

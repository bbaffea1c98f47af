// What a run's journal holds, read back: whole, cut anywhere, or with any byte
// changed; and which runs the store keeps.
#include <QtTest>

#include "core/runjournal.h"

#include <map>

namespace {

// Files in memory; a run's file is a byte array that only grows.
class MemoryStore : public JournalStore
{
public:
    std::map<quint64, QByteArray> files;
    std::map<quint64, qint64> claimedSize;  // sizes list() gives instead of the real ones
    int syncs = 0;

    class File : public JournalFile
    {
    public:
        File(MemoryStore &s, quint64 n) : m_s(s), m_n(n) {}
        bool append(const QByteArray &b, QString *) override
        {
            m_s.files[m_n] += b;
            return true;
        }
        bool sync(QString *) override
        {
            ++m_s.syncs;
            return true;
        }
        bool readAll(QByteArray *b, QString *) override
        {
            *b = m_s.files[m_n];
            return true;
        }
        void discard() override { m_s.files.erase(m_n); }

    private:
        MemoryStore &m_s;
        quint64 m_n;
    };

    std::unique_ptr<JournalFile> create(quint64 *number, QString *) override
    {
        *number = files.empty() ? 1 : files.rbegin()->first + 1;
        files[*number];
        return std::make_unique<File>(*this, *number);
    }
    std::vector<Entry> list(QString *) override
    {
        std::vector<Entry> out;
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            const auto c = claimedSize.find(it->first);
            out.push_back({it->first, c != claimedSize.end() ? c->second : it->second.size()});
        }
        return out;
    }
    bool read(quint64 n, QByteArray *b, bool *busy, QString *) override
    {
        *busy = false;
        *b = files[n];
        return true;
    }
    std::unique_ptr<JournalFile> reopen(quint64 n, bool *busy, QString *) override
    {
        *busy = false;
        return std::make_unique<File>(*this, n);
    }
    void remove(quint64 n) override { files.erase(n); }
};

FileId identity(quint64 ino, qint64 birth)
{
    FileId id;
    id.dev = 42;
    id.ino = ino;
    id.full = true;
    id.birthNs = birth;
    id.size = 1000 + qint64(ino);
    id.mtimeNs = -5;  // before 1970: kept
    id.ctimeNs = -1;
    return id;
}

// A run of three moves over two folders, one with a name that is not UTF-8 and
// one that made folders; the second move failed. Flushed after each intent
// and outcome, so every cut point between blocks is met.
QByteArray threeMoves(MemoryStore &store)
{
    RunRecorder rec(store, "cli");
    const QString odd = QString::fromUtf8("\xe7\x85\xa7") + QChar(0xDC00 + 0xFF);  // 照 and a lone byte
    const quint32 a = rec.intend("/p/", "a", odd, ".jpg", 7);
    rec.flush();
    rec.moved(a, identity(7, 111), true, {});
    const quint32 b = rec.intend("/q/", "b", "c", ".txt", 8);
    rec.flush();
    rec.notMoved(b);
    const quint32 c = rec.intend("/p/", "e", "2024/06/e", "", 0);
    rec.flush();
    FileId unknown;
    rec.moved(c, unknown, false, {"/p/2024", "/p/2024/06"});
    rec.finish();
    return store.files.begin()->second;
}

} // namespace

class TestJournalFormat : public QObject
{
    Q_OBJECT
private slots:
    void readBackWhole();
    void cutAnywhereGivesWhatWasWrittenBefore();
    void anyChangedByteIsRefused();
    void runThatMovedNothingLeavesNoFile();
    void undoMarks();
    void keptRuns_data();
    void keptRuns();
};

void TestJournalFormat::readBackWhole()
{
    MemoryStore store;
    const QByteArray bytes = threeMoves(store);
    JournalRun run;
    QString why;
    QVERIFY2(parseJournal(bytes, &run, &why), qPrintable(why));
    QVERIFY(run.finished);
    QVERIFY(!run.undone && !run.undoBegun);
    QCOMPARE(run.origin, QString("cli"));
    QVERIFY(qAbs(run.startedMs - QDateTime::currentMSecsSinceEpoch()) < 60000);
    QCOMPARE(run.moves.size(), size_t(3));
    const JournalMove &a = run.moves[0];
    QCOMPARE(a.dir, QString("/p/"));
    QCOMPARE(a.oldName, QString("a"));
    QCOMPARE(a.newName, QString::fromUtf8("\xe7\x85\xa7") + QChar(0xDC00 + 0xFF));
    QCOMPARE(a.ext, QString(".jpg"));
    QCOMPARE(a.listedIno, quint64(7));
    QCOMPARE(a.state, JournalMove::Moved);
    QVERIFY(a.known);
    QVERIFY(a.id.sameFile(identity(7, 111)));
    QVERIFY(!a.id.sameFile(identity(7, 112)));
    QCOMPARE(a.id.mtimeNs, qint64(-5));
    QCOMPARE(a.id.ctimeNs, qint64(-1));
    QCOMPARE(run.moves[1].dir, QString("/q/"));
    QCOMPARE(run.moves[1].state, JournalMove::NotMoved);
    const JournalMove &e = run.moves[2];
    QCOMPARE(e.dir, QString("/p/"));
    QCOMPARE(e.newName, QString("2024/06/e"));
    QCOMPARE(e.listedIno, quint64(0));
    QCOMPARE(e.state, JournalMove::Moved);
    QVERIFY(!e.known);
    QCOMPARE(e.madeDirs, (QStringList{"/p/2024", "/p/2024/06"}));
    QCOMPARE(run.movedCount(), 2);
    // Each intent was made durable before its outcome was told.
    QVERIFY(store.syncs >= 4);
}

// A crash tears at most the last write: whatever is read is what the run had
// written up to there, never anything else; a cut inside a frame that
// announced moves loses those moves, which never took place.
void TestJournalFormat::cutAnywhereGivesWhatWasWrittenBefore()
{
    MemoryStore store;
    const QByteArray bytes = threeMoves(store);
    JournalRun whole;
    QVERIFY(parseJournal(bytes, &whole, nullptr));
    int previous = 0;
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        JournalRun run;
        QString why;
        QVERIFY2(parseJournal(bytes.left(cut), &run, &why), qPrintable(QString::number(cut) + why));
        QVERIFY(!run.finished);
        QVERIFY(run.moves.size() <= whole.moves.size());
        QVERIFY(int(run.moves.size()) >= previous);  // never fewer for more bytes
        previous = int(run.moves.size());
        for (size_t i = 0; i < run.moves.size(); ++i) {
            const JournalMove &m = run.moves[i];
            const JournalMove &w = whole.moves[i];
            QCOMPARE(m.oldName, w.oldName);
            QCOMPARE(m.newName, w.newName);
            QCOMPARE(m.dir, w.dir);
            // An outcome not read yet leaves the move as intended.
            QVERIFY(m.state == w.state || m.state == JournalMove::Intended);
        }
    }
    // Zeros after the end, as a file system leaves a torn write.
    JournalRun run;
    QVERIFY(parseJournal(bytes + QByteArray(4096, '\0'), &run, nullptr));
    QVERIFY(run.finished);
}

void TestJournalFormat::anyChangedByteIsRefused()
{
    MemoryStore store;
    const QByteArray bytes = threeMoves(store);
    JournalRun whole;
    QVERIFY(parseJournal(bytes, &whole, nullptr));
    int refused = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        for (const quint8 flip : {quint8(0x01), quint8(0x80), quint8(0xFF)}) {
            QByteArray b = bytes;
            b[at] = char(quint8(b[at]) ^ flip);
            JournalRun run;
            QString why;
            if (!parseJournal(b, &run, &why)) {
                ++refused;
                QVERIFY2(why.startsWith(QString::fromUtf8("换名记录已损坏（")), qPrintable(why));
                continue;
            }
            // A changed length can make a frame look torn at the end; then
            // what comes before it is read, unchanged.
            QVERIFY(!run.finished);
            QVERIFY(run.moves.size() <= whole.moves.size());
            for (size_t i = 0; i < run.moves.size(); ++i)
                QCOMPARE(run.moves[i].newName, whole.moves[i].newName);
        }
    }
    QVERIFY(refused > bytes.size() * 2);  // the checksums catch nearly everything
}

void TestJournalFormat::runThatMovedNothingLeavesNoFile()
{
    MemoryStore store;
    {
        RunRecorder rec(store, "window");
        rec.finish();  // nothing intended
    }
    QVERIFY(store.files.empty());
    {
        RunRecorder rec(store, "window");
        rec.notMoved(rec.intend("/p/", "a", "b", ".jpg", 1));
        QVERIFY(rec.flush());
        QCOMPARE(store.files.size(), size_t(1));  // written before the move was tried
        rec.finish();
    }
    QVERIFY(store.files.empty());
}

void TestJournalFormat::undoMarks()
{
    MemoryStore store;
    QByteArray bytes = threeMoves(store);
    JournalRun run;
    QVERIFY(parseJournal(bytes + undoBegunRecord(), &run, nullptr));
    QVERIFY(run.undoBegun && !run.undone);
    QVERIFY(parseJournal(bytes + undoBegunRecord() + undoDoneRecord(2, 0), &run, nullptr));
    QVERIFY(run.undone);
    QString why;
    // Out of order, or twice: refused.
    QVERIFY(!parseJournal(bytes + undoDoneRecord(2, 0), &run, &why));
    QVERIFY(!parseJournal(bytes + undoBegunRecord() + undoBegunRecord(), &run, &why));
    QVERIFY(!parseJournal(bytes + undoBegunRecord() + undoDoneRecord(2, 0) + undoDoneRecord(2, 0), &run, &why));
}

void TestJournalFormat::keptRuns_data()
{
    QTest::addColumn<QList<qint64>>("sizes");  // oldest first
    QTest::addColumn<int>("kept");             // the newest ones
    QTest::newRow("a few") << QList<qint64>(5, 100) << 5;
    QTest::newRow("twenty-five small") << QList<qint64>(25, 100) << kJournalRunsKept;
    QTest::newRow("large ones crowd out the oldest")
        << QList<qint64>{100, 100, kJournalBytesKept / 2, kJournalBytesKept / 2} << 2;
    QTest::newRow("the newest alone too large") << QList<qint64>{100, kJournalBytesKept * 2} << 1;
}

void TestJournalFormat::keptRuns()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, kept);
    MemoryStore store;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        store.files[quint64(i + 1)] = "x";
        store.claimedSize[quint64(i + 1)] = sizes[i];
    }
    pruneJournals(store);
    QCOMPARE(int(store.files.size()), kept);
    QCOMPARE(store.files.rbegin()->first, quint64(sizes.size()));  // the newest stays
    QCOMPARE(store.files.begin()->first, quint64(sizes.size() - kept + 1));
}

QTEST_GUILESS_MAIN(TestJournalFormat)
#include "tst_journalformat.moc"

// The batch run's bookkeeping over a FileOps fake: outcome texts, failure
// lines, summary, the columns it writes, and what never reaches the files.
#include <QtTest>

#include "core/batchrun.h"
#include "core/fileops.h"
#include "core/renamelist.h"

#include <set>

namespace {

// Files as a set of paths. Calls are numbered from 1; the chosen ones fail.
class FakeOps : public FileOps
{
public:
    // Existing files as paths: rename moves one and copy adds one. Lookups use the exact string,
    // so paths that differ only in letter case are distinct.
    std::set<QString> files;
    // Call numbers that fail on purpose; mkdir calls are logged too, so they use up numbers just
    // as rename and copy do.
    std::set<int> failOn;
    QString reason = QStringLiteral("目标已存在");  // of a failure by failOn
    // Every rename, copy and mkdir in order; tests compare this list to prove which calls reached
    // the files.
    QStringList calls;

    // A chosen call fails before the files are looked at, so it fails even where it would have
    // succeeded.
    bool rename(const QString &from, const QString &to, QString *why) override
    {
        calls << "rename " + from + " " + to;
        // The call has just been appended, so the list's size is this call's number counted from
        // 1.
        if (failOn.count(int(calls.size()))) {
            *why = reason;
            return false;
        }
        // A missing source and an occupied target give the same reason, so the "gone" row in
        // renameBookkeeping shows the duplicate outcome; "/d/g.jpg" to "/d/G.jpg" passes because
        // the strings differ.
        if (!files.count(from) || files.count(to)) {
            *why = QStringLiteral("目标已存在");
            return false;
        }
        files.erase(from);
        files.insert(to);
        return true;
    }
    // The target is never checked: copying onto a path already in files succeeds and leaves the
    // set as it was. Every failure, chosen or from a missing source, reports 磁盘空间不足.
    bool copy(const QString &from, const QString &to, QString *why) override
    {
        calls << "copy " + from + " " + to;
        if (failOn.count(int(calls.size())) || !files.count(from)) {
            *why = QStringLiteral("磁盘空间不足");
            return false;
        }
        files.insert(to);
        return true;
    }
    // Directories are checked before files and get only isDir; a file gets an inode hashed from
    // its path; a path in neither set is absent.
    bool probe(const QString &path, FileId *id) override
    {
        if (dirs.count(path)) {
            id->isDir = true;
            return true;
        }
        if (!files.count(path))
            return false;
        id->ino = qHash(path);
        return true;
    }
    std::set<QString> dirs;
    // Logs the call, then succeeds only when the path is new, so a second makeDir of the same
    // directory fails; the reason pointer is left unset.
    bool makeDir(const QString &path, QString *) override
    {
        calls << "mkdir " + path;
        return dirs.insert(path).second;
    }
};

// One row per "dir/name.ext|new name".
void fill(RenameList &list, const QStringList &rows)
{
    // Each row splits at its first '|': the part before is the source path, and everything after
    // it is the new name, which may be empty.
    QStringList paths;
    for (const QString &r : rows)
        paths << r.section('|', 0, 0);
    list.fillGrid(paths);
    // File rows start at grid row 1, so path i goes to row i+1.
    for (int i = 0; i < rows.size(); ++i)
        list.setCell(ColNewName, i + 1, rows.at(i).section('|', 1));
}

// One column's cells for each file row, in order, starting at grid row 1 as fill() does; model row
// 0 is that same first file.
QStringList column(const RenameList &list, int col)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.Cells(col, r);
    return out;
}

} // namespace

class TestBatchRun : public QObject
{
    Q_OBJECT
private slots:
    void failureOutcomes_data();
    void failureOutcomes();
    void texts();
    void unsafeNames_data();
    void unsafeNames();
    void renameBookkeeping();
    void copyFailuresOnChosenCalls();
    void emptyList();
    void ticksAnnounceRows();
    void offThreadSameAsInline();
};

// The two-path failureLine joins the old and new paths with "-->" and uses the duplicate text as
// its reason; copyFailuresOnChosenCalls passes a third argument to give another reason. The
// summary keeps its number even at zero.
void TestBatchRun::texts()
{
    QCOMPARE(outcomeUnchanged(), QString::fromUtf8("保持不变"));
    QCOMPARE(outcomeSuccess(), QString::fromUtf8("成功"));
    QCOMPARE(outcomeFailure(), QString::fromUtf8("失败,文件重复"));
    QCOMPARE(failureLine("D:\\pics\\a.jpg", "D:\\pics\\b.jpg"),
             QString::fromUtf8("D:\\pics\\a.jpg-->D:\\pics\\b.jpg 原因:失败,文件重复"));
    QCOMPARE(summaryText(12), QString::fromUtf8("成功替换 12 个文件"));
    QCOMPARE(summaryText(0), QString::fromUtf8("成功替换 0 个文件"));
}

void TestBatchRun::unsafeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("unsafe");
    // A name may hold folders below the file's own folder, never leave it.
    QTest::newRow("folders") << "sub/x" << ".jpg" << false;
    QTest::newRow("folder dotdot") << "sub/../../x" << ".jpg" << true;
    QTest::newRow("empty folder") << "sub//x" << ".jpg" << true;
    QTest::newRow("ends in slash") << "sub/" << ".jpg" << true;
    QTest::newRow("tab") << "a\tb" << ".jpg" << true;
    QTest::newRow("newline") << "a\nb" << "" << true;
    QTest::newRow("escape") << QString("a") + QChar(0x1B) << ".jpg" << true;
    QTest::newRow("delete") << QString("a") + QChar(0x7F) << ".jpg" << true;
    QTest::newRow("C1 and no-break space") << QString("a") + QChar(0x85) + QChar(0xA0) << ".jpg" << false;
    QTest::newRow("leading slash") << "/etc/x" << "" << true;
    QTest::newRow("dot, no extension") << "." << "" << true;
    QTest::newRow("dotdot, no extension") << ".." << "" << true;
    QTest::newRow("empty name, extension .") << "" << "." << true;
    QTest::newRow("nul") << QString("a") + QChar(0) + "b" << ".jpg" << true;
    // The file name is name + extension: "." for a .jpg file is "..jpg".
    QTest::newRow("dot with extension") << "." << ".jpg" << false;
    QTest::newRow("dotdot with extension") << ".." << ".jpg" << false;
    QTest::newRow("dot, extension .") << "." << "." << true;  // ".."
    // ".." plus "." is "...", an ordinary name.
    QTest::newRow("dotdot, extension .") << ".." << "." << false;
    QTest::newRow("dots inside") << "a..b" << "" << false;
    QTest::newRow("three dots") << "..." << "" << false;
    QTest::newRow("backslash") << "a\\b" << ".jpg" << false;
    QTest::newRow("spaces") << "  " << "" << false;
}

void TestBatchRun::unsafeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(bool, unsafe);
    QCOMPARE(isUnsafeNewName(name, ext), unsafe);
    if (name.isEmpty())
        return;  // an empty new name is never tried

    // Unsafe names fail their row without reaching the files, in both commands.
    for (BatchKind kind : {BatchKind::Rename, BatchKind::CopyAs}) {
        RenameList list;
        fill(list, {"/d/a" + ext + "|" + name});
        FakeOps ops;
        ops.files = {"/d/a" + ext};
        const BatchOutcome out = runBatch(list, kind, "/t/", ops);
        // Exactly the unsafe rows make no call; a safe name reaches the files because the source
        // exists.
        QCOMPARE(ops.calls.isEmpty(), unsafe);
        // The cell gets the outcome text, while the tooltip keeps the bare reason.
        QCOMPARE(list.Cells(ColResult, 1), unsafe ? QString::fromUtf8("失败,名称无效") : outcomeSuccess());
        if (unsafe) {
            QCOMPARE(list.data(list.index(0, ColResult), Qt::ToolTipRole).toString(),
                     QString::fromUtf8("名称无效"));
            QCOMPARE(out.failureCount, 1);
        }
    }
}

void TestBatchRun::failureOutcomes_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("target exists") << QString::fromUtf8("目标已存在") << QString::fromUtf8("失败,文件重复");
    // An empty reason gives the duplicate text, as 目标已存在 does; any other reason follows "失败,".
    QTest::newRow("nothing known") << QString() << QString::fromUtf8("失败,文件重复");
    QTest::newRow("disk full") << QString::fromUtf8("磁盘空间不足") << QString::fromUtf8("失败,磁盘空间不足");
    QTest::newRow("source gone") << QString::fromUtf8("源文件不存在") << QString::fromUtf8("失败,源文件不存在");
}

// Only an existing target is a duplicate; any other failure says its reason,
// in the cell and in the failure line, and counts as before.
void TestBatchRun::failureOutcomes()
{
    QFETCH(QString, reason);
    QFETCH(QString, outcome);
    QCOMPARE(failureOutcome(reason), outcome);
    RenameList list;
    fill(list, {"/d/a.jpg|b", "/d/c.jpg|e"});
    FakeOps ops;
    ops.files = {"/d/a.jpg", "/d/c.jpg"};
    // Call 1 is the first row's rename, so that row fails with the chosen reason while the second
    // row still runs.
    ops.failOn = {1};
    ops.reason = reason;
    const BatchOutcome out = runBatch(list, BatchKind::Rename, QString(), ops);
    QCOMPARE(column(list, ColResult), (QStringList{outcome, outcomeSuccess()}));
    // Only the failed row gets a line, ending in a newline; its target is /d/b.jpg because the
    // source's extension is added to the new name.
    QCOMPARE(out.failureText, QString::fromUtf8("/d/a.jpg-->/d/b.jpg 原因:") + outcome + "\n");
    QCOMPARE(out.successCount, 1);
    QCOMPARE(out.failureCount, 1);
}

void TestBatchRun::renameBookkeeping()
{
    RenameList list;
    fill(list, {"/d/a.jpg|b",         // target exists: fails
                "/d/b.jpg|c",         // succeeds
                "/d/e.jpg|",          // no new name
                "/d/f.jpg|f",         // unchanged
                "/d/g.jpg|G",         // letter case only: attempted
                "/d/h.jpg|x.jpg",     // extension doubled
                "/d/gone.jpg|y"});    // source missing
    FakeOps ops;
    ops.files = {"/d/a.jpg", "/d/b.jpg", "/d/e.jpg", "/d/f.jpg", "/d/g.jpg", "/d/h.jpg"};
    // Row by row: a fails because b exists; b then moves to c; the empty and unchanged names make
    // no call; g to G is tried and accepted; h goes to x.jpg.jpg; gone fails. That gives 3
    // successes and 2 failures, and unchanged rows count as neither.
    const BatchOutcome out = runBatch(list, BatchKind::Rename, QString(), ops);

    const QString ok = outcomeSuccess(), same = outcomeUnchanged(), bad = outcomeFailure();
    QCOMPARE(column(list, ColResult), (QStringList{bad, ok, same, same, ok, ok, bad}));
    QCOMPARE(ops.calls, (QStringList{"rename /d/a.jpg /d/b.jpg", "rename /d/b.jpg /d/c.jpg",
                                     "rename /d/g.jpg /d/G.jpg", "rename /d/h.jpg /d/x.jpg.jpg",
                                     "rename /d/gone.jpg /d/y.jpg"}));
    // A successful rename carries the new name into the old-name column.
    QCOMPARE(column(list, ColOldName), (QStringList{"a", "c", "e", "f", "G", "x.jpg", "gone"}));
    // New names stay as typed; only the old-name column follows a rename.
    QCOMPARE(column(list, ColNewName), (QStringList{"b", "c", "", "f", "G", "x.jpg", "y"}));
    QCOMPARE(out.successCount, 3);
    QCOMPARE(out.failureCount, 2);
    QCOMPARE(out.failureText, failureLine("/d/a.jpg", "/d/b.jpg") + "\n"
                                  + failureLine("/d/gone.jpg", "/d/y.jpg") + "\n");
    // A failed row's tooltip holds the fake's raw reason; a successful row has no tooltip.
    QCOMPARE(list.data(list.index(0, ColResult), Qt::ToolTipRole).toString(),
             QString::fromUtf8("目标已存在"));
    QVERIFY(list.data(list.index(1, ColResult), Qt::ToolTipRole).isNull());

    // The second run finds nothing left to do for the renamed rows, and the
    // first row now succeeds, since b moved away.
    const BatchOutcome again = runBatch(list, BatchKind::Rename, QString(), ops);
    // Row 1's old name is now c, equal to its new name, so it is left unchanged; gone still fails.
    QCOMPARE(column(list, ColResult), (QStringList{ok, same, same, same, same, same, bad}));
    QCOMPARE(again.successCount, 1);
    // Success clears the tooltip left by the first run's failure.
    QVERIFY(list.data(list.index(0, ColResult), Qt::ToolTipRole).isNull());
}

void TestBatchRun::copyFailuresOnChosenCalls()
{
    RenameList list;
    fill(list, {"/d/a.jpg|x", "/d/b.jpg|y", "/e/c.jpg|x", "/t/z.jpg|z"});
    FakeOps ops;
    ops.files = {"/d/a.jpg", "/d/b.jpg", "/e/c.jpg", "/t/z.jpg"};
    // Call 2 is the copy of b, so only that row fails, with the copy's 磁盘空间不足.
    ops.failOn = {2};
    const BatchOutcome out = runBatch(list, BatchKind::CopyAs, "/t/", ops);
    const QString ok = outcomeSuccess();
    const QString full = QString::fromUtf8("失败,磁盘空间不足");
    // The last row's target /t/z.jpg is its own source, so it is unchanged and makes no call; c
    // may copy onto x.jpg because the fake never refuses an existing target.
    QCOMPARE(column(list, ColResult), (QStringList{ok, full, ok, outcomeUnchanged()}));
    QCOMPARE(ops.calls, (QStringList{"copy /d/a.jpg /t/x.jpg", "copy /d/b.jpg /t/y.jpg",
                                     "copy /e/c.jpg /t/x.jpg"}));
    // Copy-as leaves the old names alone.
    QCOMPARE(column(list, ColOldName), (QStringList{"a", "b", "c", "z"}));
    QCOMPARE(out.successCount, 2);
    QCOMPARE(out.failureText, failureLine("/d/b.jpg", "/t/y.jpg", full) + "\n");
    QCOMPARE(list.data(list.index(1, ColResult), Qt::ToolTipRole).toString(),
             QString::fromUtf8("磁盘空间不足"));
}

void TestBatchRun::emptyList()
{
    RenameList list;
    list.fillGrid({});
    FakeOps ops;
    int ticks = 0;
    const BatchOutcome out = runBatch(list, BatchKind::Rename, QString(), ops,
                                      [&](const BatchProgress &p) {
                                          // With no rows, the callback still runs once and reports
                                          // zero rows visited.
                                          QCOMPARE(p.visited, 0);
                                          ++ticks;
                                      });
    QCOMPARE(out.successCount, 0);
    QVERIFY(out.failureText.isEmpty());
    QVERIFY(ops.calls.isEmpty());
    QCOMPARE(ticks, 1);
}

void TestBatchRun::ticksAnnounceRows()
{
    RenameList list;
    QStringList rows;
    for (int i = 0; i < 5; ++i)
        rows << QString("/d/%1.jpg|n%1").arg(i);
    fill(list, rows);
    FakeOps ops;
    for (int i = 0; i < 5; ++i)
        ops.files.insert(QString("/d/%1.jpg").arg(i));
    // Call 3 is row 2's rename to n2, and it fails.
    ops.failOn = {3};
    QSignalSpy changed(&list, &RenameList::dataChanged);
    QList<int> visited;
    QStringList texts;
    // tickMs 0: a tick after every row.
    runBatch(list, BatchKind::Rename, QString(), ops,
             [&](const BatchProgress &p) {
                 visited << p.visited;
                 // failureText points to the text so far, so each tick sees every failure line up
                 // to its row.
                 texts << *p.failureText;
                 // Rows reported as done are already announced to the views.
                 QCOMPARE(changed.last().at(1).value<QModelIndex>().row(), p.visited - 1);
             },
             0);
    // There is one tick after each of the five rows, plus a final tick that repeats 5.
    QCOMPARE(visited, (QList<int>{1, 2, 3, 4, 5, 5}));
    QVERIFY(texts.at(1).isEmpty());
    QCOMPARE(texts.at(2), failureLine("/d/2.jpg", "/d/n2.jpg") + "\n");
}

void TestBatchRun::offThreadSameAsInline()
{
    // 700 rows in batches: row i renames i to i+1, which exists for odd i
    // until row i+1 has moved it on. Order decides every outcome.
    QStringList rows;
    for (int i = 0; i < 700; ++i)
        rows << QString("/d/%1.jpg|%2").arg(i).arg(i + 1);
    QList<QStringList> results;
    QList<QStringList> calls;
    for (const bool offThread : {false, true}) {
        RenameList list;
        fill(list, rows);
        FakeOps ops;
        // Files exist at 0, 2, 3, 5, 6, 8 and so on, skipping numbers one above a multiple of 3.
        // Row 0 moves 0 to 1, row 1 then fails on 2, row 2 fails on 3, and row 3 moves 3 to 4.
        for (int i = 0; i < 700; i += 1 + (i % 3 == 0))
            ops.files.insert(QString("/d/%1.jpg").arg(i));
        QSignalSpy changed(&list, &RenameList::dataChanged);
        int lastVisited = 0;
        const BatchOutcome out = runBatch(list, BatchKind::Rename, QString(), ops,
                                          [&](const BatchProgress &p) {
                                              QVERIFY(p.visited >= lastVisited);
                                              lastVisited = p.visited;
                                              // The first tick may report 0 rows, before any row
                                              // has been announced.
                                              if (p.visited > 0)
                                                  QCOMPARE(changed.last().at(1).value<QModelIndex>().row(),
                                                           p.visited - 1);
                                          },
                                          0, offThread);
        QCOMPARE(lastVisited, 700);
        // Each new name differs from its old one, so every row counts as either a success or a
        // failure.
        QCOMPARE(out.successCount + out.failureCount, 700);
        QVERIFY(out.successCount > 0 && out.failureCount > 0);
        results << column(list, ColResult) + column(list, ColOldName);
        calls << ops.calls;
    }
    // Both passes must give the same cells, old names and sequence of calls.
    QCOMPARE(results.at(1), results.at(0));
    QCOMPARE(calls.at(1), calls.at(0));
}

QTEST_GUILESS_MAIN(TestBatchRun)
#include "tst_batchrun.moc"

// Taking a rename run back over a fake disk whose files have identities: what
// the run records, the order of the way back, and files that changed meanwhile.
#include <QtTest>

#include "core/batchrun.h"
#include "core/fileops.h"
#include "core/renamelist.h"
#include "core/renameundo.h"

#include <map>
#include <set>

namespace {

// Paths naming inode numbers (and the birth time of each file, as a file
// system tells a new file from an old one of the same number); renames never
// replace. A folder is there while a file is in it, or when made empty.
class FakeDisk : public FileOps
{
public:
    std::map<QString, quint64> files;
    std::map<QString, qint64> births;
    std::map<QString, qint64> changes;  // change times: set by every rename
    bool keepsBirth = true;   // false: a file system without birth times
    bool keepsChange = true;  // false: not even a change time is read
    std::set<QString> emptyDirs;
    QStringList calls;
    quint64 nextIno = 100;
    qint64 clock = 1000;

    quint64 create(const QString &path)
    {
        changes[path] = clock;
        births[path] = clock++;
        return files[path] = nextIno++;
    }
    // A new file given the number of one deleted before, as ext4 does.
    void createReusing(const QString &path, quint64 ino)
    {
        changes[path] = clock;
        births[path] = clock++;
        files[path] = ino;
    }
    void remove(const QString &path)
    {
        files.erase(path);
        births.erase(path);
        changes.erase(path);
    }
    bool rename(const QString &from, const QString &to, QString *why) override
    {
        calls << from + " -> " + to;
        if (!files.count(from)) {
            *why = QStringLiteral("源文件不存在");
            return false;
        }
        if (files.count(to)) {
            *why = QStringLiteral("目标已存在");
            return false;
        }
        files[to] = files[from];
        births[to] = births[from];
        remove(from);
        changes[to] = clock++;
        return true;
    }
    bool copy(const QString &, const QString &, QString *) override { return false; }
    bool probe(const QString &path, FileId *id) override
    {
        if (path.endsWith('/')) {
            const auto it = files.lower_bound(path);
            if (!emptyDirs.count(path) && (it == files.end() || !it->first.startsWith(path)))
                return false;
            *id = FileId();
            id->isDir = true;
            return true;
        }
        const auto it = files.find(path);
        if (it == files.end())
            return false;
        *id = FileId();
        id->dev = 1;
        id->ino = it->second;
        return true;
    }
    bool identify(const QString &path, FileId *id) override
    {
        if (!probe(path, id))
            return false;
        id->full = true;
        id->birthNs = keepsBirth ? births[path] : -1;
        id->ctimeNs = keepsChange ? changes[path] : -1;
        return true;
    }
};

struct Scene {
    RenameList list;
    FakeDisk disk;
    std::map<QString, quint64> before;
    LastRename last;

    // One row per "dir/name.ext|new name"; every source exists.
    explicit Scene(const QStringList &rows)
    {
        QStringList paths;
        for (const QString &r : rows) {
            paths << r.section('|', 0, 0);
            disk.create(paths.last());
        }
        list.fillGrid(paths);
        for (int i = 0; i < rows.size(); ++i)
            list.setCell(ColNewName, i + 1, rows.at(i).section('|', 1));
        before = disk.files;
    }
    BatchOutcome run()
    {
        BatchOutcome out = runBatch(list, BatchKind::Rename, QString(), disk);
        last.remember(std::move(out.renamed));
        disk.calls.clear();
        return out;
    }
    QStringList column(int col) const
    {
        QStringList out;
        for (int r = 1; r < list.RowCount(); ++r)
            out << list.Cells(col, r);
        return out;
    }
};

} // namespace

class TestRenameUndo : public QObject
{
    Q_OBJECT
private slots:
    void texts();
    void runRecordsWhatMoved();
    void undoReversesInReverseOrder();
    void chainUndoneInTheRightOrder();
    void oldNameTakenMeanwhile();
    void fileReplacedOrMovedMeanwhile();
    void numberReusedByANewFile();
    void numberReusedWithoutBirthTimes_data();
    void numberReusedWithoutBirthTimes();
    void folderGoneMeanwhile();
    void listChangedMeanwhile();
    void onlyOnceAndNotBeforeARun();
    void ticks();
    void largeRunTicksWhileRowsAreFound();
};

void TestRenameUndo::texts()
{
    QCOMPARE(outcomeUndone(), QString::fromUtf8("已撤销"));
    QCOMPARE(undoSummaryText(5), QString::fromUtf8("撤销 5 个文件"));
    QCOMPARE(noUndoText(), QString::fromUtf8("没有可以撤销的换名"));
}

void TestRenameUndo::runRecordsWhatMoved()
{
    // e -> a runs after a -> x has freed a.
    Scene s({"/d/a.jpg|x", "/d/b.jpg|", "/d/c.jpg|c", "/d/e.jpg|a", "/e/f.png|y", "/d/g.jpg|x"});
    const quint64 a = s.disk.files["/d/a.jpg"], e = s.disk.files["/d/e.jpg"],
                  f = s.disk.files["/e/f.png"];
    const BatchOutcome out = runBatch(s.list, BatchKind::Rename, QString(), s.disk);
    QCOMPARE(out.successCount, 3);
    QCOMPARE(out.renamed.size(), size_t(3));  // not the skipped rows, not the failed one
    QStringList moves;
    for (const RenameRecord &r : out.renamed) {
        QVERIFY(r.known);
        moves << r.oldPath() + " -> " + r.newPath();
    }
    QCOMPARE(moves, (QStringList{"/d/a.jpg -> /d/x.jpg", "/d/e.jpg -> /d/a.jpg", "/e/f.png -> /e/y.png"}));
    QCOMPARE(out.renamed[0].id.ino, a);
    QCOMPARE(out.renamed[1].id.ino, e);
    QCOMPARE(out.renamed[2].id.ino, f);
}

void TestRenameUndo::undoReversesInReverseOrder()
{
    Scene s({"/d/a.jpg|x", "/d/b.jpg|", "/d/c.jpg|y", "/e/f.png|z"});
    s.list.setCell(ColResult, 2, "kept");
    s.run();
    QVERIFY(s.last.available());
    s.list.setCell(ColResult, 2, "kept");
    const UndoOutcome out = s.last.undo(s.list, s.disk);
    QCOMPARE(s.disk.calls, (QStringList{"/e/z.png -> /e/f.png", "/d/y.jpg -> /d/c.jpg",
                                        "/d/x.jpg -> /d/a.jpg"}));
    QCOMPARE(s.disk.files, s.before);
    QCOMPARE(out.undoneCount, 3);
    QCOMPARE(out.failureCount, 0);
    QVERIFY(out.failureText.isEmpty());
    const QString u = outcomeUndone();
    QCOMPARE(s.column(ColOldName), (QStringList{"a", "b", "c", "f"}));
    QCOMPARE(s.column(ColResult), (QStringList{u, "kept", u, u}));
    QCOMPARE(s.column(ColNewName), (QStringList{"x", "", "y", "z"}));
}

void TestRenameUndo::chainUndoneInTheRightOrder()
{
    // b -> c first, then a -> b: going back, b -> a must come before c -> b.
    Scene s({"/d/b.jpg|c", "/d/a.jpg|b"});
    const BatchOutcome run = s.run();
    QCOMPARE(run.successCount, 2);
    const UndoOutcome out = s.last.undo(s.list, s.disk);
    QCOMPARE(s.disk.calls, (QStringList{"/d/b.jpg -> /d/a.jpg", "/d/c.jpg -> /d/b.jpg"}));
    QCOMPARE(out.undoneCount, 2);
    QCOMPARE(s.disk.files, s.before);  // each name holds its own file again
    QCOMPARE(s.column(ColOldName), (QStringList{"b", "a"}));
}

void TestRenameUndo::oldNameTakenMeanwhile()
{
    Scene s({"/d/a.jpg|x", "/d/b.jpg|y"});
    s.run();
    const quint64 intruder = s.disk.create("/d/a.jpg");
    const quint64 x = s.disk.files["/d/x.jpg"];
    const UndoOutcome out = s.last.undo(s.list, s.disk);
    QCOMPARE(out.undoneCount, 1);
    QCOMPARE(out.failureCount, 1);
    // The line reads in the direction of the undo, and says what stopped it.
    const QString taken = QString::fromUtf8("失败,原名已被占用");
    QCOMPARE(out.failureText, failureLine("/d/x.jpg", "/d/a.jpg", taken) + "\n");
    QCOMPARE(s.disk.files["/d/a.jpg"], intruder);  // nothing lost
    QCOMPARE(s.disk.files["/d/x.jpg"], x);
    QCOMPARE(s.column(ColOldName), (QStringList{"x", "b"}));
    QCOMPARE(s.column(ColResult), (QStringList{taken, outcomeUndone()}));
    QCOMPARE(s.list.data(s.list.index(0, ColResult), Qt::ToolTipRole).toString(),
             QString::fromUtf8("原名已被占用"));
}

void TestRenameUndo::fileReplacedOrMovedMeanwhile()
{
    Scene s({"/d/a.jpg|x", "/d/b.jpg|y", "/d/c.jpg|z"});
    s.run();
    // x is now another file under the same name; y went away.
    s.disk.remove("/d/x.jpg");
    const quint64 other = s.disk.create("/d/x.jpg");
    s.disk.remove("/d/y.jpg");
    const UndoOutcome out = s.last.undo(s.list, s.disk);
    QCOMPARE(s.disk.calls, QStringList{"/d/z.jpg -> /d/c.jpg"});  // the others not touched
    QCOMPARE(s.disk.files["/d/x.jpg"], other);
    QVERIFY(!s.disk.files.count("/d/a.jpg"));
    QCOMPARE(out.undoneCount, 1);
    const QString gone = QString::fromUtf8("失败,文件已不存在");
    const QString replaced = QString::fromUtf8("失败,文件已被替换或移走");
    QCOMPARE(out.failureText, failureLine("/d/y.jpg", "/d/b.jpg", gone) + "\n"
                                  + failureLine("/d/x.jpg", "/d/a.jpg", replaced) + "\n");
    QCOMPARE(s.column(ColResult), (QStringList{replaced, gone, outcomeUndone()}));
    QCOMPARE(s.list.data(s.list.index(0, ColResult), Qt::ToolTipRole).toString(),
             QString::fromUtf8("文件已被替换或移走"));
    QCOMPARE(s.list.data(s.list.index(1, ColResult), Qt::ToolTipRole).toString(),
             QString::fromUtf8("文件已不存在"));
}

void TestRenameUndo::numberReusedByANewFile()
{
    // x deleted, and a new file put at x that got x's old number: the undo
    // must not take the newcomer for the file it renamed.
    Scene s({"/d/a.jpg|x", "/d/b.jpg|y"});
    s.run();
    const quint64 ino = s.disk.files["/d/x.jpg"];
    s.disk.remove("/d/x.jpg");
    s.disk.createReusing("/d/x.jpg", ino);
    const UndoOutcome out = s.last.undo(s.list, s.disk);
    QCOMPARE(s.disk.calls, QStringList{"/d/y.jpg -> /d/b.jpg"});
    QVERIFY(s.disk.files.count("/d/x.jpg"));
    QVERIFY(!s.disk.files.count("/d/a.jpg"));
    QCOMPARE(out.undoneCount, 1);
    QCOMPARE(s.column(ColResult), (QStringList{QString::fromUtf8("失败,文件已被替换或移走"), outcomeUndone()}));
}

void TestRenameUndo::numberReusedWithoutBirthTimes_data()
{
    QTest::addColumn<bool>("keepsChange");
    QTest::addColumn<bool>("reused");
    QTest::addColumn<QString>("outcome");  // of the first row
    QTest::addRow("untouched") << true << false << outcomeUndone();
    // Same number, same size and modification time: only the change time,
    // which no user can set, tells the newcomer apart.
    QTest::addRow("number reused") << true << true << undoFailureOutcome(undoChangedText());
    QTest::addRow("nothing tells files apart") << false << false << undoFailureOutcome(undoUnknownText());
    QTest::addRow("nothing tells files apart, number reused") << false << true
                                                              << undoFailureOutcome(undoUnknownText());
}

void TestRenameUndo::numberReusedWithoutBirthTimes()
{
    QFETCH(bool, keepsChange);
    QFETCH(bool, reused);
    QFETCH(QString, outcome);
    Scene s({"/d/a.jpg|x"});
    s.disk.keepsBirth = false;
    s.disk.keepsChange = keepsChange;
    s.run();
    const quint64 ino = s.disk.files["/d/x.jpg"];
    if (reused) {
        s.disk.remove("/d/x.jpg");
        s.disk.createReusing("/d/x.jpg", ino);
    }
    const UndoOutcome out = s.last.undo(s.list, s.disk);
    QCOMPARE(s.column(ColResult), QStringList{outcome});
    const bool back = outcome == outcomeUndone();
    QCOMPARE(out.undoneCount, back ? 1 : 0);
    QCOMPARE(s.disk.calls, back ? QStringList{"/d/x.jpg -> /d/a.jpg"} : QStringList{});
    QCOMPARE(s.disk.files.count("/d/x.jpg"), size_t(back ? 0 : 1));
}

void TestRenameUndo::folderGoneMeanwhile()
{
    Scene s({"/d/a.jpg|x", "/e/b.jpg|y"});
    s.run();
    s.disk.remove("/e/y.jpg");  // the whole folder /e went away
    const UndoOutcome out = s.last.undo(s.list, s.disk);
    QCOMPARE(out.undoneCount, 1);
    const QString gone = QString::fromUtf8("失败,文件夹已不存在");
    QCOMPARE(out.failureText, failureLine("/e/y.jpg", "/e/b.jpg", gone) + "\n");
    QCOMPARE(s.column(ColResult), (QStringList{outcomeUndone(), gone}));
    QCOMPARE(s.list.data(s.list.index(1, ColResult), Qt::ToolTipRole).toString(),
             QString::fromUtf8("文件夹已不存在"));
}

void TestRenameUndo::listChangedMeanwhile()
{
    Scene s({"/d/a.jpg|x", "/d/b.jpg|y", "/d/c.jpg|z"});
    s.run();
    // Sorted, edited, then filled with other rows: the run's record decides.
    QVERIFY(s.list.clickSort(ColOldName));
    s.list.setCell(ColNewName, 1, "q");
    s.list.fillGrid({"/d/y.jpg", "/d/other.jpg", "/d/x.jpg"});
    s.disk.create("/d/other.jpg");
    const UndoOutcome out = s.last.undo(s.list, s.disk);
    QCOMPARE(out.undoneCount, 3);
    QVERIFY(!s.disk.files.count("/d/q.jpg"));
    QCOMPARE(s.disk.files.count("/d/a.jpg") + s.disk.files.count("/d/b.jpg")
                 + s.disk.files.count("/d/c.jpg"), size_t(3));
    QCOMPARE(s.column(ColOldName), (QStringList{"b", "other", "a"}));
    QCOMPARE(s.column(ColResult), (QStringList{outcomeUndone(), "", outcomeUndone()}));
}

void TestRenameUndo::onlyOnceAndNotBeforeARun()
{
    Scene s({"/d/a.jpg|x"});
    QVERIFY(!s.last.available());
    s.run();
    QVERIFY(s.last.available());
    s.last.undo(s.list, s.disk);
    QVERIFY(!s.last.available());
    // Asked again anyway, it touches nothing.
    s.disk.calls.clear();
    const UndoOutcome again = s.last.undo(s.list, s.disk);
    QVERIFY(s.disk.calls.isEmpty());
    QCOMPARE(again.undoneCount, 0);

    // A new run can be undone again; one that renamed nothing leaves nothing
    // to undo, also not the run before it.
    s.run();
    QVERIFY(s.last.available());
    s.list.setCell(ColNewName, 1, "y");
    s.disk.create("/d/y.jpg");
    s.run();
    QVERIFY(!s.last.available());
}

void TestRenameUndo::ticks()
{
    QStringList rows;
    for (int i = 0; i < 4; ++i)
        rows << QString("/d/%1.jpg|n%1").arg(i);
    Scene s(rows);
    s.run();
    s.disk.remove("/d/n1.jpg");
    QList<int> visited;
    s.last.undo(s.list, s.disk, [&](const BatchProgress &p) { visited << p.visited; }, 0);
    QCOMPARE(visited, (QList<int>{1, 2, 3, 4, 4}));
}

void TestRenameUndo::largeRunTicksWhileRowsAreFound()
{
    // Once every file is back, finding the rows that show them (and freeing
    // the records) still takes a while on a long list: the window gets its
    // ticks meanwhile, and every row still shows its file back.
    const int n = 20000;
    QStringList rows;
    for (int i = 0; i < n; ++i)
        rows << QString("/d/%1.jpg|n%1").arg(i);
    Scene s(rows);
    s.run();
    s.disk.remove(QString("/d/n7.jpg"));
    int ticksAfterAll = 0;
    const UndoOutcome out = s.last.undo(
        s.list, s.disk, [&](const BatchProgress &p) { ticksAfterAll += p.visited == n; }, 0);
    QVERIFY(ticksAfterAll > 2);  // the last rename's and the closing one, and more between
    QCOMPARE(out.undoneCount, n - 1);
    QCOMPARE(out.failureCount, 1);
    for (int r = 1; r <= n; ++r) {
        if (r == 8) {
            QCOMPARE(s.list.Cells(ColOldName, r), QString("n7"));
            QCOMPARE(s.list.Cells(ColResult, r), QString::fromUtf8("失败,文件已不存在"));
        } else {
            QCOMPARE(s.list.Cells(ColOldName, r), QString::number(r - 1));
            QCOMPARE(s.list.Cells(ColResult, r), outcomeUndone());
        }
    }
    QVERIFY(!s.last.available());
}

QTEST_GUILESS_MAIN(TestRenameUndo)
#include "tst_renameundo.moc"

// Marks on new names over a fake disk: each mark, letter-case changes, when
// the disk is asked, and what a copy-as run would replace.
#include <QtTest>

#include "core/fileops.h"
#include "core/namechecks.h"
#include "core/renamelist.h"

#include <map>

namespace {

// Paths with an identity each; a case-insensitive disk finds a name under any
// letter case. Counts the lookups.
class FakeDisk : public FileProbe
{
public:
    bool ignoreCase = false;
    std::map<QString, FileId> entries;
    int probes = 0;

    void add(const QString &path, quint64 ino, bool dir = false)
    {
        FileId id;
        id.dev = 1;
        id.ino = ino;
        id.isDir = dir;
        entries[key(path)] = id;
    }
    bool probe(const QString &path, FileId *id) override
    {
        ++probes;
        const auto it = entries.find(key(path));
        if (it == entries.end())
            return false;
        *id = it->second;
        return true;
    }

private:
    QString key(const QString &p) const { return ignoreCase ? p.toLower() : p; }
};

// One row per "dir/name.ext|new name"; every source exists on the disk.
void fill(RenameList &list, FakeDisk &disk, const QStringList &rows)
{
    QStringList paths;
    for (const QString &r : rows)
        paths << r.section('|', 0, 0);
    list.fillGrid(paths);
    for (int i = 0; i < rows.size(); ++i) {
        list.setCell(ColNewName, i + 1, rows.at(i).section('|', 1));
        disk.add(paths.at(i), quint64(1000 + i));
    }
}

QList<int> allMarks(NameChecks &checks, const RenameList &list)
{
    QList<int> out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << checks.marks(r);
    return out;
}

} // namespace

class TestNameChecks : public QObject
{
    Q_OBJECT
private slots:
    void fileNameBytesCountsDiskBytes();
    void marks_data();
    void marks();
    void caseOnlyChange();
    void marksFollowTheNames();
    void diskAskedOncePerRow();
    void chainAskedFromItsEnd();
    void recheckFindsNewFiles();
    void sortCarriesMarks();
    void tips();
    void copyOverwrites_data();
    void copyOverwrites();
    void question();
};

void TestNameChecks::fileNameBytesCountsDiskBytes()
{
    QCOMPARE(fileNameBytes("abc"), 3);
    QCOMPARE(fileNameBytes(QString::fromUtf8("饺子")), 6);
    QCOMPARE(fileNameBytes(QString::fromUtf8("é😀")), 2 + 4);
    QCOMPARE(fileNameBytes(QString(QChar(0xDCB0)) + "x"), 2);  // a kept raw byte
}

void TestNameChecks::marks_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("alsoOnDisk");  // a trailing "/" makes a directory
    QTest::addColumn<QList<int>>("expected");
    const int I = MarkInvalid, D = MarkDuplicate, E = MarkExists, W = MarkDoubledExt;

    QTest::newRow("nothing wrong") << QStringList{"/d/a.jpg|x", "/d/b.jpg|y"} << QStringList{}
                                   << QList<int>{0, 0};
    QTest::newRow("no new name, unchanged name")
        << QStringList{"/d/a.jpg|", "/d/b.jpg|b"} << QStringList{} << QList<int>{0, 0};
    QTest::newRow("nul") << QStringList{"/d/b.jpg|x" + QString(QChar(0))} << QStringList{}
                         << QList<int>{I};
    // Control characters break every script that lists the folder.
    QTest::newRow("control characters")
        << QStringList{"/d/a.jpg|x\ny", "/d/b.jpg|\tx", "/d/c.jpg|x" + QString(QChar(0x01)),
                       "/d/e.jpg|x" + QString(QChar(0x1F)), "/d/f.jpg|x" + QString(QChar(0x7F)),
                       "/d/g.jpg|x\r", "/d/h.jpg|x" + QString(QChar(0x80)), "/d/k.jpg|x y"}
        << QStringList{} << QList<int>{I, I, I, I, I, I, 0, 0};
    // An old name with them is listed like any other and can be made clean.
    QTest::newRow("control characters in the old name")
        << QStringList{"/d/a\nb.jpg|ab", "/d/t\tx|t x"} << QStringList{} << QList<int>{0, 0};
    // A name with folders is the file's path below its own folder.
    QTest::newRow("folders") << QStringList{"/d/a.jpg|2024/06/a", "/d/b.jpg|x/y", "/d/c.jpg|. x/y"}
                             << QStringList{} << QList<int>{0, 0, 0};
    QTest::newRow("folders leaving the tree")
        << QStringList{"/d/a.jpg|../a", "/d/b.jpg|x/../../b", "/d/c.jpg|/tmp/c", "/d/e.jpg|x//e",
                       "/d/f.jpg|x/", "/d/g.jpg|./g", "/d/h.jpg|x/./h", "/d/k.jpg|x/..", "/d/m|x/.",
                       "/d/n.jpg|x/."}
        << QStringList{} << QList<int>{I, I, I, I, I, I, I, 0, I, 0};
    QTest::newRow("folders, length of each part")
        << QStringList{"/d/a.jpg|" + QString(255, 'x') + "/" + QString(251, 'y'),
                       "/d/b.jpg|" + QString(256, 'x') + "/y", "/d/c.jpg|x/" + QString(252, 'y')}
        << QStringList{} << QList<int>{0, I, I};
    QTest::newRow("folders, duplicates and existing")
        << QStringList{"/d/a.jpg|2024/x", "/e/b.jpg|2024/x", "/d/c.jpg|2024/x", "/d/f.jpg|2024/f"}
        << QStringList{"/d/2024/", "/d/2024/f.jpg"} << QList<int>{D, 0, D, E};
    // The file name is what counts: "." for h.jpg is "..jpg".
    QTest::newRow("dot names") << QStringList{"/d/a|.", "/d/b|..", "/d/h.jpg|.", "/d/k.jpg|.."}
                               << QStringList{} << QList<int>{I, I, 0, 0};
    QTest::newRow("length in bytes")
        << QStringList{"/d/a.jpg|" + QString(251, 'x'), "/d/b.jpg|" + QString(252, 'x'),
                       "/d/c.jpg|" + QString(84, QChar(0x997A))}  // 84 x 3 + 4 = 256
        << QStringList{} << QList<int>{0, I, I};
    QTest::newRow("duplicates") << QStringList{"/d/a.jpg|x", "/d/b.jpg|y", "/d/c.jpg|x", "/e/d.jpg|x"}
                                << QStringList{} << QList<int>{D, 0, D, 0};
    QTest::newRow("three alike") << QStringList{"/d/a.jpg|x", "/d/b.jpg|x", "/d/c.jpg|x"}
                                 << QStringList{} << QList<int>{D, D, D};
    QTest::newRow("same path, split otherwise")
        << QStringList{"/d/p.jpg|x", "/d/q|x.jpg"} << QStringList{} << QList<int>{D, D};
    QTest::newRow("letter case differs: no duplicate")
        << QStringList{"/d/a.jpg|X", "/d/b.jpg|x"} << QStringList{} << QList<int>{0, 0};
    QTest::newRow("target exists") << QStringList{"/d/a.jpg|b", "/d/c.jpg|z", "/d/x.jpg|sub"}
                                   << QStringList{"/d/b.jpg", "/d/sub.jpg/"} << QList<int>{E, 0, E};
    QTest::newRow("target is another row's file")
        << QStringList{"/d/a.jpg|b", "/d/b.jpg|c"} << QStringList{} << QList<int>{E, 0};
    // The run goes in row order: a name an earlier row moves away is free.
    QTest::newRow("freed by an earlier row")
        << QStringList{"/d/a.jpg|c", "/d/b.jpg|a"} << QStringList{} << QList<int>{0, 0};
    QTest::newRow("not freed: the earlier row fails")
        << QStringList{"/d/a.jpg|c", "/d/b.jpg|a"} << QStringList{"/d/c.jpg"} << QList<int>{E, E};
    QTest::newRow("not freed: the earlier row keeps its name")
        << QStringList{"/d/a.jpg|", "/d/b.jpg|a"} << QStringList{} << QList<int>{0, E};
    QTest::newRow("not freed: the earlier row is the later of two alike")
        << QStringList{"/d/e.jpg|c", "/d/a.jpg|c", "/d/b.jpg|a"} << QStringList{}
        << QList<int>{D, D, E};
    QTest::newRow("a chain freed link by link")
        << QStringList{"/d/c.jpg|d", "/d/b.jpg|c", "/d/a.jpg|b"} << QStringList{} << QList<int>{0, 0, 0};
    QTest::newRow("a chain broken at its head")
        << QStringList{"/d/c.jpg|d", "/d/b.jpg|c", "/d/a.jpg|b"} << QStringList{"/d/d.jpg"}
        << QList<int>{E, E, E};
    QTest::newRow("unchanged row beside an existing name")
        << QStringList{"/d/a.jpg|a"} << QStringList{} << QList<int>{0};
    QTest::newRow("doubled extension")
        << QStringList{QString::fromUtf8("/d/饺子.jpg|饺子.jpg"), "/d/b.jpg|x.JPG", "/d/c.jpg|x.jpeg",
                       "/d/e|e.txt"}
        << QStringList{} << QList<int>{W, W, 0, 0};
    QTest::newRow("several at once") << QStringList{"/d/a.jpg|b.jpg", "/d/c.jpg|b.jpg"}
                                     << QStringList{"/d/b.jpg.jpg"} << QList<int>{D | E | W, D | E | W};
}

void TestNameChecks::marks()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, alsoOnDisk);
    QFETCH(QList<int>, expected);
    RenameList list;
    FakeDisk disk;
    fill(list, disk, rows);
    for (const QString &p : alsoOnDisk)
        disk.add(p.endsWith('/') ? p.chopped(1) : p, quint64(qHash(p)), p.endsWith('/'));
    NameChecks checks(&list, &disk);
    QCOMPARE(allMarks(checks, list), expected);
}

void TestNameChecks::caseOnlyChange()
{
    RenameList list;
    FakeDisk disk;
    disk.ignoreCase = true;
    // g -> G finds g itself; a -> B finds another file, b.
    fill(list, disk, {"/d/g.jpg|G", "/d/a.jpg|B", "/d/b.jpg|"});
    NameChecks checks(&list, &disk);
    QCOMPARE(allMarks(checks, list), (QList<int>{0, MarkExists, 0}));

    // The same list on a disk that tells letter case apart: G.jpg is free.
    FakeDisk exact;
    for (const QString &p : {"/d/g.jpg", "/d/a.jpg", "/d/b.jpg"})
        exact.add(p, quint64(qHash(QString(p))));
    NameChecks exactChecks(&list, &exact);
    QCOMPARE(allMarks(exactChecks, list), (QList<int>{0, 0, 0}));
}

void TestNameChecks::marksFollowTheNames()
{
    RenameList list;
    FakeDisk disk;
    fill(list, disk, {"/d/a.jpg|x", "/d/b.jpg|x", "/d/c.jpg|a"});
    NameChecks checks(&list, &disk);
    // Row 1 takes x first and so frees a for row 3.
    QCOMPARE(allMarks(checks, list), (QList<int>{MarkDuplicate, MarkDuplicate, 0}));
    list.setCell(ColNewName, 1, "b");  // now row 1 fails, and a stays taken
    QCOMPARE(allMarks(checks, list), (QList<int>{MarkExists, 0, MarkExists}));
    list.setCell(ColNewName, 1, "x");

    // Changing one name clears the marks of both rows it shared a path with,
    // and of the row aiming at the old name of nothing.
    list.setCell(ColNewName, 2, "y");
    list.setCell(ColNewName, 3, "z");
    QCOMPARE(allMarks(checks, list), (QList<int>{0, 0, 0}));
    list.setCell(ColNewName, 3, "x");
    QCOMPARE(allMarks(checks, list), (QList<int>{MarkDuplicate, 0, MarkDuplicate}));

    // A numbering writes quietly and tells once.
    list.setCellQuiet(ColNewName, 1, "q");
    list.cellsChanged(1, 3, ColNewName, ColNewName);
    QCOMPARE(allMarks(checks, list), (QList<int>{0, 0, 0}));

    // A new list, and a sort, are checked anew.
    list.fillGrid({"/d/a.jpg", "/d/b.jpg"});
    QCOMPARE(allMarks(checks, list), (QList<int>{0, 0}));
    list.setCell(ColNewName, 1, "b");
    list.setCell(ColNewName, 2, "k");
    QCOMPARE(allMarks(checks, list), (QList<int>{MarkExists, 0}));
    QVERIFY(list.clickSort(ColNewName));
    list.clickSort(ColNewName);  // descending: k first
    QCOMPARE(list.Cells(ColNewName, 1), QString("k"));
    QCOMPARE(allMarks(checks, list), (QList<int>{0, MarkExists}));
}

void TestNameChecks::chainAskedFromItsEnd()
{
    // The last row looked at first (the window shows the end of the list):
    // its fate rests on every row before it.
    QStringList rows;
    for (int i = 500; i > 0; --i)
        rows << QString("/d/f%1.jpg|f%2").arg(i).arg(i + 1);
    for (const bool headBlocked : {false, true}) {
        RenameList list;
        FakeDisk disk;
        fill(list, disk, rows);
        if (headBlocked)
            disk.add("/d/f501.jpg", 1);
        NameChecks checks(&list, &disk);
        const quint8 expected = headBlocked ? MarkExists : 0;
        QCOMPARE(checks.marks(500), expected);
        QCOMPARE(checks.marks(250), expected);
        QCOMPARE(checks.marks(1), expected);
    }
}

void TestNameChecks::recheckFindsNewFiles()
{
    RenameList list;
    FakeDisk disk;
    fill(list, disk, {"/d/a.jpg|later", "/d/b.jpg|x", "/d/c.jpg|y"});
    NameChecks checks(&list, &disk);
    QCOMPARE(allMarks(checks, list), (QList<int>{0, 0, 0}));
    disk.add("/d/later.jpg", 77);
    disk.add("/d/y.jpg", 78);
    QCOMPARE(checks.marks(1), quint8(0));  // what the disk said, until asked again
    QVERIFY(checks.recheck(1, 2));
    QCOMPARE(allMarks(checks, list), (QList<int>{MarkExists, 0, 0}));  // row 3 not in the range
    QVERIFY(!checks.recheck(1, 2));  // nothing new
    QVERIFY(checks.recheck(1, 3));
    QCOMPARE(checks.marks(3), quint8(MarkExists));
    disk.entries.erase("/d/later.jpg");
    QVERIFY(checks.recheck(1, 1));
    QCOMPARE(checks.marks(1), quint8(0));
}

void TestNameChecks::diskAskedOncePerRow()
{
    RenameList list;
    FakeDisk disk;
    fill(list, disk, {"/d/a.jpg|x", "/d/b.jpg|y", "/d/c.jpg|"});
    NameChecks checks(&list, &disk);
    disk.probes = 0;
    checks.marks(1);
    checks.marks(1);
    QCOMPARE(disk.probes, 1);
    QCOMPARE(checks.marks(3), quint8(0));  // no new name: nothing to ask
    QCOMPARE(disk.probes, 1);

    // What the disk said holds until the row's name changes: a file made
    // meanwhile shows at the next change.
    disk.add("/d/x.jpg", 7);
    QCOMPARE(checks.marks(1), quint8(0));
    list.setCell(ColNewName, 2, "z");  // another row: row 1 keeps what it knew
    QCOMPARE(checks.marks(1), quint8(0));
    QCOMPARE(disk.probes, 1);
    list.setCell(ColNewName, 1, "x");  // the same text written again still counts
    QCOMPARE(checks.marks(1), quint8(MarkExists));
    QCOMPARE(disk.probes, 2);

    // Files moved by a run or an undo show as changed old names: all asked again.
    list.setCell(ColOldName, 3, "c2");
    checks.marks(1);
    QCOMPARE(disk.probes, 3);

    // The whole list at once asks for every row still unknown, once.
    disk.probes = 0;
    checks.checkAll();
    QCOMPARE(disk.probes, 1);  // row 2; row 1 is known, row 3 has no new name
    checks.checkAll();
    checks.marks(2);
    QCOMPARE(disk.probes, 1);
}

void TestNameChecks::sortCarriesMarks()
{
    RenameList list;
    FakeDisk disk;
    fill(list, disk, {"/d/c.jpg|x", "/d/a.jpg|y/../z", "/d/b.jpg|e", "/d/d.jpg|x", "/d/f.jpg|g.jpg"});
    disk.add("/d/e.jpg", 7);
    NameChecks checks(&list, &disk);
    const int I = MarkInvalid, D = MarkDuplicate, E = MarkExists, W = MarkDoubledExt;
    QCOMPARE(allMarks(checks, list), (QList<int>{D, I, E, D, W}));
    const int asked = disk.probes;

    // The rows move as a cycle (c a b -> a b c), so marks that went the
    // inverse way would land on the wrong rows; what the disk said moves along.
    QVERIFY(list.clickSort(ColOldName));
    QCOMPARE(list.Cells(ColOldName, 1), QString("a"));
    QCOMPARE(allMarks(checks, list), (QList<int>{I, E, D, D, W}));
    QCOMPARE(disk.probes, asked);
    NameChecks fresh(&list, &disk);
    QCOMPARE(allMarks(fresh, list), allMarks(checks, list));

    // An edit after the sort is still seen.
    list.setCell(ColNewName, 3, "w");
    QCOMPARE(allMarks(checks, list), (QList<int>{I, E, 0, 0, W}));
}

void TestNameChecks::tips()
{
    RenameList list;
    FakeDisk disk;
    fill(list, disk, {"/d/a.jpg|x", "/d/b.jpg|x", "/d/c.jpg|k", "/d/e.jpg|",
                      QString::fromUtf8("/d/饺子.jpg|饺子.jpg"), "/d/f|."});
    NameChecks checks(&list, &disk);
    QCOMPARE(checks.tip(1), QString::fromUtf8("新名称重复：另有一行也改成这个名字\nx.jpg"));
    QCOMPARE(checks.tip(3), QString("k.jpg"));
    QCOMPARE(checks.tip(4), QString());
    QCOMPARE(checks.tip(5), QString::fromUtf8("提醒：新名称已带后缀，后缀会重复\n饺子.jpg.jpg"));
    QCOMPARE(checks.tip(6), QString::fromUtf8("名称无效：不能是“.”或“..”\n."));
    // Each reason says what is wrong with the name, never a rule it does not break.
    const QList<std::pair<QString, QString>> invalid{
        {"a\tb", "名称无效：不能含有换行、制表符等控制字符"},
        {"../a", "名称无效：文件夹不能是“.”或“..”"},
        {"/tmp/a", "名称无效：不能以“/”开头（文件夹只能建在文件所在的文件夹里）"},
        {"a//b", "名称无效：“/”前后不能是空的"},
        {"x/" + QString(252, 'y'), "名称过长：超过 255 字节"},
    };
    for (const auto &[name, reason] : invalid) {
        list.setCell(ColNewName, 3, name);
        QCOMPARE(checks.tip(3), reason + "\n" + name + ".jpg");
    }
    list.setCell(ColNewName, 3, "2024/06/k");
    QCOMPARE(checks.tip(3), QString("2024/06/k.jpg"));
    disk.add("/d/k.jpg", 5);
    list.setCell(ColNewName, 3, "k");
    QCOMPARE(checks.tip(3), QString::fromUtf8("已有同名文件：换名时这一行会失败\nk.jpg"));
}

void TestNameChecks::copyOverwrites_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("alsoOnDisk");  // "path" or "path=ino", a trailing "/" a directory
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("sources");

    QTest::newRow("empty target") << QStringList{"/d/a.txt|b", "/d/b.txt|c"} << QStringList{} << "/t/" << 0 << 0;
    QTest::newRow("existing targets") << QStringList{"/d/a.txt|b", "/d/c.txt|x", "/d/e.txt|"}
                                      << QStringList{"/t/b.txt", "/t/e.txt"} << "/t/" << 1 << 0;
    // a -> b, b -> c in their own folder: b's content would be lost.
    QTest::newRow("own folder, a chain") << QStringList{"/d/a.txt|b", "/d/b.txt|c"} << QStringList{}
                                         << "/d/" << 1 << 1;
    QTest::newRow("own folder, unchanged rows") << QStringList{"/d/a.txt|a", "/d/b.txt|"}
                                                << QStringList{} << "/d/" << 0 << 0;
    // The second copy of two onto a new name replaces the first.
    QTest::newRow("duplicates onto a new name") << QStringList{"/d/a.txt|x", "/e/a.txt|x", "/e/b.txt|x"}
                                                << QStringList{} << "/t/" << 2 << 0;
    QTest::newRow("duplicates onto an existing name") << QStringList{"/d/a.txt|x", "/e/a.txt|x"}
                                                      << QStringList{"/t/x.txt"} << "/t/" << 2 << 0;
    QTest::newRow("duplicates onto a source") << QStringList{"/d/a.txt|b", "/d/c.txt|b", "/d/b.txt|z"}
                                              << QStringList{} << "/d/" << 2 << 1;
    QTest::newRow("a source not on disk any more") << QStringList{"/d/a.txt|b", "/d/b.txt|c"}
                                                   << QStringList{"-/d/b.txt"} << "/d/" << 0 << 0;
    QTest::newRow("directory in the way") << QStringList{"/d/a.txt|b"} << QStringList{"/t/b.txt/"}
                                          << "/t/" << 0 << 0;
    // The target is the source itself under another spelling: refused, not replaced.
    QTest::newRow("onto itself") << QStringList{"/d/a.txt|a"} << QStringList{"/link/a.txt=1000"}
                                 << "/link/" << 0 << 0;
    QTest::newRow("refused names") << QStringList{"/d/a.txt|../y", "/d/b|.", "/d/c.txt|x\ty"}
                                   << QStringList{"/y.txt", "/t/x\ty.txt"} << "/t/" << 0 << 0;
    QTest::newRow("into folders") << QStringList{"/d/a.txt|x/y", "/d/b.txt|x/z"} << QStringList{"/t/x/y.txt"}
                                  << "/t/" << 1 << 0;
}

void TestNameChecks::copyOverwrites()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, alsoOnDisk);
    QFETCH(QString, target);
    QFETCH(int, files);
    QFETCH(int, sources);
    RenameList list;
    FakeDisk disk;
    fill(list, disk, rows);
    for (const QString &p : alsoOnDisk) {
        if (p.startsWith('-')) {
            disk.entries.erase(p.mid(1));
            continue;
        }
        const QString path = p.section('=', 0, 0);
        const quint64 ino = p.contains('=') ? p.section('=', 1).toULongLong() : quint64(qHash(p));
        disk.add(path.endsWith('/') ? path.chopped(1) : path, ino, path.endsWith('/'));
    }
    const OverwriteCount count = countCopyOverwrites(list, target, disk);
    QCOMPARE(count.files, files);
    QCOMPARE(count.sources, sources);
}

void TestNameChecks::question()
{
    QCOMPARE(overwriteQuestion({3, 0}), QString::fromUtf8("将覆盖 3 个已有文件，继续吗？"));
    QCOMPARE(overwriteQuestion({3, 2}),
             QString::fromUtf8("将覆盖 3 个已有文件（其中 2 个是列表中的原文件），继续吗？"));
}

QTEST_GUILESS_MAIN(TestNameChecks)
#include "tst_namechecks.moc"

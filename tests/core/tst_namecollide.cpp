// Numbers for names that collide, over a fake disk: the names each row ends
// with, and the name marks of the same disk finding no clash among them.
#include <QtTest>

#include "core/fileops.h"
#include "core/namechecks.h"
#include "core/namecollide.h"
#include "core/renamelist.h"

#include <map>
#include <set>

namespace {

// Files by path; listing a folder and probing a path read the same map.
class FakeDisk : public FileProbe
{
public:
    // Paths are keyed exactly as written, so letter case counts: /p/X.jpg and /p/x.jpg would be
    // two files, which the letter case row relies on.
    std::map<QString, quint64> files;
    std::map<QString, int> listings;  // folder -> times listed

    // Each new path gets the map's size plus one as its number, so numbers stay distinct while
    // nothing is erased; adding a path twice keeps its first number, since emplace leaves an
    // existing key alone.
    void add(const QString &path) { files.emplace(path, quint64(files.size() + 1)); }
    // A known path reports device 1 and its stored number; an unknown one returns false and leaves
    // id untouched, standing for a missing file.
    bool probe(const QString &path, FileId *id) override
    {
        const auto it = files.find(path);
        if (it == files.end())
            return false;
        id->dev = 1;
        id->ino = it->second;
        return true;
    }
    // The returned function captures this, so the disk must outlive it. The folder is matched as a
    // plain prefix and must end in a slash, as /d0/ does; a path is listed only if nothing after
    // the prefix holds a slash, so /p/sub/x.jpg shows under /p/sub/ but not under /p/.
    FolderNames lister()
    {
        return [this](const QString &folder) {
            ++listings[folder];
            std::vector<QString> names;
            for (const auto &[path, ino] : files) {
                if (path.startsWith(folder) && !path.mid(folder.size()).contains('/'))
                    names.push_back(path.mid(folder.size()));
            }
            return names;
        };
    }
};

// One row per "path>name" (the command proposes name), "path=name" (the row
// already has that new name, the command leaves it) or "path" (no new name).
// Every listed path is on the disk.
std::vector<int> fill(RenameList &list, FakeDisk &disk, const QStringList &rows)
{
    QStringList paths;
    for (const QString &r : rows)
        paths << r.section(QRegularExpression("[>=]"), 0, 0);
    list.fillGrid(paths);
    std::vector<int> proposed;
    for (int i = 0; i < rows.size(); ++i) {
        disk.add(paths.at(i));
        const QString &r = rows.at(i);
        const qsizetype at = r.indexOf(QRegularExpression("[>=]"));
        if (at < 0)
            continue;
        // Both signs write the new name, but only > puts the row in the returned list, so an = row
        // holds its name yet is never handed to the numbering as a proposal.
        list.setCell(ColNewName, i + 1, r.mid(at + 1));
        if (r.at(at) == '>')
            proposed.push_back(i + 1);
    }
    return proposed;
}

QStringList newNames(const RenameList &list)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.Cells(ColNewName, r);
    return out;
}

// The rows whose name marks say the run would fail on them.
QList<int> clashes(const RenameList &list, FakeDisk &disk, const std::vector<int> &rows)
{
    // The marks probe the same FakeDisk, which nothing renames, so they judge the planned names
    // against the files as they stand, those fill added included.
    NameChecks checks(&list, &disk);
    QList<int> out;
    for (int r : rows) {
        if (checks.marks(r) & (MarkDuplicate | MarkExists))
            out << r;
    }
    return out;
}

} // namespace

class TestNameCollide : public QObject
{
    Q_OBJECT
private slots:
    void resolve_data();
    void resolve();
    void burstOfAThousand();
    void templateNamesWithGaps();
    void foldersReadOnce();
};

void TestNameCollide::resolve_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("onDisk");  // files beside the listed ones
    QTest::addColumn<QStringList>("expected");
    // changed is what numberWrittenCollisions returns; in every row below it equals the number of
    // proposed names that end up altered, e.g. three equal names keep the first and number the
    // other two, giving 2.
    QTest::addColumn<int>("changed");

    QTest::newRow("three shots in one second")
        << QStringList{"/p/a.jpg>20240615_101500", "/p/b.jpg>20240615_101500", "/p/c.jpg>20240615_101500"}
        << QStringList{}
        << QStringList{"20240615_101500", "20240615_101500_1", "20240615_101500_2"} << 2;
    QTest::newRow("a file already there, not in the list")
        << QStringList{"/p/a.jpg>x", "/p/b.jpg>x"} << QStringList{"/p/x.jpg"}
        << QStringList{"x_1", "x_2"} << 2;
    QTest::newRow("a file of another folder is no clash")
        << QStringList{"/p/a.jpg>x", "/q/b.jpg>x"} << QStringList{"/r/x.jpg"}
        << QStringList{"x", "x"} << 0;
    QTest::newRow("another extension is another name")
        << QStringList{"/p/a.jpg>x", "/p/b.png>x", "/p/c>x"} << QStringList{}
        << QStringList{"x", "x", "x"} << 0;
    QTest::newRow("letter case counts, as on the disk")
        << QStringList{"/p/a.jpg>X", "/p/b.jpg>x"} << QStringList{}
        << QStringList{"X", "x"} << 0;
    QTest::newRow("freed by an earlier row of the run")
        << QStringList{"/p/x.jpg>y", "/p/a.jpg>x"} << QStringList{}
        << QStringList{"y", "x"} << 0;
    QTest::newRow("a chain of rows each freeing the next one's name")
        << QStringList{"/p/c.jpg>d", "/p/b.jpg>c", "/p/a.jpg>b"} << QStringList{}
        << QStringList{"d", "c", "b"} << 0;
    // Rows run in list order: when row 1 comes, /p/x.jpg still exists, so it gets x_1; row 2 then
    // moves x.jpg to y, freeing x for row 3; row 4 finds x and x_1 taken and gets x_2.
    QTest::newRow("freed between two rows of a burst by a row the command leaves")
        << QStringList{"/p/a.jpg>x", "/p/x.jpg=y", "/p/b.jpg>x", "/p/c.jpg>x"} << QStringList{}
        << QStringList{"x_1", "y", "x", "x_2"} << 2;
    QTest::newRow("moved away only later: still there when the row comes")
        << QStringList{"/p/a.jpg>x", "/p/x.jpg>y"} << QStringList{}
        << QStringList{"x_1", "y"} << 1;
    // a keeps x since /p/x.jpg is absent; b finds x_1 taken on the disk and gets x_2; c finds x_3
    // taken and gets x_4.
    QTest::newRow("a suffix that is taken on the disk is skipped")
        << QStringList{"/p/a.jpg>x", "/p/b.jpg>x", "/p/c.jpg>x"} << QStringList{"/p/x_1.jpg", "/p/x_3.jpg"}
        << QStringList{"x", "x_2", "x_4"} << 2;
    // A name already ending in _1 is numbered with a further suffix: c's x_1, taken by b, becomes
    // x_1_1.
    QTest::newRow("a suffixed name that another row wants as it is")
        << QStringList{"/p/a.jpg>x", "/p/b.jpg>x", "/p/c.jpg>x_1"} << QStringList{}
        << QStringList{"x", "x_1", "x_1_1"} << 2;
    QTest::newRow("the same, that row first")
        << QStringList{"/p/c.jpg>x_1", "/p/a.jpg>x", "/p/b.jpg>x"} << QStringList{}
        << QStringList{"x_1", "x", "x_2"} << 1;
    // a comes while /p/x.jpg and /p/x_1.jpg both exist and gets x_2; row 2 then moves x_1.jpg to
    // z, and b takes the freed x_1.
    QTest::newRow("the smallest free number, freed on the way")
        << QStringList{"/p/a.jpg>x", "/p/x_1.jpg>z", "/p/b.jpg>x"} << QStringList{"/p/x.jpg"}
        << QStringList{"x_2", "z", "x_1"} << 2;
    QTest::newRow("without extension")
        << QStringList{"/p/README>notes", "/p/LICENSE>notes", "/p/NEWS>v1.2", "/p/TODO>v1.2"}
        << QStringList{"/p/notes"}
        << QStringList{"notes_1", "notes_2", "v1.2", "v1.2_1"} << 3;
    QTest::newRow("a row the command leaves keeps its name, before or after")
        << QStringList{"/p/a.jpg=x", "/p/b.jpg>x", "/p/c.jpg>y", "/p/d.jpg=y"} << QStringList{}
        << QStringList{"x", "x_1", "y_1", "y"} << 2;
    QTest::newRow("a row named as it is stays, the others number around it")
        << QStringList{"/p/a.jpg>x", "/p/x.jpg>x", "/p/b.jpg>x"} << QStringList{}
        << QStringList{"x_1", "x", "x_2"} << 2;
    // A row's own file does not block it: row 2 is x.jpg and keeps x, while row 1 skips x and x_1,
    // held by other files, and keeps its own x_2.
    QTest::newRow("a burst named before keeps its names")
        << QStringList{"/p/x_2.jpg>x", "/p/x.jpg>x", "/p/x_1.jpg>x"} << QStringList{}
        << QStringList{"x_2", "x", "x_1"} << 2;
    QTest::newRow("numbers with leading zeros are other names")
        << QStringList{"/p/a.jpg>x_01", "/p/b.jpg>x_01", "/p/c.jpg>x"} << QStringList{"/p/x.jpg"}
        << QStringList{"x_01", "x_01_1", "x_1"} << 2;
    // sub/x is looked up in /p/sub/, where x.jpg exists, so both rows are numbered there; c's
    // plain x in /p/ is free.
    QTest::newRow("a name with a folder is numbered inside that folder")
        << QStringList{"/p/a.jpg>sub/x", "/p/b.jpg>sub/x", "/p/c.jpg>x"} << QStringList{"/p/sub/x.jpg"}
        << QStringList{"sub/x_1", "sub/x_2", "x"} << 2;
    QTest::newRow("the same name in two folders, each numbered on its own")
        << QStringList{"/p/a.jpg>x", "/q/b.jpg>x", "/p/c.jpg>x", "/q/d.jpg>x"} << QStringList{"/q/x_1.jpg"}
        << QStringList{"x", "x", "x_1", "x_2"} << 2;
    // Names holding a NUL character are not numbered and count 0; resolve leaves them out of the
    // mark check.
    QTest::newRow("a name the file system refuses is left to the marks")
        << QStringList{QStringLiteral("/p/a.jpg>x") + QChar(0), QStringLiteral("/p/b.jpg>x") + QChar(0)}
        << QStringList{}
        << QStringList{QStringLiteral("x") + QChar(0), QStringLiteral("x") + QChar(0)} << 0;
}

void TestNameCollide::resolve()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, onDisk);
    QFETCH(QStringList, expected);
    QFETCH(int, changed);

    RenameList list;
    FakeDisk disk;
    for (const QString &p : onDisk)
        disk.add(p);
    const std::vector<int> proposed = fill(list, disk, rows);
    QCOMPARE(numberWrittenCollisions(list, proposed, disk.lister()), changed);
    QCOMPARE(newNames(list), expected);
    std::vector<int> renamed;
    // Rows with a NUL in the name are skipped, as the numbering left them for the marks to report.
    for (int r : proposed) {
        if (!(list.Cells(ColNewName, r).contains(QChar(0))))
            renamed.push_back(r);
    }
    QCOMPARE(clashes(list, disk, renamed), QList<int>());
}

void TestNameCollide::burstOfAThousand()
{
    // A thousand shots of one second, among files named by an earlier burst.
    RenameList list;
    FakeDisk disk;
    disk.add("/photos/20240615_101500.jpg");
    disk.add("/photos/20240615_101500_7.jpg");
    // Differs from the file above only in letter case, so it blocks no .jpg name of its own;
    // number 7 is already blocked by the file above.
    disk.add("/photos/20240615_101500_7.JPG");
    QStringList rows;
    for (int i = 0; i < 1000; ++i)
        rows << QStringLiteral("/photos/IMG_%1.jpg>20240615_101500").arg(i, 4, 10, QLatin1Char('0'));
    const std::vector<int> proposed = fill(list, disk, rows);
    QCOMPARE(numberWrittenCollisions(list, proposed, disk.lister()), 1000);
    std::set<QString> seen;
    qint64 previous = 0;
    for (int r = 1; r < list.RowCount(); ++r) {
        const QString name = list.Cells(ColNewName, r);
        QVERIFY2(name.startsWith("20240615_101500_"), qPrintable(name));
        // The base name and its underscore take 16 characters, so mid(16) is the number.
        const qint64 k = name.mid(16).toLongLong();
        QVERIFY2(k > previous && k != 7, qPrintable(name));  // in list order, the taken one skipped
        previous = k;
        QVERIFY(seen.insert(name).second);
    }
    // Numbers 1 to 1001 are 1001 values; without 7 that leaves exactly 1000, one per row, so the
    // last must be 1001.
    QCOMPARE(previous, 1001);
    QCOMPARE(clashes(list, disk, proposed), QList<int>());
    QCOMPARE(disk.listings.size(), size_t(1));
    QCOMPARE(disk.listings.begin()->second, 1);
}

void TestNameCollide::templateNamesWithGaps()
{
    // As the template fills them: rows lacking a field have no name and are left alone.
    RenameList list;
    FakeDisk disk;
    fill(list, disk, {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg=s", "/p/4.jpg", "/p/5.jpg"});
    // As the expectations show, names[0] is for row 2, the second argument, so names spans rows 2
    // to 5 and its nullopt falls on row 3, which already holds s.
    std::vector<std::optional<QString>> names{QStringLiteral("s"), std::nullopt, QStringLiteral("s"),
                                              QStringLiteral("s")};
    // Row 3 keeps the name it has; the rows given names yield to it.
    QCOMPARE(numberCollisions(list, 2, names, disk.lister()), 3);
    // Rows 2, 4 and 5 each get the next free number, row 2 too although it comes before row 3,
    // hence the count of 3.
    QCOMPARE(names, (std::vector<std::optional<QString>>{QStringLiteral("s_1"), std::nullopt,
                                                          QStringLiteral("s_2"), QStringLiteral("s_3")}));
    QCOMPARE(list.Cells(ColNewName, 3), QStringLiteral("s"));
}

void TestNameCollide::foldersReadOnce()
{
    RenameList list;
    FakeDisk disk;
    QStringList rows;
    // Item i goes to folder /d(i mod 3)/, so each folder gets 100 rows, all proposing the same
    // name.
    for (int i = 0; i < 300; ++i)
        rows << QStringLiteral("/d%1/f%2.txt>same").arg(i % 3).arg(i);
    const std::vector<int> proposed = fill(list, disk, rows);
    // In each folder the first row keeps same and the other 99 are numbered: 3 × 99 = 297.
    QCOMPARE(numberWrittenCollisions(list, proposed, disk.lister()), 297);
    QCOMPARE(disk.listings, (std::map<QString, int>{{"/d0/", 1}, {"/d1/", 1}, {"/d2/", 1}}));
    QCOMPARE(list.Cells(ColNewName, 1), QStringLiteral("same"));
    // Row 4 is item 3, the second in /d0/, hence same_1; row 300 is item 299, the hundredth in
    // /d2/, hence same_99.
    QCOMPARE(list.Cells(ColNewName, 4), QStringLiteral("same_1"));
    QCOMPARE(list.Cells(ColNewName, 300), QStringLiteral("same_99"));
}

QTEST_GUILESS_MAIN(TestNameCollide)
#include "tst_namecollide.moc"

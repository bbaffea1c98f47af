// The mask rules, the walk order and the path sort of the directory scan, over
// an in-memory tree.
#include <QtTest>

#include "core/global.h"
#include "core/pathorder.h"

#include <map>

namespace {

// LC_ALL=C.UTF-8: the program then collates as Chinese (China).
const bool localeFixed = [] {
    // The lambda runs while this file's statics are set up, so the variable is already in place
    // when the tests start sorting.
    qputenv("LC_ALL", "C.UTF-8");
    return true;
}();

// A directory tree held in memory: dir (with trailing "/") -> entries.
class FakeLister : public DirectoryLister
{
public:
    // Keys carry the trailing "/", the root being "/" alone, so a lookup only hits when the scan
    // asks for a directory in exactly that form.
    std::map<QString, std::vector<Entry>> dirs;
    // Filled before the lookup, so directories that are missing from the map are recorded too, and
    // a test can tell what the scan asked for from what it got back.
    QStringList listed;  // every directory asked for, in order

    // An unknown directory returns false and leaves out as it was; a known one replaces out with a
    // copy of its entries, in the order they were stored.
    bool list(const QString &dir, std::vector<Entry> &out) override
    {
        listed << dir;
        const auto it = dirs.find(dir);
        if (it == dirs.end())
            return false;
        out = it->second;
        return true;
    }
};

// Mirrors the scan's test for one name: an all-files list takes every name, otherwise the name
// must match an entry. For example, "*.jpg;*.*" gives {".jpg", ".*"}, which is not an all-files
// list, so "a.txt" is left out.
bool collects(const QString &mask, const QString &name)
{
    const QStringList ext = ExtensionList(mask);
    return isAllFilesList(ext) || matchesExtensionList(name, ext);
}

} // namespace

class TestScanRules : public QObject
{
    Q_OBJECT
private slots:
    void extensionList_data();
    void extensionList();
    void collected_data();
    void collected();
    void walkOrderAndSkips();
    void withoutSubdirectories();
    void sortOrder_data();
    void sortOrder();
    void sortOrderOnAllCores();
};

// The rows pin the parse: each ';'-separated part loses its first character and keeps its case. So
// " *.png" keeps its asterisk, and only a mask that is exactly "*.*" counts as all files.
void TestScanRules::extensionList_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("allFiles");
    QTest::newRow("pictures") << "*.jpg;*.jpeg;*.bmp" << QStringList{".jpg", ".jpeg", ".bmp"} << false;
    QTest::newRow("all") << "*.*" << QStringList{".*"} << true;
    // An empty mask still yields one entry, the empty string, rather than an empty list.
    QTest::newRow("empty") << "" << QStringList{""} << false;
    QTest::newRow("upper kept") << "*.JPG" << QStringList{".JPG"} << false;
    QTest::newRow(".* later") << "*.jpg;*.*" << QStringList{".jpg", ".*"} << false;
    QTest::newRow("space eats asterisk") << "*.jpg; *.png" << QStringList{".jpg", "*.png"} << false;
    QTest::newRow("first char dropped") << "x.jpg" << QStringList{".jpg"} << false;
    QTest::newRow("wildcard kept") << "*.jp*" << QStringList{".jp*"} << false;
    QTest::newRow("empty parts") << ";" << QStringList{"", ""} << false;
    QTest::newRow("dot star only") << ".*" << QStringList{"*"} << false;
}

void TestScanRules::extensionList()
{
    QFETCH(QString, mask);
    QFETCH(QStringList, expected);
    QFETCH(bool, allFiles);
    QCOMPARE(ExtensionList(mask), expected);
    QCOMPARE(isAllFilesList(ExtensionList(mask)), allFiles);
}

// Matching takes the part after the last dot and lowers only A to Z in the name, never in the
// mask. That is why "*.JPG" matches neither file and "ä" is not matched by "Ä". Wildcards inside
// an entry are compared as plain text.
void TestScanRules::collected_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    const QString pictures = "*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif";
    QTest::newRow("pictures JPG lowered") << pictures << "photo.JPG" << true;
    QTest::newRow("pictures Jpeg lowered") << pictures << "photo.Jpeg" << true;
    QTest::newRow("pictures tiff") << pictures << "scan.tiff" << false;
    QTest::newRow("pictures last dot") << pictures << "a.jpg.txt" << false;
    QTest::newRow("all README") << "*.*" << "README" << true;
    QTest::newRow("all bare dot") << "*.*" << "name." << true;
    QTest::newRow("*.JPG upper file") << "*.JPG" << "photo.JPG" << false;
    QTest::newRow("*.JPG lower file") << "*.JPG" << "photo.jpg" << false;
    QTest::newRow("jpg;* jpg") << "*.jpg;*.*" << "a.jpg" << true;
    QTest::newRow("jpg;* txt") << "*.jpg;*.*" << "a.txt" << false;
    QTest::newRow("jpg;* README") << "*.jpg;*.*" << "README" << false;
    QTest::newRow("space jpg") << "*.jpg; *.png" << "a.jpg" << true;
    QTest::newRow("space png") << "*.jpg; *.png" << "a.png" << false;
    QTest::newRow("jp* no wildcard") << "*.jp*" << "a.jpg" << false;
    QTest::newRow("x.jpg") << "x.jpg" << "holiday.jpg" << true;
    // The empty entry takes names with no dot, but "name." has an empty extension after its dot
    // and is not taken.
    QTest::newRow("empty README") << "" << "README" << true;
    QTest::newRow("empty bare dot") << "" << "name." << false;
    QTest::newRow("empty jpg") << "" << "a.jpg" << false;
    QTest::newRow("only A-Z lowered") << QString::fromUtf8("*.ä") << QString::fromUtf8("a.Ä") << false;
    // A name that starts with a dot still has that part counted as its extension.
    QTest::newRow("hidden file") << "*.jpg" << ".jpg" << true;
}

void TestScanRules::collected()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(collects(mask, name), expected);
}

// The tree mixes a plain subdirectory, a hidden one, a directory whose name matches the mask,
// entries of kind Other (one of them with a listing of its own), and "gone", which the root lists
// but the map lacks.
void TestScanRules::walkOrderAndSkips()
{
    using E = DirectoryLister::Entry;
    FakeLister fs;
    fs.dirs["/r/"] = {E{"sub", DirectoryLister::Directory}, E{"b.jpg", DirectoryLister::File},
                      E{".hid", DirectoryLister::Directory}, E{"x.jpg", DirectoryLister::Directory},
                      E{"link", DirectoryLister::Other}, E{"gone", DirectoryLister::Directory},
                      E{"a.JPG", DirectoryLister::File}, E{"pipe.jpg", DirectoryLister::Other}};
    fs.dirs["/r/sub/"] = {E{"deep", DirectoryLister::Directory}, E{"s.jpg", DirectoryLister::File}};
    fs.dirs["/r/sub/deep/"] = {E{"d.jpg", DirectoryLister::File}};
    fs.dirs["/r/x.jpg/"] = {E{"in.jpg", DirectoryLister::File}, E{"no.txt", DirectoryLister::File}};
    fs.dirs["/r/.hid/"] = {E{"h.jpg", DirectoryLister::File}};
    fs.dirs["/r/link/"] = {E{"l.jpg", DirectoryLister::File}};

    // The list starts non-empty to show that the scan appends and never clears it.
    QStringList result{"/kept/before.jpg"};
    // The root is passed without a trailing "/"; the listed paths show that the scan adds one
    // before asking.
    ScanDirectory("/r", ExtensionList("*.jpg"), result, false, true, fs);
    // Files of a directory first, then each subdirectory in listing order,
    // depth first; the result list is appended to.
    QCOMPARE(result, (QStringList{"/kept/before.jpg", "/r/b.jpg", "/r/a.JPG", "/r/sub/s.jpg",
                                  "/r/sub/deep/d.jpg", "/r/x.jpg/in.jpg"}));
    // Hidden directories and links are never asked for; the unreadable one is
    // asked for and contributes nothing.
    QCOMPARE(fs.listed, (QStringList{"/r/", "/r/sub/", "/r/sub/deep/", "/r/x.jpg/", "/r/gone/"}));
}

void TestScanRules::withoutSubdirectories()
{
    using E = DirectoryLister::Entry;
    FakeLister fs;
    fs.dirs["/"] = {E{"README", DirectoryLister::File}, E{"d", DirectoryLister::Directory}};
    fs.dirs["/d/"] = {E{"f", DirectoryLister::File}};
    QStringList result;
    // With these flags "d" is never listed, even though its listing exists in the map.
    ScanDirectory("/", ExtensionList("*.*"), result, true, false, fs);
    QCOMPARE(result, QStringList{"/README"});  // the root gets no second separator
    QCOMPARE(fs.listed, QStringList{"/"});
}

// Whole paths are compared, so "/p/a/z.jpg" sorts before "/p/b.jpg": at the first difference, 'a'
// comes before 'b'.
void TestScanRules::sortOrder_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("whole paths, case ignored")
        << QStringList{"/p/b.jpg", "/p/C.jpg", "/p/a/z.jpg"}
        << QStringList{"/p/a/z.jpg", "/p/b.jpg", "/p/C.jpg"};
    QTest::newRow("upper before lower not required")
        << QStringList{"/p/B.jpg", "/p/a.jpg", "/p/c.jpg"}
        << QStringList{"/p/a.jpg", "/p/B.jpg", "/p/c.jpg"};
    QTest::newRow("pinyin") << QStringList{"/p/张.jpg", "/p/李.jpg", "/p/安.jpg"}
                            << QStringList{"/p/安.jpg", "/p/李.jpg", "/p/张.jpg"};
    // "A" and "a" keep their input order, so the sort must be stable and the collator must treat
    // them as equal keys.
    QTest::newRow("case twins keep collection order")
        << QStringList{"/p/A.jpg", "/p/a.jpg", "/p/0.jpg"}
        << QStringList{"/p/0.jpg", "/p/A.jpg", "/p/a.jpg"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
    // As file managers list them: digits, then Latin letters, then Han by pinyin.
    QTest::newRow("digits and latin before han")
        << QStringList{"/d/张三.jpg", "/d/B.jpg", "/d/李四.jpg", "/d/a.jpg", "/d/1.jpg"}
        << QStringList{"/d/1.jpg", "/d/a.jpg", "/d/B.jpg", "/d/李四.jpg", "/d/张三.jpg"};
    QTest::newRow("latin directory before han directory")
        << QStringList{"/p/照片/a.jpg", "/p/Zoo/a.jpg", "/p/2024/a.jpg"}
        << QStringList{"/p/2024/a.jpg", "/p/Zoo/a.jpg", "/p/照片/a.jpg"};
}

void TestScanRules::sortOrder()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, expected);
    sortPaths(paths);
    QCOMPARE(paths, expected);
}

// With 8 names, (i * 7) % 8 runs through every name, since 7 and 8 share no factor. For example, i
// = 1 gives "安" and suffix 1, making "/p/安1.jpg". Combined with i % 97 this gives 776 distinct
// paths, each repeated many times.
void TestScanRules::sortOrderOnAllCores()
{
    // Enough paths to be split between threads: the order is the one a single
    // collator gives, equal keys in collection order.
    QStringList paths;
    const QStringList names{"张", "a", "B", "李", "1", "b", "A", "安"};
    for (int i = 0; i < 20000; ++i)
        paths << QStringLiteral("/p/%1%2.jpg").arg(names[(i * 7) % names.size()]).arg(i % 97);
    QStringList expected = paths;
    const PathCollator collator;
    // A stable_sort with one collator is the reference that the split sort must reproduce exactly,
    // ties included.
    std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    sortPaths(paths, [] {});
    QCOMPARE(paths, expected);
}

// The tests need no widgets, so a console application runs them.
QTEST_GUILESS_MAIN(TestScanRules)
#include "tst_scanrules.moc"

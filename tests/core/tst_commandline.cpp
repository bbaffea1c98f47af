#include "core/commandline.h"
#include "core/filenamebytes.h"

#include <QMap>
#include <QUrl>
#include <QtTest>

namespace {

// A small tree held in memory: directory -> entries.
class TreeLister : public DirectoryLister
{
public:
    QMap<QString, std::vector<Entry>> dirs;
    bool list(const QString &dir, std::vector<Entry> &out) override
    {
        QString key = dir;
        if (key.size() > 1 && key.endsWith(QLatin1Char('/')))
            key.chop(1);
        const auto it = dirs.constFind(key);
        if (it == dirs.cend())
            return false;
        out = *it;
        return true;
    }
};

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void texts();
    void tableOptions_data();
    void tableOptions();
    void collect();
    void urls_data();
    void urls();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("none") << QStringList{} << int(CommandLine::Run) << QStringList{};
    QTest::newRow("paths") << QStringList{"照片", "/tmp/a.jpg"} << int(CommandLine::Run) << QStringList{"照片", "/tmp/a.jpg"};
    QTest::newRow("help") << QStringList{"a", "--help"} << int(CommandLine::Help) << QStringList{};
    QTest::newRow("short help") << QStringList{"-h"} << int(CommandLine::Help) << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << int(CommandLine::Version) << QStringList{};
    QTest::newRow("unknown option") << QStringList{"a", "--recursively"} << int(CommandLine::Error) << QStringList{};
    QTest::newRow("Qt option is unknown") << QStringList{"-platform", "xcb"} << int(CommandLine::Error) << QStringList{};
    QTest::newRow("after --") << QStringList{"--", "-x", "--help"} << int(CommandLine::Run) << QStringList{"-x", "--help"};
    QTest::newRow("lone dash is a path") << QStringList{"-"} << int(CommandLine::Run) << QStringList{"-"};
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QStringList, paths);
    const CommandLine cl = parseCommandLine(args);
    QCOMPARE(int(cl.action), action);
    QCOMPARE(cl.paths, paths);
    QCOMPARE(cl.error.isEmpty(), action != CommandLine::Error);
}

void TestCommandLine::texts()
{
    const CommandLine bad = parseCommandLine({QStringLiteral("--bogus")});
    QVERIFY(bad.error.contains(QStringLiteral("未知选项 --bogus")));
    QVERIFY(bad.error.contains(QStringLiteral("unknown option --bogus")));
    QVERIFY(helpText().contains(QStringLiteral("用法：namesmith")));
    QVERIFY(helpText().contains(QStringLiteral("Usage: namesmith [PATH...]")));
    QVERIFY(versionText().contains(QStringLiteral("2.5")));
}

void TestCommandLine::tableOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("headerRow");

    QTest::newRow("sheets") << QStringList{"--sheets", "表.xlsb"} << int(CommandLine::Sheets) << "表.xlsb" << "" << 1;
    QTest::newRow("sheets=") << QStringList{"--sheets=a=b.xls"} << int(CommandLine::Sheets) << "a=b.xls" << "" << 1;
    QTest::newRow("show table") << QStringList{"--show-table", "表.ods", "--sheet", "第一页"}
                                << int(CommandLine::ShowTable) << "表.ods" << "第一页" << 1;
    QTest::newRow("sheet first, value with a dash")
        << QStringList{"--sheet", "-页-", "--header-row=4", "--show-table=t.csv"} << int(CommandLine::ShowTable)
        << "t.csv" << "-页-" << 4;
    QTest::newRow("help wins") << QStringList{"--show-table", "t.csv", "--help"} << int(CommandLine::Help) << ""
                               << "" << 1;
    QTest::newRow("no value") << QStringList{"--sheets"} << int(CommandLine::Error) << "" << "" << 1;
    QTest::newRow("no sheet") << QStringList{"--show-table", "t.csv"} << int(CommandLine::Error) << "" << "" << 1;
    QTest::newRow("sheet without table") << QStringList{"--sheet", "a"} << int(CommandLine::Error) << "" << "" << 1;
    QTest::newRow("sheet with sheets") << QStringList{"--sheets", "t.csv", "--sheet", "a"} << int(CommandLine::Error)
                                       << "" << "" << 1;
    QTest::newRow("both") << QStringList{"--sheets", "t.csv", "--show-table", "t.csv", "--sheet", "a"}
                          << int(CommandLine::Error) << "" << "" << 1;
    QTest::newRow("paths too") << QStringList{"--sheets", "t.csv", "照片"} << int(CommandLine::Error) << "" << "" << 1;
    QTest::newRow("row zero") << QStringList{"--show-table", "t.csv", "--sheet", "a", "--header-row", "0"}
                              << int(CommandLine::Error) << "" << "" << 1;
    QTest::newRow("row not a number") << QStringList{"--show-table", "t.csv", "--sheet", "a", "--header-row", "x"}
                                      << int(CommandLine::Error) << "" << "" << 1;
}

void TestCommandLine::tableOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QString, workbook);
    QFETCH(QString, sheet);
    QFETCH(int, headerRow);
    const CommandLine cl = parseCommandLine(args);
    QCOMPARE(int(cl.action), action);
    QCOMPARE(cl.workbook, workbook);
    QCOMPARE(cl.sheet, sheet);
    QCOMPARE(cl.headerRow, headerRow);
    QVERIFY(cl.paths.isEmpty());
    QCOMPARE(cl.error.isEmpty(), action != CommandLine::Error);
    if (action == CommandLine::Error)
        QVERIFY2(cl.error.contains(QStringLiteral("namesmith --help")), qPrintable(cl.error));
}

void TestCommandLine::collect()
{
    TreeLister tree;
    using E = DirectoryLister::Entry;
    tree.dirs[QStringLiteral("/home/u/照片")] = {E{"b.JPG", DirectoryLister::File}, E{"sub", DirectoryLister::Directory},
                                                E{".hidden", DirectoryLister::File}, E{"A.txt", DirectoryLister::File}};
    tree.dirs[QStringLiteral("/home/u/照片/sub")] = {E{"deep.jpg", DirectoryLister::File}};
    const auto kindOf = [&tree](const QString &p) {
        if (tree.dirs.contains(p))
            return PathKind::Directory;
        if (p == QStringLiteral("/home/u/x.seq") || p == QStringLiteral("/home/u/照片/A.txt"))
            return PathKind::File;
        return PathKind::Missing;
    };
    // Relative paths against the working directory; a folder with a trailing
    // slash; a file named twice and also inside the named folder; two missing.
    const OpenedPaths got = collectOpenedPaths(
        {QStringLiteral("照片/"), QStringLiteral("nope"), QStringLiteral("../u/x.seq"),
         QStringLiteral("/home/u/照片/A.txt"), QStringLiteral("/gone/y"), QStringLiteral("x.seq")},
        QStringLiteral("/home/u"), kindOf, tree);
    QCOMPARE(got.missing, (QStringList{"nope", "/gone/y"}));
    // Files of the folder (hidden ones too, no subfolder) and the file, each
    // once, in the directory scan's order.
    QStringList expected{"/home/u/x.seq", "/home/u/照片/.hidden", "/home/u/照片/A.txt", "/home/u/照片/b.JPG"};
    sortPaths(expected);
    QCOMPARE(got.files, expected);
}

void TestCommandLine::urls_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("path");
    QTest::newRow("local") << QUrl::fromLocalFile("/home/u/照片/a b.jpg") << "/home/u/照片/a b.jpg";
    QTest::newRow("encoded by a file manager") << QUrl("file:///tmp/%E5%BC%A0%E4%B8%89.jpg") << "/tmp/张三.jpg";
    QTest::newRow("name that is not UTF-8") << QUrl("file:///tmp/%D5%C5.jpg")
                                            << decodeFileName(QByteArray("/tmp/\xd5\xc5.jpg"));
    QTest::newRow("localhost") << QUrl("file://localhost/tmp/a") << "/tmp/a";
    QTest::newRow("other host") << QUrl("file://server/share/a") << QString();
    QTest::newRow("web") << QUrl("https://example.org/a.jpg") << QString();
    QTest::newRow("sftp") << QUrl("sftp://host/home/a.jpg") << QString();
}

void TestCommandLine::urls()
{
    QFETCH(QUrl, url);
    QFETCH(QString, path);
    QCOMPARE(localPathOfUrl(url), path);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

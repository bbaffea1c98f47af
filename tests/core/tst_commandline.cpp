/*
 * Checks that parseCommandLine turns an argument list into an action, paths, table options, or a
 * batch of naming steps with its choices, and that malformed lists give Error with a message.
 * describe() flattens a parsed batch into one line that can be compared, and TreeLister stands in
 * for the disk so that collectOpenedPaths runs over a small tree held in memory, together with a
 * kind function. typeMask and localPathOfUrl each get a table of rows of their own.
 */
#include "core/commandline.h"
#include "core/filenamebytes.h"

#include <QMap>
#include <QUrl>
#include <QtTest>

#include <climits>

namespace {

// A small tree held in memory: directory -> entries.
class TreeLister : public DirectoryLister
{
public:
    // Keys are directory paths without a trailing slash.
    QMap<QString, std::vector<Entry>> dirs;
    bool list(const QString &dir, std::vector<Entry> &out) override
    {
        // One trailing slash is dropped, except from "/" itself, so "照片/" finds the same entry as
        // "照片".
        QString key = dir;
        if (key.size() > 1 && key.endsWith(QLatin1Char('/')))
            key.chop(1);
        const auto it = dirs.constFind(key);
        // An unknown directory makes the listing fail and leaves out untouched.
        if (it == dirs.cend())
            return false;
        // The caller's list is replaced, not appended to.
        out = *it;
        return true;
    }
};

// The steps of a batch in a line: kind(values,flags)|… then the choices.
QString describe(const CommandLine &cl)
{
    QStringList steps;
    // Steps appear in the order given and are separated by '|'; within a step, its values and any
    // flags that are set are joined by ','.
    for (const NamingStep &s : cl.steps) {
        QStringList v;
        switch (s.kind) {
        case NamingStep::Template:
            v << "template" << s.templateText;
            break;
        case NamingStep::Number:
            v << "number" << s.prefix << s.startText << QString::number(s.increment);
            break;
        case NamingStep::Replace:
            v << "replace" << s.replace.find << s.replace.replacement;
            if (s.replace.regex)
                v << "regex";
            if (!s.replace.caseSensitive)
                v << "icase";
            if (s.replace.firstOnly)
                v << "first";
            break;
        case NamingStep::Case:
            // caseMode and encoding are written as enum numbers; the rows below show upper as 0
            // and lower as 1, and GBK as 0, big5 as 1 and Shift_JIS as 2.
            v << "case" << QString::number(int(s.caseMode));
            break;
        case NamingStep::Repair:
            v << "repair" << (s.encoding ? QString::number(int(*s.encoding)) : QStringLiteral("auto"));
            break;
        case NamingStep::Table:
            v << "table" << s.table.file << s.table.sheet << s.table.oldColumn << s.table.newColumn
              << QString::number(s.table.headerRow);
            if (!s.table.lookupTemplate.isEmpty())
                v << "lookup " + s.table.lookupTemplate;
            if (s.table.contains)
                v << "contains";
            if (s.table.replacePart)
                v << "part";
            break;
        }
        // The range is written only when it differs from the default of 1 to INT_MAX, so
        // "--rows=3-" shows 3-2147483647.
        if (s.firstRow != 1 || s.lastRow != INT_MAX)
            v << QStringLiteral("rows %1-%2").arg(s.firstRow).arg(s.lastRow);
        steps << v.join(QLatin1Char(','));
    }
    // Mode and output come first, as numbers: -a gives mode 1, --copy-to mode 2 and -u mode 3,
    // while -j gives output 1 and --csv output 2.
    QStringList choices{QString::number(int(cl.mode)), QString::number(int(cl.output))};
    if (cl.recursive)
        choices << "R";
    if (!cl.type.isEmpty())
        choices << "type " + cl.type;
    if (!cl.copyTo.isEmpty())
        choices << "to " + cl.copyTo;
    if (cl.overwrite)
        choices << "overwrite";
    if (cl.quiet)
        choices << "quiet";
    if (cl.numberCollisions)
        choices << "collisions";
    if (!cl.listFile.isEmpty())
        choices << "list " + cl.listFile;
    // A batch with no steps begins with " ; ".
    return steps.join(QLatin1Char('|')) + QStringLiteral(" ; ") + choices.join(QLatin1Char(','));
}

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
    void batch_data();
    void batch();
    void typeMasks_data();
    void typeMasks();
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
    // Help wins over everything else and leaves no paths.
    QTest::newRow("help") << QStringList{"a", "--help"} << int(CommandLine::Help) << QStringList{};
    QTest::newRow("short help") << QStringList{"-h"} << int(CommandLine::Help) << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << int(CommandLine::Version) << QStringList{};
    QTest::newRow("unknown option") << QStringList{"a", "--recursively"} << int(CommandLine::Error) << QStringList{};
    // Options that Qt itself would read are not accepted, so -platform is an unknown option.
    QTest::newRow("Qt option is unknown") << QStringList{"-platform", "xcb"} << int(CommandLine::Error) << QStringList{};
    // "--" ends the options, so every later word is a path even when it looks like an option.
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
    // An error message is set exactly when the action is Error.
    QCOMPARE(cl.error.isEmpty(), action != CommandLine::Error);
}

void TestCommandLine::texts()
{
    const CommandLine bad = parseCommandLine({QStringLiteral("--bogus")});
    // The error text is given in both Chinese and English.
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
    // Only the first '=' separates the option from its value, so the workbook name keeps its own
    // '='.
    QTest::newRow("sheets=") << QStringList{"--sheets=a=b.xls"} << int(CommandLine::Sheets) << "a=b.xls" << "" << 1;
    QTest::newRow("show table") << QStringList{"--show-table", "表.ods", "--sheet", "第一页"}
                                << int(CommandLine::ShowTable) << "表.ods" << "第一页" << 1;
    // The order of the options does not matter, and a value may begin with a dash.
    QTest::newRow("sheet first, value with a dash")
        << QStringList{"--sheet", "-页-", "--header-row=4", "--show-table=t.csv"} << int(CommandLine::ShowTable)
        << "t.csv" << "-页-" << 4;
    QTest::newRow("help wins") << QStringList{"--show-table", "t.csv", "--help"} << int(CommandLine::Help) << ""
                               << "" << 1;
    // Each row from here on must fail: a missing value, --show-table without --sheet or --sheet
    // without it, --sheet beside --sheets, both actions at once, paths beside them, or a header
    // row that is not a positive number.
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
    // headerRow defaults to 1, and an error leaves it at 1.
    QCOMPARE(cl.headerRow, headerRow);
    QVERIFY(cl.paths.isEmpty());
    QCOMPARE(cl.error.isEmpty(), action != CommandLine::Error);
    if (action == CommandLine::Error)
        QVERIFY2(cl.error.contains(QStringLiteral("namesmith --help")), qPrintable(cl.error));
}

// Options of the command line: the steps in the order given, each modifier
// with its own step, flags written together.
void TestCommandLine::batch_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("steps");  // describe() of the result; empty for an error
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("template") << QStringList{"-t", "{原名}_{编号}", "照片"} << "template,{原名}_{编号} ; 0,0"
                              << QStringList{"照片"};
    QTest::newRow("in the order given")
        << QStringList{"a", "--case", "upper", "-n", "x", "01", "2", "--replace=b"}
        << "" << QStringList{};
    QTest::newRow("order kept, values may start with a dash")
        << QStringList{"a", "--case", "upper", "-n", "-", "01", "2", "-r", "-x", "-y", "-t", "{原名}"}
        << "case,0|number,-,01,2|replace,-x,-y|template,{原名} ; 0,0" << QStringList{"a"};
    // -E before the first -r attaches to that step, and so does -i right after it; --first after
    // the second -r attaches to the second step.
    QTest::newRow("modifiers before and after their step")
        << QStringList{"-E", "-r", "a", "b", "-i", "-r", "c", "d", "--first", "p"}
        << "replace,a,b,regex,icase|replace,c,d,first ; 0,0" << QStringList{"p"};
    // Without -i, matching keeps letter case, so no icase flag appears.
    QTest::newRow("letter case counts by default") << QStringList{"-r", "a", "b", "p"} << "replace,a,b ; 0,0"
                                                   << QStringList{"p"};
    QTest::newRow("table and its options")
        << QStringList{"--sheet", "页", "-T", "t.xlsx", "--old-column", "A", "--new-column=C", "--header-row", "3",
                       "--contains", "--replace-part", "p"}
        << "table,t.xlsx,页,A,C,3,contains,part ; 0,0" << QStringList{"p"};
    // --lookup gives the table step a template while the old and new columns stay empty and the
    // header row stays at 1.
    QTest::newRow("table looked up by a template")
        << QStringList{"-T", "t.xlsx", "--lookup", "{孔位}", "p"} << "table,t.xlsx,,,,1,lookup {孔位} ; 0,0"
        << QStringList{"p"};
    QTest::newRow("lookup without table") << QStringList{"--lookup", "{孔位}", "-t", "x", "p"} << ""
                                          << QStringList{};
    // "auto" leaves the encoding unset, and the other names give enum numbers.
    QTest::newRow("repair names")
        << QStringList{"--repair", "Shift_JIS", "--repair", "auto", "--repair=GBK", "--repair", "big5", "p"}
        << "repair,2|repair,auto|repair,0|repair,1 ; 0,0" << QStringList{"p"};
    // -Raq bundles R, a and q, and --csv sets output 2.
    QTest::newRow("flags together") << QStringList{"-Raq", "--csv", "-t", "x", "p"}
                                    << "template,x ; 1,2,R,quiet" << QStringList{"p"};
    // --rows applies to the template and number steps but not to the case step between them.
    QTest::newRow("rows for the ranged steps")
        << QStringList{"--rows", "2-5", "-t", "x", "-c", "lower", "-n", "", "1", "1", "p"}
        << "template,x,rows 2-5|case,1|number,,1,1,rows 2-5 ; 0,0" << QStringList{"p"};
    QTest::newRow("open range") << QStringList{"--rows=3-", "-t", "x", "p"}
                                << "template,x,rows 3-2147483647 ; 0,0" << QStringList{"p"};
    QTest::newRow("copy, overwrite, list, json")
        << QStringList{"--copy-to", "out", "--overwrite", "--list", "l.xls", "-j", "--type", "图片文件", "-t", "x", "p"}
        << "template,x ; 2,1,type 图片文件,to out,overwrite,list l.xls" << QStringList{"p"};
    // The later of --overwrite and --no-overwrite wins.
    QTest::newRow("no overwrite wins when last") << QStringList{"--copy-to", "o", "--overwrite", "--no-overwrite", "p"}
                                                 << " ; 2,0,to o" << QStringList{"p"};
    QTest::newRow("collisions") << QStringList{"-t", "x", "--number-collisions", "p"}
                                << "template,x ; 0,0,collisions" << QStringList{"p"};
    // -u on its own is accepted without paths; with paths or with -a it is an error.
    QTest::newRow("undo alone") << QStringList{"-u"} << " ; 3,0" << QStringList{};
    QTest::newRow("undo with paths") << QStringList{"-u", "p"} << "" << QStringList{};
    QTest::newRow("apply and undo") << QStringList{"-a", "-u"} << "" << QStringList{};
    // The remaining rows must fail: steps with no path, a modifier with no step to attach to, a
    // number step that is short or out of range, a malformed range, unknown names, a flag given a
    // value by '=', an unknown bundled letter, or --sheets beside steps.
    QTest::newRow("no path") << QStringList{"-t", "x"} << "" << QStringList{};
    QTest::newRow("regex without replace") << QStringList{"-E", "-t", "x", "p"} << "" << QStringList{};
    QTest::newRow("column without table") << QStringList{"--old-column", "A", "-t", "x", "p"} << ""
                                          << QStringList{};
    QTest::newRow("number needs three") << QStringList{"p", "-n", "a", "1"} << "" << QStringList{};
    QTest::newRow("step out of range") << QStringList{"-n", "a", "1", "0", "p"} << "" << QStringList{};
    QTest::newRow("bad rows") << QStringList{"--rows", "5", "-t", "x", "p"} << "" << QStringList{};
    QTest::newRow("unknown case") << QStringList{"-c", "camel", "p"} << "" << QStringList{};
    QTest::newRow("unknown encoding") << QStringList{"--repair", "koi8-r", "p"} << "" << QStringList{};
    QTest::newRow("unknown type") << QStringList{"--type", "图画", "p"} << "" << QStringList{};
    QTest::newRow("flag value by =") << QStringList{"--apply=yes", "p"} << "" << QStringList{};
    QTest::newRow("unknown letter among flags") << QStringList{"-Rx", "p"} << "" << QStringList{};
    QTest::newRow("sheets beside steps") << QStringList{"--sheets", "t.xls", "-t", "x"} << "" << QStringList{};
}

void TestCommandLine::batch()
{
    QFETCH(QStringList, args);
    QFETCH(QString, steps);
    QFETCH(QStringList, paths);
    const CommandLine cl = parseCommandLine(args);
    // An empty expected description marks a row that must fail with a message starting "namesmith:
    // ".
    if (steps.isEmpty()) {
        QCOMPARE(int(cl.action), int(CommandLine::Error));
        QVERIFY2(cl.error.startsWith(QStringLiteral("namesmith: ")), qPrintable(cl.error));
        return;
    }
    QVERIFY2(cl.error.isEmpty(), qPrintable(cl.error));
    QCOMPARE(int(cl.action), int(CommandLine::Batch));
    QCOMPARE(describe(cl), steps);
    QCOMPARE(cl.paths, paths);
}

// --type takes the 目录 dialog's names and masks of one's own.
void TestCommandLine::typeMasks_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("mask");
    QTest::newRow("pictures") << "图片文件" << "*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif;*.heic;*.heif;*.avif";
    QTest::newRow("traces") << "测序图谱文件" << "*.ab1";
    QTest::newRow("entry with its mask") << "文本文件(*.txt)" << "*.txt";
    QTest::newRow("entry without its mask") << "tiff" << "*.tif";
    QTest::newRow("all files") << "全部文件" << "*.*";
    // Masks you write yourself are lowercased, and bare extensions gain "*." and lose surrounding
    // spaces; a wildcard inside a name, a path or an unknown word gives an empty mask.
    QTest::newRow("own masks") << "*.JPG;*.ab1" << "*.jpg;*.ab1";
    QTest::newRow("bare extensions") << "jpg; .ab1" << "*.jpg;*.ab1";
    QTest::newRow("unknown word") << "图画" << "";
    QTest::newRow("a wildcard inside") << "*.j*g" << "";
    QTest::newRow("a path") << "a/b" << "";
}

void TestCommandLine::typeMasks()
{
    QFETCH(QString, type);
    QFETCH(QString, mask);
    QCOMPARE(typeMask(type), mask);
}

void TestCommandLine::collect()
{
    TreeLister tree;
    using E = DirectoryLister::Entry;
    // The scanned folder holds an upper-case file name, a subfolder, a hidden file, and the A.txt
    // that is also named directly.
    tree.dirs[QStringLiteral("/home/u/照片")] = {E{"b.JPG", DirectoryLister::File}, E{"sub", DirectoryLister::Directory},
                                                E{".hidden", DirectoryLister::File}, E{"A.txt", DirectoryLister::File}};
    tree.dirs[QStringLiteral("/home/u/照片/sub")] = {E{"deep.jpg", DirectoryLister::File}};
    // Stands in for the file system's kind check: listed directories, two known files, and
    // everything else missing.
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
    // Missing paths are reported as they were given, with relative ones left unresolved, in
    // argument order.
    QCOMPARE(got.missing, (QStringList{"nope", "/gone/y"}));
    // Files of the folder (hidden ones too, no subfolder) and the file, each
    // once, in the directory scan's order.
    QStringList expected{"/home/u/x.seq", "/home/u/照片/.hidden", "/home/u/照片/A.txt", "/home/u/照片/b.JPG"};
    // sortPaths fixes the expected order, and the repeated x.seq and A.txt add no second entry.
    sortPaths(expected);
    QCOMPARE(got.files, expected);
}

void TestCommandLine::urls_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("path");
    QTest::newRow("local") << QUrl::fromLocalFile("/home/u/照片/a b.jpg") << "/home/u/照片/a b.jpg";
    // Percent-encoded UTF-8 is decoded into the path.
    QTest::newRow("encoded by a file manager") << QUrl("file:///tmp/%E5%BC%A0%E4%B8%89.jpg") << "/tmp/张三.jpg";
    // Bytes that are not UTF-8 decode the same way as a file name read from disk.
    QTest::newRow("name that is not UTF-8") << QUrl("file:///tmp/%D5%C5.jpg")
                                            << decodeFileName(QByteArray("/tmp/\xd5\xc5.jpg"));
    // localhost counts as the local machine; any other host, and any scheme other than file, gives
    // an empty path.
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

// `namesmith [options] PATH...` run as a script runs it: the real program,
// without a display, on real files in a temporary folder. What it prints is
// read back by Python's json module and by xlrd where they are the truth.
#include "core/commandline.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// exitCode stays -1 when the program timed out or did not exit normally, and out and err are then
// empty.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Removes the display variables so that the program runs as it would on a machine without a
// screen.
QProcessEnvironment noDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Waits up to 50 seconds; the executable path comes from the build's NAMESMITH_EXE definition.
Run namesmith(const QStringList &args, const QString &cwd, QProcessEnvironment env = noDisplay())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(NAMESMITH_EXE), args);
    Run r;
    if (!p.waitForFinished(50000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Files are made and listed by their bytes: some names are not UTF-8.
bool makeFile(const QByteArray &path, const QByteArray &content = QByteArray())
{
    // O_EXCL makes the call fail if the name already exists, so two rows naming one file are
    // caught while the test is set up.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    // A partial write counts as failure, and so does a failing close.
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

// Returns raw bytes without decoding, sorted by byte value, so comparisons do not depend on
// readdir order.
QByteArrayList listing(const QByteArray &dir)
{
    QByteArrayList names;
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return names;
    while (dirent *e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            names << n;
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray readAll(const QByteArray &path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return out;
    char buf[4096];
    // Reads until the end of the file or an error; a file that cannot be opened gives an empty
    // result.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

// Runs a Python script with the Debian interpreter (its modules) on stdin.
QByteArray python(const QString &script, const QByteArray &input, bool *ok)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    p.write(input);
    p.closeWriteChannel();
    *ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // stderr is appended to stdout so that a Python traceback shows up in the QVERIFY2 message; ok
    // needs exit status 0.
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// Sorting the UTF-8 bytes gives the same order listing produces, so the two lists compare equal
// entry by entry.
QByteArrayList bytesList(const QStringList &names)
{
    QByteArrayList out;
    for (const QString &n : names)
        out << n.toUtf8();
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void table_data();
    void table();
    void badInput_data();
    void badInput();
    void copyTo();
    void jsonLines();
    void rawBytesKept();
    void listSaved();
    void noGuiLoaded();
    void helpListsEveryOption();
    void interruptedRun();
    void undoRoundTrip();
};

// Each step alone and chained, planned (nothing moves) and applied.
void TestCli::steps_data()
{
    // Each row's files are created with their own names as content; the plan runs first, then the
    // same arguments with --apply.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("after");      // the folder after --apply
    QTest::addColumn<QStringList>("planLines");  // lines the plan prints

    const QStringList shots{"IMG_0001.jpg", "IMG_0002.jpg", "notes.txt"};
    QTest::newRow("template") << shots << QStringList{"-t", "{原名}_{编号:01}"} << 0
                              << QStringList{"IMG_0001_01.jpg", "IMG_0002_02.jpg", "notes_03.txt"}
                              << QStringList{"IMG_0001.jpg → IMG_0001_01.jpg  待换名", "按模板生成 3 个文件名"};
    // --rows 2- leaves row 1 as it is and numbers from 1 starting at row 2, so IMG_0002.jpg
    // becomes x1.jpg and notes.txt becomes x2.txt.
    QTest::newRow("template on a range of rows")
        << shots << QStringList{"--template", "x{编号}", "--rows", "2-"} << 0
        << QStringList{"IMG_0001.jpg", "x1.jpg", "x2.txt"}
        << QStringList{"IMG_0001.jpg  保持不变", "IMG_0002.jpg → x1.jpg  待换名"};
    // Start 007, step 2: the rows become 007, 009 and 011, and the width of three digits is kept.
    QTest::newRow("numbering") << shots << QStringList{"-n", "样品", "007", "2"} << 0
                               << QStringList{"样品007.jpg", "样品009.jpg", "样品011.txt"}
                               << QStringList{"notes.txt → 样品011.txt  待换名", "自动编号 3 个文件名"};
    QTest::newRow("replace, letter case counts")
        << shots << QStringList{"-r", "img", "pic"} << 0 << shots << QStringList{"替换 0 个文件名"};
    QTest::newRow("replace ignoring case, first only")
        << QStringList{"a-a-a.txt"} << QStringList{"-r", "A", "b", "-i", "--first"} << 0
        << QStringList{"b-a-a.txt"} << QStringList{"a-a-a.txt → b-a-a.txt  待换名"};
    QTest::newRow("regular expression")
        << shots << QStringList{"--regex", "-r", "IMG_0*(\\d+)", "photo-\\1"} << 0
        << QStringList{"notes.txt", "photo-1.jpg", "photo-2.jpg"} << QStringList{"替换 2 个文件名"};
    QTest::newRow("upper case") << QStringList{"straße.txt"} << QStringList{"-c", "upper"} << 0
                                << QStringList{"STRASSE.txt"} << QStringList{"改变 1 个文件名的大小写"};
    QTest::newRow("title case") << QStringList{"hello_world.txt"} << QStringList{"--case=title"} << 0
                                << QStringList{"Hello_World.txt"} << QStringList{};
    // Only the name written with Latin-1 letters changes; Größe.jpg stays as it is.
    QTest::newRow("repair of a name misread as Latin-1")
        << QStringList{"ÕÅÈý.jpg", "Größe.jpg"} << QStringList{"--repair", "gb18030"} << 0
        << QStringList{"Größe.jpg", "张三.jpg"} << QStringList{"修复 1 个文件名，1 个保持原样"};
    QTest::newRow("repair, encoding found") << QStringList{"ÕÅÈý.jpg"} << QStringList{"--repair", "auto"} << 0
                                            << QStringList{"张三.jpg"} << QStringList{};
    // Each step reads the names the one before left.
    QTest::newRow("replace then title case")
        << shots << QStringList{"-r", "IMG", "photo", "-c", "title"} << 0
        << QStringList{"Notes.txt", "Photo_0001.jpg", "Photo_0002.jpg"}
        << QStringList{"IMG_0001.jpg → Photo_0001.jpg  待换名", "替换 2 个文件名", "改变 3 个文件名的大小写"};
    // The template first gives IMG_0001-jpg.jpg, and replacing -jpg with nothing restores the
    // name, so only notes.txt ends up changed.
    QTest::newRow("template then replace")
        << shots << QStringList{"-t", "{原名}-{后缀}", "-r", "-jpg", ""} << 0
        << QStringList{"IMG_0001.jpg", "IMG_0002.jpg", "notes-txt.txt"}
        << QStringList{"IMG_0001.jpg  保持不变", "notes.txt → notes-txt.txt  待换名"};
    QTest::newRow("only pictures, with subfolders")
        << QStringList{"a.jpg", "b.txt"} << QStringList{"--type", "图片文件", "-R", "-t", "p_{原名}"} << 0
        << QStringList{"b.txt", "p_a.jpg"} << QStringList{"a.jpg → p_a.jpg  待换名"};
    // Two rows aiming at one name: marked, and the second one fails the run.
    QTest::newRow("duplicate refused") << shots << QStringList{"-t", "same"} << 1
                                       << QStringList{"IMG_0002.jpg", "same.jpg", "same.txt"}
                                       << QStringList{"IMG_0001.jpg → same.jpg  重复（新名称重复：另有一行也改成这个名字）"};
    // The second row aiming at same.jpg gets the suffix _1.
    QTest::newRow("duplicates numbered")
        << shots << QStringList{"-t", "same", "--number-collisions"} << 0
        << QStringList{"same.jpg", "same.txt", "same_1.jpg"}
        << QStringList{"IMG_0002.jpg → same_1.jpg  待换名", "按模板生成 3 个文件名，1 个重名已加序号"};
    // An existing file is never replaced.
    QTest::newRow("existing target refused")
        << QStringList{"a.jpg", "b.JPG", "taken.jpg"} << QStringList{"--type", "jpg", "-t", "taken"} << 1
        << QStringList{"a.jpg", "taken.JPG", "taken.jpg"}
        << QStringList{"a.jpg → taken.jpg  已存在（已有同名文件：换名时这一行会失败）", "taken.jpg  保持不变"};
    QTest::newRow("no step: all stay") << shots << QStringList{"-R"} << 0 << shots
                                       << QStringList{"notes.txt  保持不变", "共 3 个文件，0 个待换名（只是计划，没有改动文件；--apply 换名）"};
}

void TestCli::steps()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, after);
    QFETCH(QStringList, planLines);

    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    for (const QString &f : files)
        QVERIFY(makeFile(dir + '/' + f.toUtf8(), f.toUtf8()));
    const QByteArrayList before = listing(dir);

    // No data row carries --apply, so the plan run never moves files.
    QStringList planArgs = args;
    planArgs.removeAll(QStringLiteral("--apply"));
    const Run plan = namesmith(planArgs + QStringList{QStringLiteral(".")}, tmp.path());
    // -1 here means the plan timed out or crashed, and stderr explains why.
    QVERIFY2(plan.exitCode >= 0, plan.err.constData());
    QCOMPARE(listing(dir), before);  // a plan changes nothing
    const QStringList printed = QString::fromUtf8(plan.out).split(QLatin1Char('\n'));
    for (const QString &line : planLines)
        QVERIFY2(printed.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + QString::fromUtf8(plan.out)));
    // The plan's exit status already reports refusals such as duplicates, before anything is
    // applied.
    QCOMPARE(plan.exitCode, exitCode);

    const Run run = namesmith(planArgs + QStringList{QStringLiteral("--apply"), QStringLiteral(".")}, tmp.path());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(listing(dir), bytesList(after));
    // Every file moved whole: its content is its first name.
    for (const QString &f : files) {
        // Each file's content is its original name, so finding each original content among the
        // files shows that nothing was lost or overwritten.
        const QByteArray content = f.toUtf8();
        bool found = false;
        for (const QByteArray &n : listing(dir))
            found = found || readAll(dir + '/' + n) == content;
        QVERIFY2(found, qPrintable(f));
    }
}

// 对应表 from a workbook LibreOffice wrote (tests/data/make_plate_map.sh).
void TestCli::table_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("planLines");

    // TEST_DATA_DIR comes from the build.
    const QString map = QStringLiteral(TEST_DATA_DIR "/plate_map.xlsx");
    QTest::newRow("by field names")
        << QStringList{"A01.ab1", "B02.ab1", "C03.ab1"}
        << QStringList{"-T", map, "--old-column", "孔位", "--new-column", "样品"}
        << QStringList{"A01.ab1 → 甲样.ab1  待换名", "C03.ab1  保持不变", "使用对应表对应 2 个文件"};
    QTest::newRow("by column letters, options before the table")
        << QStringList{"A01.ab1"} << QStringList{"--old-column", "A", "--new-column", "C", "--table", map}
        << QStringList{"A01.ab1 → 甲样.ab1  待换名"};
    // --contains matches the code 1120 inside run_1120_x.ab1, but not inside run_11200.ab1.
    QTest::newRow("code inside the name, only that part replaced")
        << QStringList{"run_1120_x.ab1", "run_11200.ab1"}
        << QStringList{"-T", map, "--old-column", "代码", "--new-column", "样品", "--contains", "--replace-part"}
        << QStringList{"run_1120_x.ab1 → run_甲样_x.ab1  待换名", "run_11200.ab1  保持不变"};
    // {原名:1-3} looks up the first three characters, so A01_run.ab1 is found as A01.
    QTest::newRow("looked up by a template's text")
        << QStringList{"A01_run.ab1", "B02_x.ab1", "Z.ab1"}
        << QStringList{"-T", map, "--old-column", "孔位", "--new-column", "样品", "--lookup", "{原名:1-3}"}
        << QStringList{"A01_run.ab1 → 甲样.ab1  待换名", "Z.ab1  保持不变", "使用对应表对应 2 个文件"};
    QTest::newRow("nothing matched, and why")
        << QStringList{"A01.txt"} << QStringList{"-T", map, "--old-column", "样品", "--new-column", "孔位"}
        << QStringList{"A01.txt  保持不变"};
}

void TestCli::table()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, args);
    QFETCH(QStringList, planLines);
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    for (const QString &f : files)
        QVERIFY(makeFile(dir + '/' + f.toUtf8()));
    // Only the plan runs, so the listing check below expects every file unchanged.
    const Run r = namesmith(args + QStringList{QStringLiteral(".")}, tmp.path());
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QStringList printed = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
    for (const QString &line : planLines)
        QVERIFY2(printed.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + QString::fromUtf8(r.out)));
    QCOMPARE(listing(dir), bytesList(files));
}

// Bad input: the 提示 box's Chinese words on standard error, exit status 2,
// nothing touched.
void TestCli::badInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "."} << "未知选项 --frobnicate";
    QTest::newRow("missing value") << QStringList{".", "--template"} << "选项 --template 缺少参数";
    QTest::newRow("bad template") << QStringList{"-t", "{原名", "."} << "模板有误：";
    QTest::newRow("unknown field") << QStringList{"-t", "{没有这个}", "."} << "模板有误：";
    QTest::newRow("bad pattern") << QStringList{"-E", "-r", "(", "x", "."} << "正则表达式有误：";
    QTest::newRow("bad start number") << QStringList{"-n", "a", "1x", "1", "."} << "起始编号只允许数字";
    QTest::newRow("bad case") << QStringList{"-c", "shout", "."} << "--case 只能是 upper、lower 或 title";
    QTest::newRow("unknown type") << QStringList{"--type", "图画", "-t", "x", "."} << "未知的文件类型“图画”";
    QTest::newRow("path missing") << QStringList{"-t", "x", "没有的目录"} << "以下路径不存在：\n没有的目录";
    QTest::newRow("no paths") << QStringList{"-t", "x"} << "没有给出文件或目录";
    // a.jpg is the file badInput creates with text that is not a workbook.
    QTest::newRow("table that is no table") << QStringList{"-T", "a.jpg", "-t", "x", "."} << "a.jpg";
    QTest::newRow("table missing") << QStringList{"-T", "没有.xlsx", "."} << "没有.xlsx";
    QTest::newRow("sheet missing") << QStringList{"-T", TEST_DATA_DIR "/plate_map.xlsx", "--sheet", "无此页", "."}
                                   << "无此页";
    QTest::newRow("column missing") << QStringList{"-T", TEST_DATA_DIR "/plate_map.xlsx", "--old-column", "条码", "."}
                                    << "条码";
    QTest::newRow("copy target missing") << QStringList{"-t", "x", "--copy-to", "无处", "."} << "目录不存在：无处";
    QTest::newRow("two actions") << QStringList{"-a", "--copy-to", "/tmp", "."} << "只能选一个";
}

void TestCli::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    // The working folder holds one file, so paths such as . and a.jpg exist.
    QVERIFY(makeFile(dir + "/a.jpg", "not a workbook"));
    const Run r = namesmith(args, tmp.path());
    // Exit status 2, empty stdout and an unchanged folder together show the input was refused
    // before any work was done.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QCOMPARE(listing(dir), QByteArrayList{"a.jpg"});
}

// 改名另存: copies under the new names, the originals stay; a copy that
// would replace a file is made only with --overwrite.
void TestCli::copyTo()
{
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    QVERIFY(::mkdir(dir + "/src", 0755) == 0);
    QVERIFY(::mkdir(dir + "/out", 0755) == 0);
    QVERIFY(makeFile(dir + "/src/a.txt", "A"));
    QVERIFY(makeFile(dir + "/src/b.txt", "B"));
    QVERIFY(makeFile(dir + "/out/new_b.txt", "old"));

    const QStringList args{"-t", "new_{原名}", "--copy-to", "out", "src"};
    // The first run passes no overwrite option. It refuses everything: new_a.txt is not made
    // either, and new_b.txt keeps its content.
    Run r = namesmith(args, tmp.path());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("将覆盖 1 个已有文件")), r.err.constData());
    QCOMPARE(listing(dir + "/out"), QByteArrayList{"new_b.txt"});
    QCOMPARE(readAll(dir + "/out/new_b.txt"), QByteArray("old"));

    r = namesmith(args + QStringList{"--no-overwrite"}, tmp.path());
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(readAll(dir + "/out/new_b.txt"), QByteArray("old"));

    // Only with --overwrite does the run succeed. Both copies then hold their sources' content,
    // and the source folder is left as it was.
    r = namesmith(args + QStringList{"--overwrite"}, tmp.path());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("src/a.txt → new_a.txt  成功"), r.out.constData());
    QCOMPARE(listing(dir + "/out"), (QByteArrayList{"new_a.txt", "new_b.txt"}));
    QCOMPARE(readAll(dir + "/out/new_a.txt"), QByteArray("A"));
    QCOMPARE(readAll(dir + "/out/new_b.txt"), QByteArray("B"));
    QCOMPARE(listing(dir + "/src"), (QByteArrayList{"a.txt", "b.txt"}));
}

// One JSON object a line, as Python's json module reads them.
void TestCli::jsonLines()
{
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    // A double quote and a tab in names check JSON escaping on the way out.
    QVERIFY(makeFile(dir + "/say \"hi\".txt"));
    QVERIFY(makeFile(dir + "/tab\there.txt"));
    QVERIFY(makeFile(dir + "/keep.txt"));
    QVERIFY(makeFile(dir + "/taken.txt"));
    // Two replacements run in one pass: "hi" becomes taken, and the name containing a tab becomes
    // 新.
    const Run r = namesmith({"--json", "-r", "\"hi\"", "taken", "-r", "tab\there", "新", "--apply", "."}, tmp.path());
    QCOMPARE(r.exitCode, 0);
    bool ok = false;
    const QByteArray result = python(QStringLiteral(
        "import json, sys\n"
        "for line in sys.stdin:\n"
        "    o = json.loads(line)\n"
        "    print(o['old'] + '|' + o['new'] + '|' + o['status'] + '|' + str('reason' in o))\n"), r.out, &ok);
    QVERIFY2(ok, result.constData());
    const QStringList lines = QString::fromUtf8(result).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per file, four in all, and none of them carries a reason field.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.contains(QStringLiteral("keep.txt|keep.txt|保持不变|False")));
    QVERIFY(lines.contains(QStringLiteral("tab\there.txt|新.txt|成功|False")));
    QVERIFY(lines.contains(QStringLiteral("taken.txt|taken.txt|保持不变|False")));
    QVERIFY2(lines.contains(QStringLiteral("say \"hi\".txt|say taken.txt|成功|False")), result.constData());
    QVERIFY(r.err.contains("成功替换 2 个文件"));
}

// A name that is not UTF-8 is renamed under its exact bytes and printed
// losslessly: \xNN in the text, the bytes in *_base64.
void TestCli::rawBytesKept()
{
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    // \xff is never valid UTF-8, so this name cannot be decoded.
    QVERIFY(makeFile(dir + "/\xd5\xc5_\xff.txt", "x"));
    const Run r = namesmith({"-j", "-t", "{原名}_ok", "-a", "."}, tmp.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(listing(dir), QByteArrayList{"\xd5\xc5_\xff_ok.txt"});
    bool ok = false;
    const QByteArray result = python(QStringLiteral(
        "import json, sys, base64\n"
        "o = json.loads(sys.stdin.readline())\n"
        "sys.stdout.buffer.write(base64.b64decode(o['old_base64']) + b'|' + base64.b64decode(o['new_base64'])"
        " + b'|' + o['old'].encode())\n"), r.out, &ok);
    QVERIFY2(ok, result.constData());
    // The base64 fields give back the exact bytes, while old gives the text with each byte spelled
    // as \xNN.
    QCOMPARE(result, QByteArray("\xd5\xc5_\xff.txt|\xd5\xc5_\xff_ok.txt|\\xd5\\xc5_\\xff.txt"));
    ::unlink(dir + "/\xd5\xc5_\xff_ok.txt");  // QTemporaryDir cannot name it
}

// --list saves the list as 保存列表 does; xlrd reads it back.
void TestCli::listSaved()
{
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    QVERIFY(::mkdir(dir + "/in", 0755) == 0);
    QVERIFY(makeFile(dir + "/in/a.jpg"));
    // -q keeps stdout empty; --list writes the saved list into the working folder.
    const Run r = namesmith({"-t", "照片_{原名}", "-a", "-q", "--list", "list.xls", "in"}, tmp.path());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.isEmpty());
    bool ok = false;
    const QByteArray result = python(QStringLiteral(
        "import xlrd\n"
        "s = xlrd.open_workbook('%1').sheet_by_index(0)\n"
        "print('|'.join(str(c.value) for c in s.row(1)))\n").arg(tmp.filePath(QStringLiteral("list.xls"))),
        QByteArray(), &ok);
    // When xlrd is missing the test is skipped rather than failed.
    if (!ok && result.contains("No module named"))
        QSKIP("python3-xlrd is not installed");
    QVERIFY2(ok, result.constData());
    QVERIFY2(result.contains("|照片_a|照片_a|.jpg|"), result.constData());
    QVERIFY2(result.contains("|成功"), result.constData());
}

// The command line starts no GUI: no display is needed and no platform
// plugin is ever looked for.
void TestCli::noGuiLoaded()
{
    QTemporaryDir tmp;
    QVERIFY(makeFile(QFile::encodeName(tmp.path()) + "/a.txt"));
    QProcessEnvironment env = noDisplay();
    // QT_DEBUG_PLUGINS makes Qt log each plugin lookup to stderr, so a platform plugin lookup
    // would leave platforms or qpa there.
    env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
    const Run r = namesmith({"-t", "b", "."}, tmp.path(), env);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains("a.txt → b.txt  待换名"));
    QVERIFY2(!r.err.contains("platforms"), r.err.constData());
    QVERIFY2(!r.err.contains("qpa"), r.err.constData());
}

// Scripts and the manual pages rely on these names.
void TestCli::helpListsEveryOption()
{
    const Run r = namesmith({"--help"}, QDir::tempPath());
    QCOMPARE(r.exitCode, 0);
    const QString help = QString::fromUtf8(r.out);
    const QStringList options{
        "-t, --template", "-n, --number", "-r, --replace", "-E, --regex", "-i, --ignore-case", "--first",
        "-c, --case", "--repair", "-T, --table", "--sheet", "--old-column", "--new-column", "--header-row",
        "--contains", "--replace-part", "--lookup", "-R, --recursive", "--type", "-a, --apply", "--copy-to",
        "--overwrite", "--no-overwrite", "-u, --undo", "--list", "-j, --json", "--csv", "-q, --quiet",
        "-h, --help", "-V, --version", "--sheets", "--show-table", "--rows", "--number-collisions"};
    for (const QString &o : options)
        QVERIFY2(help.contains(o), qPrintable(o));
    // And the parser takes each option the help names.
    const QRegularExpression named(QStringLiteral("(--[a-z-]+)"));
    for (auto it = named.globalMatch(help); it.hasNext();) {
        const QString o = it.next().captured(1);
        // A bare -- in the text is not an option.
        if (o == QLatin1String("--"))
            continue;
        // An option given alone may lack its value, so only the unknown-option message counts as
        // failure.
        const CommandLine cl = parseCommandLine({o});
        QVERIFY2(!cl.error.contains(QStringLiteral("未知选项")), qPrintable(o));
    }
}

// Ctrl+C in the middle of a run: the file being moved finishes, the rest
// stay, every line tells which, and the status is 130.
void TestCli::interruptedRun()
{
    QTemporaryDir tmp;
    const QByteArray dir = QFile::encodeName(tmp.path());
    // Many files make the run last long enough for the signal to land in the middle; six-digit
    // padding makes f000000 sort first.
    const int n = 100000;
    for (int i = 0; i < n; ++i)
        QVERIFY(makeFile(dir + "/f" + QByteArray::number(i).rightJustified(6, '0')));
    QTemporaryDir state;
    QProcessEnvironment env = noDisplay();
    // Both this run and the later --undo use the same private state folder, kept apart from the
    // user's.
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(tmp.path());
    p.start(QStringLiteral(NAMESMITH_EXE), {"-t", "g{原名}", "-a", "."});
    QVERIFY(p.waitForStarted());
    // The first row moves first; stop as soon as it has.
    const QByteArray first = dir + "/gf000000";
    struct stat st;
    QElapsedTimer waited;
    waited.start();
    // Polls every 200 µs for up to 30 seconds, or until the process ends.
    while (::lstat(first.constData(), &st) != 0 && waited.elapsed() < 30000 && p.state() == QProcess::Running)
        QThread::usleep(200);
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(30000));
    const QByteArray out = p.readAllStandardOutput();
    // If the run finished before the signal arrived, there is nothing left to check.
    if (p.exitCode() == 0)
        QSKIP("the run ended before the interrupt arrived");
    QCOMPARE(p.exitCode(), 130);
    const QByteArrayList names = listing(dir);
    // The count is unchanged, so no file was lost or doubled by the interrupt.
    QCOMPARE(names.size(), n);
    const qsizetype moved = std::count_if(names.cbegin(), names.cend(), [](const QByteArray &b) { return b.startsWith('g'); });
    QVERIFY(moved >= 1);
    QVERIFY(moved < n);
    // Each file's line says either success or unprocessed, matching the folder exactly.
    QCOMPARE(out.count("  成功\n"), moved);
    QCOMPARE(out.count("  未处理\n"), n - moved);

    // What was renamed is in the journal: --undo takes it all back.
    const Run undo = namesmith({"--undo", "-q"}, QDir::tempPath(), env);
    QVERIFY2(undo.exitCode == 0, undo.err.constData());
    const QByteArrayList back = listing(dir);
    QCOMPARE(back.size(), n);
    QVERIFY(std::none_of(back.cbegin(), back.cend(), [](const QByteArray &b) { return b.startsWith('g'); }));
}

// --apply, then --undo from another process: every file back under its old
// name; a second --undo says there is nothing left.
void TestCli::undoRoundTrip()
{
    QTemporaryDir tmp;
    QTemporaryDir state;
    QProcessEnvironment env = noDisplay();
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    const QByteArray dir = QFile::encodeName(tmp.path());
    QVERIFY(::mkdir(dir + "/in", 0755) == 0);
    // Each file's content is its name, including the one whose name is not UTF-8.
    for (const QByteArray name : {"a.jpg", "b.jpg", "\xff.jpg"})
        QVERIFY(makeFile(dir + "/in/" + name, name));
    // The slash in the template moves each file into a new subfolder named after it: a.jpg becomes
    // a/a_x.jpg.
    Run r = namesmith({"-t", "{原名}/{原名}_x", "-a", "in"}, tmp.path(), env);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(listing(dir + "/in"), (QByteArrayList{"a", "b", "\xff"}));

    r = namesmith({"--undo"}, tmp.path(), env);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(r.out.contains("in/a/a_x.jpg → a.jpg  已撤销"), r.out.constData());
    QVERIFY2(r.out.contains("撤销 3 个文件"), r.out.constData());
    QCOMPARE(listing(dir + "/in"), (QByteArrayList{"a.jpg", "b.jpg", "\xff.jpg"}));
    // The file whose name is not UTF-8 comes back with its content as well as its name.
    QCOMPARE(readAll(dir + "/in/\xff.jpg"), QByteArray("\xff.jpg"));

    r = namesmith({"--undo"}, tmp.path(), env);
    // The second undo exits with 1 and leaves the folder as it is.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("已经撤销过了")), r.err.constData());
    QCOMPARE(listing(dir + "/in"), (QByteArrayList{"a.jpg", "b.jpg", "\xff.jpg"}));
    ::unlink(dir + "/in/\xff.jpg");  // QTemporaryDir cannot name it
}

// Runs the tests without a GUI application object, so the test program itself needs no display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

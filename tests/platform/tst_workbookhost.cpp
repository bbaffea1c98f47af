/*
 * Checks that WorkbookHost, which reads workbooks through a helper process, gives the same
 * formats, sheet names and cells as WorkbookReader does in-process. It also checks that open()
 * fails with a message naming the file and the reason when the helper crashes, runs out of memory
 * or CPU time, answers nonsense, or the file is absent. Files that begin with kTestMarker and a
 * word such as SLOW, ABORT, HOG, SPIN or GARBAGE steer the helper's behaviour. Each open()
 * replaces what was open before, so several tests reuse one host after a failure to show it
 * recovers. One test calls startLimitedChild and reapChild directly to see which descriptors and
 * limits a child gets.
 */
#include "core/errors.h"
#include "core/filenamebytes.h"
#include "platform/childprocess.h"
#include "workbooks/tablechild.h"
#include "platform/workbookhost.h"
#include "workbooks/workbookreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

QString fixture(const QString &name)
{
    // TEST_DATA_DIR must expand to a string literal, because it is joined to "/" by literal
    // concatenation inside QStringLiteral.
    return QStringLiteral(TEST_DATA_DIR "/") + name;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // An open failure or a short write aborts the whole run, since every later check would
    // otherwise read a wrong file.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Every cell of every sheet, as one text per sheet.
template <typename Book>
QStringList everyCell(Book &book)
{
    // Each sheet's text starts with its name and field names joined by '|'. Then comes one line
    // per record, with a '|' after every cell, so an empty cell still shows and a shifted column
    // changes the text.
    QStringList out;
    for (const QString &sheet : book.sheetNames()) {
        // openSheet must come first, because fieldNames, recordCount and cellText describe only
        // the sheet opened last.
        book.openSheet(sheet);
        QString text = sheet + QLatin1Char('|') + book.fieldNames().join(QLatin1Char('|'));
        for (qsizetype r = 0; r < book.recordCount(); ++r) {
            text += QLatin1Char('\n');
            for (int f = 0; f < book.fieldNames().size(); ++f)
                text += book.cellText(r, f) + QLatin1Char('|');
        }
        out << text;
    }
    return out;
}

// Returns the CommandError message from open(), or an empty string when open succeeds; exceptions
// of other types pass through to the test.
QString failureOf(WorkbookHost &host, const QString &path)
{
    try {
        host.open(path);
    } catch (const CommandError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestWorkbookHost : public QObject
{
    Q_OBJECT
private slots:
    void readsAsTheReaderDoes_data();
    void readsAsTheReaderDoes();
    void textTableInHelper();
    void lookupAndFields();
    void longColumnsCrossWhole();
    void misbehavingHelper_data();
    void misbehavingHelper();
    void waitingKeepsTicking();
    void childSeesOnlyItsDescriptorsAndLimits();
    void fileNameWithOddBytes();
    void missingHelperOrFile();
};

void TestWorkbookHost::readsAsTheReaderDoes_data()
{
    QTest::addColumn<QString>("file");
    // Old and new spreadsheet formats, ODS, formulas, and two CSV encodings, each read once by
    // both readers.
    for (const char *f : {"table.xls", "table.xlsx", "table.ods", "formulas.xls", "formulas.ods",
                          "cells/utf8.csv", "cells/gb18030_tab.csv"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestWorkbookHost::readsAsTheReaderDoes()
{
    QFETCH(QString, file);
    WorkbookReader reader;
    reader.open(fixture(file));
    WorkbookHost host;
    host.open(fixture(file));
    QVERIFY(host.isOpen());
    // All three must equal the in-process reader's results, so nothing is lost or added crossing
    // the process boundary.
    QCOMPARE(host.format(), reader.format());
    QCOMPARE(host.sheetNames(), reader.sheetNames());
    QCOMPARE(everyCell(host), everyCell(reader));
}

// A .csv is read by the helper under its limits while the window keeps its
// turn; a workbook named .csv is still read as what it holds, and a text
// table past the cell limit ends in the error box, not in the memory running out.
void TestWorkbookHost::textTableInHelper()
{
    QTemporaryDir dir;
    WorkbookHost host;
    int ticks = 0;
    // Counts the calls open() makes to the tick while it waits on the helper.
    host.setWaitTick([&] { ++ticks; });
    const QString slow = dir.filePath(QStringLiteral("慢.csv"));
    // The marker line asks the helper to wait; the lines after it are the table, a header of two
    // fields.
    writeFile(slow, QByteArray(kTestMarker) + "SLOW\n原名,新名\n");
    host.open(slow);
    QVERIFY(host.isOpen());
    QVERIFY(ticks >= 1);  // the helper's half second passed with the window painting
    QCOMPARE(host.format(), WorkbookHost::Format::Csv);
    // A text table has one sheet, named after the file's base name without the suffix.
    QCOMPARE(host.sheetNames(), QStringList{"慢"});

    const QString disguised = dir.filePath(QStringLiteral("对应表.csv"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("table.xlsx")), disguised));
    host.open(disguised);
    // The format is taken from the content, not from the .csv suffix, so the workbook's own sheet
    // names come back.
    QCOMPARE(host.format(), WorkbookHost::Format::Xlsx);
    QCOMPARE(host.sheetNames(), (QStringList{"对应表", "第二页"}));

    const QString crowded = dir.filePath(QStringLiteral("三百万格.csv"));
    QByteArray line;
    for (int c = 0; c < 100; ++c)
        line += "x,";
    line += "\n";
    // With 100 cells a line, 30,000 lines would stay at the 3,000,000 limit named in the expected
    // message; the one line more goes past it.
    writeFile(crowded, line.repeated(30001));  // 3,000,100 cells
    const QString message = failureOf(host, crowded);
    QCOMPARE(message, QStringLiteral("无法打开工作簿“%1”：表页中的单元格超过 3000000 个。").arg(crowded));
    // After the limit is hit the host is closed, and the next open works as if nothing had failed.
    QVERIFY(!host.isOpen());
    host.open(fixture(QStringLiteral("cells/utf8.csv")));
    QCOMPARE(host.sheetNames(), QStringList{"utf8"});
}

void TestWorkbookHost::lookupAndFields()
{
    WorkbookHost host;
    host.open(fixture(QStringLiteral("table.xlsx")));
    host.openSheet(QStringLiteral("对应表"));
    // findRecord returns the index of the record whose field holds exactly this text. A prefix
    // such as 照片 matches nothing, and neither does an unknown field; both give -1.
    const qsizetype record = host.findRecord(QStringLiteral("原名"), QStringLiteral("照片二"));
    QVERIFY(record >= 0);
    QCOMPARE(host.fieldText(record, QStringLiteral("新名")), QStringLiteral("夏天"));
    QCOMPARE(host.findRecord(QStringLiteral("原名"), QStringLiteral("照片")), qsizetype(-1));
    QCOMPARE(host.findRecord(QStringLiteral("没有的字段"), QStringLiteral("照片二")), qsizetype(-1));
    // recordCount() is one past the last record, so cellText throws for it instead of returning an
    // empty text.
    QVERIFY_THROWS_EXCEPTION(CommandError, host.cellText(host.recordCount(), 0));
    // Another sheet forgets the fields of the first.
    host.openSheet(QStringLiteral("第二页"));
    QCOMPARE(host.fieldNames(), (QStringList{"旧", "新"}));
    // A missing sheet throws, but the workbook stays open.
    QVERIFY_THROWS_EXCEPTION(CommandError, host.openSheet(QStringLiteral("没有这页")));
    QVERIFY(host.isOpen());
    host.close();
    QVERIFY(!host.isOpen());
    // After close(), recordCount answers 0 rather than throwing.
    QCOMPARE(host.recordCount(), qsizetype(0));
}

// A column comes over in pieces, cut by the number of cells and by the length
// of their texts: every cell must arrive whole and in its place, the longest
// a spreadsheet holds too, and the repeated names be counted over all pieces.
void TestWorkbookHost::longColumnsCrossWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("长列.csv"));
    QByteArray csv = "原名,新名\n";
    // 70,000 rows are enough to make the host send each column in several pieces.
    const int rows = 70000;
    for (int r = 0; r < rows; ++r) {
        // Every 1000th name repeats the one before it.
        csv += "名称" + QByteArray::number(r % 1000 == 999 ? r - 1 : r) + ',';
        // Row 7 gets a 40,000-character text and row 8 one of 32,767, then again every 3,500 rows;
        // other rows divisible by 7 get an empty new name, and the rest get 新 and the row number.
        if (r % 3500 == 7)
            csv += QByteArray(40000, 'a' + char(r % 26));  // past the cell limit: cut
        else if (r % 3500 == 8)
            csv += QByteArray(32767, 'A' + char(r % 26));
        else if (r % 7 != 0)
            csv += "新" + QByteArray::number(r);
        csv += '\n';
    }
    writeFile(path, csv);

    // The in-process reader on the same file is the reference for every cell.
    WorkbookReader direct;
    direct.open(path);
    direct.openSheet(direct.sheetNames().first());
    WorkbookHost host;
    host.open(path);
    host.openSheet(host.sheetNames().first());
    QCOMPARE(host.recordCount(), qsizetype(rows));
    QCOMPARE(host.fieldNames(), direct.fieldNames());
    for (int f = 0; f < 2; ++f) {
        for (qsizetype r = 0; r < rows; ++r) {
            // All 140,000 cells are compared, so a cell dropped or shifted at a piece boundary is
            // reported as the first record that differs.
            if (host.cellText(r, f) != direct.cellText(r, f))
                QFAIL(qPrintable(QStringLiteral("field %1, record %2 differs").arg(f).arg(r)));
        }
    }
    // Record 7 held 40,000 characters and comes back cut to 32,767.
    QCOMPARE(host.cellText(7, 1).size(), 32767);
    // 'A' + 8 is 'I', and record 8 comes back whole at full length.
    QCOMPARE(host.cellText(8, 1), QString(32767, QLatin1Char('A' + 8)));
    // Rows 999, 1999, ... 69999 repeat the name before them, which is 70 repeats, counted across
    // all pieces.
    QCOMPARE(host.repeatedCount(0), rows / 1000);
    // 名称998 is at records 998 and 999, and the first one is returned; 名称999 was never written,
    // because row 999 holds 名称998.
    QCOMPARE(host.findRecord(QStringLiteral("原名"), QStringLiteral("名称998")), qsizetype(998));
    QCOMPARE(host.findRecord(QStringLiteral("原名"), QStringLiteral("名称999")), qsizetype(-1));
}

void TestWorkbookHost::misbehavingHelper_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<int>("cpuSeconds");
    QTest::addColumn<QString>("reason");
    // Only the endless loop gets a 1-second CPU limit; the others get 20 seconds, so they fail for
    // their own reason first.
    QTest::newRow("crash") << QByteArray("ABORT") << 20 << "读取进程因信号 SIGABRT 终止";
    QTest::newRow("runaway memory") << QByteArray("HOG") << 20 << "内存不足";
    QTest::newRow("endless loop") << QByteArray("SPIN") << 1 << "用时超过 1 秒的限制";
    QTest::newRow("nonsense answer") << QByteArray("GARBAGE") << 20 << "回答无法识别";
}

// A helper that crashes, hits a limit or talks nonsense ends in an error that
// names the file and the reason; the next workbook opens as ever.
void TestWorkbookHost::misbehavingHelper()
{
    QFETCH(QByteArray, marker);
    QFETCH(int, cpuSeconds);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("坏表.xls"));
    writeFile(bad, QByteArray(kTestMarker) + marker + "\n");

    WorkbookHost::Limits limits;
    limits.cpuSeconds = cpuSeconds;
    // The limits given here apply to the helper the host starts.
    WorkbookHost host(limits);
    // A good workbook opened first shows that a failed open also drops what was open, which is why
    // sheetNames is empty afterwards.
    host.open(fixture(QStringLiteral("table.xls")));
    const QString message = failureOf(host, bad);
    // The message starts with a fixed prefix naming the file, and the helper's reason follows it.
    QVERIFY2(message.startsWith(QStringLiteral("无法打开工作簿“%1”：").arg(bad)), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!host.isOpen());
    QVERIFY(host.sheetNames().isEmpty());

    host.open(fixture(QStringLiteral("table.ods")));
    QCOMPARE(host.sheetNames(), (QStringList{"对应表", "第二页"}));
}

void TestWorkbookHost::waitingKeepsTicking()
{
    QTemporaryDir dir;
    const QString slow = dir.filePath(QStringLiteral("慢.xls"));
    // The same SLOW marker in a .xls file: the helper waits, then reports that the file is not a
    // readable workbook.
    writeFile(slow, QByteArray(kTestMarker) + "SLOW\n");
    WorkbookHost host;
    int ticks = 0;
    // Five ticks or more over the helper's half second means the tick keeps coming while open()
    // blocks.
    host.setWaitTick([&] { ++ticks; });
    const QString message = failureOf(host, slow);
    QVERIFY2(message.contains(QStringLiteral("不是可读的工作簿")), qPrintable(message));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));  // the helper took half a second
}

// The helper gets the file, the socket and /dev/null, nothing else the program
// holds, and runs under the limits asked for.
void TestWorkbookHost::childSeesOnlyItsDescriptorsAndLimits()
{
    int leak[2];
    QVERIFY(::pipe(leak) == 0);  // inheritable, as a careless library leaves them
    // This descriptor is close-on-exec, yet the child must still get it as fd 3, which the cmp
    // check confirms.
    const int file = ::open(TEST_DATA_DIR "/table.xls", O_RDONLY | O_CLOEXEC);
    QVERIFY(file >= 0);
    ChildLimits limits;
    // 700 MiB, which ulimit -v reports in KiB: 700 × 1024 = 716800.
    limits.addressSpace = quint64(700) << 20;
    limits.cpuSeconds = 7;
    // The shell writes to fd 4, its socket to the test. It sends each descriptor from 0 to 20 that
    // exists, then a '--' line, then its address-space, CPU-time and core-size limits, then "same"
    // if fd 3 holds table.xls.
    const LimitedChild child = startLimitedChild(
        "/bin/sh",
        {"-c", "for i in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "
               "[ -e /proc/$$/fd/$i ] && echo $i >&4; done; echo -- >&4; ulimit -v >&4; ulimit -t >&4; ulimit -c >&4; "
               "cmp -s /proc/self/fd/3 " TEST_DATA_DIR "/table.xls && echo same >&4"},
        file, limits);
    ::close(file);
    ::close(leak[0]);
    ::close(leak[1]);
    QVERIFY(child.pid > 0);
    QByteArray out;
    char buf[256];
    for (;;) {
        // Reads until end of file, which comes once the child has exited and its end of the socket
        // is closed.
        const ssize_t n = ::read(child.socket, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    ::close(child.socket);
    const ChildEnd end = reapChild(child.pid, false);
    QVERIFY(!end.signalled);
    QCOMPARE(end.exitCode, 0);
    // The text before the first '-' holds only the descriptor numbers.
    const QList<QByteArray> parts = out.split('-');
    // Only descriptors 0 to 4 exist in the child; neither end of the inheritable pipe reaches it.
    QCOMPARE(parts.first().trimmed().split('\n'), (QList<QByteArray>{"0", "1", "2", "3", "4"}));
    // After trimming, five descriptor lines and the '--' line come first, so mid(6) leaves the
    // four limit lines.
    const QList<QByteArray> lines = out.trimmed().split('\n').mid(6);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QByteArray::number(700 * 1024));
    QCOMPARE(lines[1], QByteArray("7"));
    // The core-size limit is 0.
    QCOMPARE(lines[2], QByteArray("0"));
    QCOMPARE(lines[3], QByteArray("same"));
}

void TestWorkbookHost::fileNameWithOddBytes()
{
    QTemporaryDir dir;
    const QByteArray name = QFile::encodeName(dir.path()) + "/\xB6\xD4\xD3\xA6\xB1\xED.xlsx";  // GBK bytes
    {
        QFile in(fixture(QStringLiteral("table.xlsx")));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray data = in.readAll();
        // The file is created with POSIX calls on the raw bytes, so the name on disk is exactly
        // those bytes.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
        ::close(fd);
    }
    WorkbookHost host;
    // The host gets the name as a QString and must turn it back into the same bytes to find the
    // file.
    host.open(decodeFileName(name));
    QCOMPARE(host.sheetNames(), (QStringList{"对应表", "第二页"}));
    ::unlink(name.constData());  // QDir passes over a name that is not UTF-8
}

void TestWorkbookHost::missingHelperOrFile()
{
    WorkbookHost host;
    const QString absent = QDir::tempPath() + QStringLiteral("/没有这个文件.xls");
    const QString message = failureOf(host, absent);
    // A missing file gives its own reason rather than a helper failure.
    QCOMPARE(message, QStringLiteral("无法打开工作簿“%1”：文件不存在。").arg(absent));
    // The helper program at helperPath must exist and be executable for any of these tests to run.
    QVERIFY(QFileInfo(WorkbookHost::helperPath()).isExecutable());
}

// Runs the test class with a non-GUI application object.
QTEST_GUILESS_MAIN(TestWorkbookHost)
#include "tst_workbookhost.moc"

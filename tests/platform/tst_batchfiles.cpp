// The batch run of 换名 and 改名另存 on real files: what each row reports and
// what is on disk afterwards.
#include <QtTest>

#include "core/batchrun.h"
#include "core/renamelist.h"
#include "platform/fsnames.h"
#include "platform/posixfileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "name=content" makes a file, "name/" a directory, "name->target" a link.
void makeTree(const QString &root, const QStringList &items)
{
    for (const QString &item : items) {
        if (item.endsWith('/')) {
            QVERIFY(QDir(root).mkpath(item));
        } else if (item.contains("->")) {
            QVERIFY(QFile::link(item.section("->", 1), root + item.section("->", 0, 0)));
        } else {
            const QString path = root + item.section('=', 0, 0);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(item.section('=', 1).toUtf8());
        }
    }
}

// Every file below root as "path=content", links to directories not followed.
QStringList readTree(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out << path.mid(root.size()) + "=" + QString::fromUtf8(f.readAll());
    }
    out.sort();
    return out;
}

QString outcomeFor(const QString &code)
{
    if (code == "ok")
        return outcomeSuccess();
    if (code == "same")
        return outcomeUnchanged();
    // "fail" is an existing target; "fail:reason" any other failure.
    if (code.startsWith("fail:"))
        return QString::fromUtf8("失败,") + code.mid(5);
    return outcomeFailure();
}

} // namespace

class TestBatchFiles : public QObject
{
    Q_OBJECT
private slots:
    void run_data();
    void run();
    void byteNamesSurvive();
};

void TestBatchFiles::run_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("target");      // copy-as: relative target directory
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("rows");    // "path|new name"
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("second");  // outcomes of a second run, if any

    QTest::newRow("empty new name") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|"} << QStringList{"same"} << QStringList{"a.jpg=A"} << QStringList{};
    QTest::newRow("unchanged path") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|a"} << QStringList{"same"} << QStringList{"a.jpg=A"} << QStringList{};
    QTest::newRow("spaces are a name") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg| "} << QStringList{"ok"} << QStringList{" .jpg=A"} << QStringList{};
    QTest::newRow("letter case only") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|A"} << QStringList{"ok"} << QStringList{"A.jpg=A"}
        << QStringList{"same"};
    QTest::newRow("extension doubled") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|b.jpg"} << QStringList{"ok"} << QStringList{"b.jpg.jpg=A"}
        << QStringList{};
    QTest::newRow("existing target") << false << "" << QStringList{"a.jpg=A", "b.jpg=B"}
        << QStringList{"a.jpg|b"} << QStringList{"fail"} << QStringList{"a.jpg=A", "b.jpg=B"}
        << QStringList{};
    QTest::newRow("swap") << false << "" << QStringList{"a.jpg=A", "b.jpg=B"}
        << QStringList{"a.jpg|b", "b.jpg|a"} << QStringList{"fail", "fail"}
        << QStringList{"a.jpg=A", "b.jpg=B"} << QStringList{};
    QTest::newRow("chain, then again") << false << "" << QStringList{"a.jpg=A", "b.jpg=B"}
        << QStringList{"a.jpg|b", "b.jpg|c"} << QStringList{"fail", "ok"}
        << QStringList{"a.jpg=A", "c.jpg=B"} << QStringList{"ok", "same"};
    QTest::newRow("deleted source") << false << "" << QStringList{"b.jpg=B"}
        << QStringList{"gone.jpg|x", "b.jpg|y"} << QStringList{"fail:源文件不存在", "ok"}
        << QStringList{"y.jpg=B"} << QStringList{};
    QTest::newRow("slash in new name") << false << "" << QStringList{"a.jpg=A", "sub/"}
        << QStringList{"a.jpg|sub/x"} << QStringList{"fail:名称无效"} << QStringList{"a.jpg=A"}
        << QStringList{};
    QTest::newRow("dotdot new name") << false << "" << QStringList{"d/a=A"}
        << QStringList{"d/a|.."} << QStringList{"fail:名称无效"} << QStringList{"d/a=A"} << QStringList{};
    QTest::newRow("copy onto existing") << true << "t/" << QStringList{"a.jpg=A", "t/b.jpg=old"}
        << QStringList{"a.jpg|b"} << QStringList{"ok"} << QStringList{"a.jpg=A", "t/b.jpg=A"}
        << QStringList{"ok"};
    QTest::newRow("two rows one target") << true << "t/"
        << QStringList{"x/a.jpg=first", "y/a.jpg=second", "t/"}
        << QStringList{"x/a.jpg|n", "y/a.jpg|n"} << QStringList{"ok", "ok"}
        << QStringList{"t/n.jpg=second", "x/a.jpg=first", "y/a.jpg=second"} << QStringList{};
    QTest::newRow("copy onto itself through a link") << true << "alias/"
        << QStringList{"real/p.jpg=picture", "alias->real"} << QStringList{"real/p.jpg|p"}
        << QStringList{"fail:源文件与目标是同一文件"} << QStringList{"real/p.jpg=picture"} << QStringList{};
    QTest::newRow("copy, empty new name") << true << "t/" << QStringList{"a.jpg=A", "t/"}
        << QStringList{"a.jpg|"} << QStringList{"same"} << QStringList{"a.jpg=A"} << QStringList{};
    QTest::newRow("copy into own directory") << true << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|a", "a.jpg|b"} << QStringList{"same", "ok"}
        << QStringList{"a.jpg=A", "b.jpg=A"} << QStringList{};
    QTest::newRow("copy out of the target") << true << "t/" << QStringList{"a.jpg=A", "t/"}
        << QStringList{"a.jpg|../up"} << QStringList{"fail:名称无效"} << QStringList{"a.jpg=A"}
        << QStringList{};
    // What stands at a listed name now is not the file that was listed.
    for (const bool copy : {false, true}) {
        const char *how = copy ? "copy" : "rename";
        QTest::addRow("%s, source now a folder", how) << copy << (copy ? "t/" : "")
            << QStringList{"a.jpg/", "a.jpg/in=I", "t/"} << QStringList{"a.jpg|b"}
            << QStringList{"fail:源是文件夹"} << QStringList{"a.jpg/in=I"} << QStringList{};
        QTest::addRow("%s, source now a link to a folder", how) << copy << (copy ? "t/" : "")
            << QStringList{"d/", "d/in=I", "a.jpg->d", "t/"} << QStringList{"a.jpg|b"}
            << QStringList{"fail:源是符号链接"} << QStringList{"d/in=I"} << QStringList{};
        // A link to a file is listed like a file: renaming moves the link,
        // copying copies what it points to.
        QTest::addRow("%s, link to a file", how) << copy << (copy ? "t/" : "")
            << QStringList{"real.jpg=R", "a.jpg->real.jpg", "t/"} << QStringList{"a.jpg|b"}
            << QStringList{"ok"}
            << (copy ? QStringList{"a.jpg=R", "real.jpg=R", "t/b.jpg=R"} : QStringList{"b.jpg=R", "real.jpg=R"})
            << QStringList{};
    }
    QTest::newRow("rename, full name too long") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|" + QString(300, QLatin1Char('n'))} << QStringList{"fail:名称过长"}
        << QStringList{"a.jpg=A"} << QStringList{};
}

void TestBatchFiles::run()
{
    QFETCH(bool, copy);
    QFETCH(QString, target);
    QFETCH(QStringList, before);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, after);
    QFETCH(QStringList, second);

    // The same run with the file operations on this thread and on a worker.
    for (const bool offThread : {false, true}) {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/";
        makeTree(root, before);
        RenameList list;
        QStringList paths;
        for (const QString &r : rows)
            paths << root + r.section('|', 0, 0);
        list.fillGrid(paths);
        for (int i = 0; i < rows.size(); ++i)
            list.setCell(ColNewName, i + 1, rows.at(i).section('|', 1));

        const BatchKind kind = copy ? BatchKind::CopyAs : BatchKind::Rename;
        const QString base = root + target;
        // The failure lines expected, in row order.
        QString lines;
        for (int r = 1; r < list.RowCount(); ++r) {
            if (outcomes.at(r - 1) == "fail")
                lines += failureLine(list.OldPath(r), list.NewPath(r, copy ? base : list.Cells(ColDir, r))) + "\n";
            else if (outcomes.at(r - 1).startsWith("fail:"))
                lines += failureLine(list.OldPath(r), list.NewPath(r, copy ? base : list.Cells(ColDir, r)),
                                     outcomeFor(outcomes.at(r - 1))) + "\n";
        }

        PosixFileOps ops;
        const BatchOutcome out = runBatch(list, kind, base, ops, {}, 50, offThread);
        for (int r = 1; r < list.RowCount(); ++r)
            QCOMPARE(list.Cells(ColResult, r), outcomeFor(outcomes.at(r - 1)));
        QCOMPARE(out.successCount, int(outcomes.count("ok")));
        QCOMPARE(out.failureText, lines);
        QCOMPARE(readTree(root), after);

        if (!second.isEmpty()) {
            const BatchOutcome again = runBatch(list, kind, base, ops, {}, 50, offThread);
            for (int r = 1; r < list.RowCount(); ++r)
                QCOMPARE(list.Cells(ColResult, r), outcomeFor(second.at(r - 1)));
            QCOMPARE(again.successCount, int(second.count("ok")));
        }
    }
}

void TestBatchFiles::byteNamesSurvive()
{
    // A directory and a file named in GBK (照 / 片.jpg): not UTF-8.
    QTemporaryDir tmp;
    const QByteArray root = QFile::encodeName(tmp.path()) + "/";
    const QByteArray dir = root + "\xd5\xd5/";
    QVERIFY(::mkdir(dir.constData(), 0755) == 0);
    QVERIFY(::mkdir((root + "t").constData(), 0755) == 0);
    for (const char *name : {"\xc6\xac.jpg", "b.jpg"}) {
        const int fd = ::open((dir + name).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, name, 1), ssize_t(1));
        ::close(fd);
    }
    RenameList list;
    list.fillGrid({decodeFileName(dir + "\xc6\xac.jpg"), decodeFileName(dir + "b.jpg")});
    list.setCell(ColNewName, 1, QString::fromUtf8("新"));
    // A new name may carry the undecodable bytes of an old one.
    list.setCell(ColNewName, 2, decodeFileName(QByteArray("\xb1\xb1")));

    PosixFileOps ops;
    runBatch(list, BatchKind::CopyAs, decodeFileName(root + "t/"), ops);
    QCOMPARE(list.Cells(ColResult, 1), outcomeSuccess());
    QCOMPARE(list.Cells(ColResult, 2), outcomeSuccess());
    runBatch(list, BatchKind::Rename, QString(), ops);
    QCOMPARE(list.Cells(ColResult, 1), outcomeSuccess());
    QCOMPARE(list.Cells(ColResult, 2), outcomeSuccess());

    const auto exists = [](const QByteArray &p) { return ::access(p.constData(), F_OK) == 0; };
    QVERIFY(exists(dir + "\xe6\x96\xb0.jpg"));  // 新.jpg in UTF-8
    QVERIFY(exists(dir + "\xb1\xb1.jpg"));
    QVERIFY(!exists(dir + "\xc6\xac.jpg"));
    QVERIFY(exists(root + "t/\xe6\x96\xb0.jpg"));
    QVERIFY(exists(root + "t/\xb1\xb1.jpg"));
    QCOMPARE(encodeFileName(list.OldPath(2)), dir + "\xb1\xb1.jpg");

    // QTemporaryDir cannot see these names to remove them.
    for (const QByteArray &p : {dir + "\xe6\x96\xb0.jpg", dir + "\xb1\xb1.jpg", root + "t/\xb1\xb1.jpg"})
        ::unlink(p.constData());
    ::rmdir(dir.constData());
}

QTEST_GUILESS_MAIN(TestBatchFiles)
#include "tst_batchfiles.moc"

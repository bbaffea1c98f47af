// The batch run of 换名 and 改名另存 on real files: what each row reports and
// what is on disk afterwards.
#include <QtTest>

#include "core/batchrun.h"
#include "core/renamelist.h"
#include "platform/dirscan.h"
#include "platform/fsnames.h"
#include "platform/posixfileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "name=content" makes a file, "name/" a directory, "name->target" a link.
void makeTree(const QString &root, const QStringList &items)
{
    // Items are applied in order. A "name/" entry makes every missing level of its path. A file
    // entry makes its own parent folders first, so "sub/x=..." needs no separate "sub/". A QVERIFY
    // failure here returns from this helper only, and the calling test records it.
    for (const QString &item : items) {
        if (item.endsWith('/')) {
            QVERIFY(QDir(root).mkpath(item));
        } else if (item.contains("->")) {
            // The link target is written as given, so "alias->real" makes root/alias a relative
            // link that resolves to root/real.
            QVERIFY(QFile::link(item.section("->", 1), root + item.section("->", 0, 0)));
        } else {
            const QString path = root + item.section('=', 0, 0);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // section('=', 1) takes everything after the first '=', so "a=b=c" writes the content
            // "b=c".
            f.write(item.section('=', 1).toUtf8());
        }
    }
}

// Every file below root as "path=content", links to directories not followed.
QStringList readTree(const QString &root)
{
    QStringList out;
    // Subdirectories are not entered through links, because FollowSymlinks is not given. A link to
    // a file is listed, and reading it follows the link, so "a.jpg->real.jpg" shows as "a.jpg=R".
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // Callers pass root with its trailing slash, so mid() leaves paths such as "sub/x.jpg".
        // The sort below makes the result independent of directory order.
        out << path.mid(root.size()) + "=" + QString::fromUtf8(f.readAll());
    }
    out.sort();
    return out;
}

// Every folder below root as "path/".
QStringList readFolders(const QString &root)
{
    QStringList out;
    // NoSymLinks keeps a link to a folder out of the list, as the "a link where a folder must be"
    // row expects.
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(root.size()) + "/";
    out.sort();
    return out;
}

// Maps the short codes of the data tables to the exact text the batch writes into a result cell.
// "ok" and "same" have their own helpers. "fail:reason" puts the reason after the fixed failure
// prefix and a comma.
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

// Each slot with a _data partner is run once per row of that table, with QFETCH reading that row's
// columns.
class TestBatchFiles : public QObject
{
    Q_OBJECT
private slots:
    void run_data();
    void run();
    void byteNamesSurvive();
    void onlyListedFilesMove_data();
    void onlyListedFilesMove();
    void folders_data();
    void folders();
    void controlCharacters_data();
    void controlCharacters();
};

// A new name is typed without an extension, and the old one is appended. A row with a "second"
// list runs the batch again on the same list after the first run.
void TestBatchFiles::run_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("target");      // copy-as: relative target directory
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("rows");    // "path|new name"
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("second");  // outcomes of a second run, if any

    // An empty new name leaves the file alone. So does a name equal to the current base name, as
    // the next row shows.
    QTest::newRow("empty new name") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|"} << QStringList{"same"} << QStringList{"a.jpg=A"} << QStringList{};
    QTest::newRow("unchanged path") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|a"} << QStringList{"same"} << QStringList{"a.jpg=A"} << QStringList{};
    // A name of only spaces is still a name, giving " .jpg".
    QTest::newRow("spaces are a name") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg| "} << QStringList{"ok"} << QStringList{" .jpg=A"} << QStringList{};
    // A change of letter case alone renames. The second run then finds the new path equal to the
    // old one and reports it unchanged.
    QTest::newRow("letter case only") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|A"} << QStringList{"ok"} << QStringList{"A.jpg=A"}
        << QStringList{"same"};
    // A typed extension is kept as part of the name, and the old extension is appended after it.
    QTest::newRow("extension doubled") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|b.jpg"} << QStringList{"ok"} << QStringList{"b.jpg.jpg=A"}
        << QStringList{};
    // Rename never replaces an existing file. The row fails with the plain failure text.
    QTest::newRow("existing target") << false << "" << QStringList{"a.jpg=A", "b.jpg=B"}
        << QStringList{"a.jpg|b"} << QStringList{"fail"} << QStringList{"a.jpg=A", "b.jpg=B"}
        << QStringList{};
    // Each target still exists when its row runs, so both rows fail and neither file moves.
    QTest::newRow("swap") << false << "" << QStringList{"a.jpg=A", "b.jpg=B"}
        << QStringList{"a.jpg|b", "b.jpg|a"} << QStringList{"fail", "fail"}
        << QStringList{"a.jpg=A", "b.jpg=B"} << QStringList{};
    // Row 1 fails because b.jpg is still there, and row 2 then frees it. On the second run row 1
    // succeeds, and row 2, whose path is now c.jpg, is unchanged.
    QTest::newRow("chain, then again") << false << "" << QStringList{"a.jpg=A", "b.jpg=B"}
        << QStringList{"a.jpg|b", "b.jpg|c"} << QStringList{"fail", "ok"}
        << QStringList{"a.jpg=A", "c.jpg=B"} << QStringList{"ok", "same"};
    // A missing source fails only its own row; later rows still run.
    QTest::newRow("deleted source") << false << "" << QStringList{"b.jpg=B"}
        << QStringList{"gone.jpg|x", "b.jpg|y"} << QStringList{"fail:源文件不存在", "ok"}
        << QStringList{"y.jpg=B"} << QStringList{};
    // A slash in the new name moves the file into that subfolder of its own folder. The extension
    // goes on the last part.
    QTest::newRow("folder in new name") << false << "" << QStringList{"a.jpg=A", "sub/"}
        << QStringList{"a.jpg|sub/x"} << QStringList{"ok"} << QStringList{"sub/x.jpg=A"}
        << QStringList{};
    // ".." as the whole name is rejected, and the file stays.
    QTest::newRow("dotdot new name") << false << "" << QStringList{"d/a=A"}
        << QStringList{"d/a|.."} << QStringList{"fail:名称无效"} << QStringList{"d/a=A"} << QStringList{};
    // Unlike rename, copy-as overwrites a file already in the target directory, and does so again
    // on a second run.
    QTest::newRow("copy onto existing") << true << "t/" << QStringList{"a.jpg=A", "t/b.jpg=old"}
        << QStringList{"a.jpg|b"} << QStringList{"ok"} << QStringList{"a.jpg=A", "t/b.jpg=A"}
        << QStringList{"ok"};
    // Both copies succeed onto the same name. The later row wins, so t/n.jpg holds "second".
    QTest::newRow("two rows one target") << true << "t/"
        << QStringList{"x/a.jpg=first", "y/a.jpg=second", "t/"}
        << QStringList{"x/a.jpg|n", "y/a.jpg|n"} << QStringList{"ok", "ok"}
        << QStringList{"t/n.jpg=second", "x/a.jpg=first", "y/a.jpg=second"} << QStringList{};
    // The target directory is a link back to the source's folder. The copy would land on its own
    // source, so it fails and the picture is kept.
    QTest::newRow("copy onto itself through a link") << true << "alias/"
        << QStringList{"real/p.jpg=picture", "alias->real"} << QStringList{"real/p.jpg|p"}
        << QStringList{"fail:源文件与目标是同一文件"} << QStringList{"real/p.jpg=picture"} << QStringList{};
    // Nothing is copied. t/ stays empty and so does not appear, because readTree lists files only.
    QTest::newRow("copy, empty new name") << true << "t/" << QStringList{"a.jpg=A", "t/"}
        << QStringList{"a.jpg|"} << QStringList{"same"} << QStringList{"a.jpg=A"} << QStringList{};
    // With an empty target the base is root itself. A copy under its own name is unchanged, and a
    // copy under another name is made beside the original.
    QTest::newRow("copy into own directory") << true << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|a", "a.jpg|b"} << QStringList{"same", "ok"}
        << QStringList{"a.jpg=A", "b.jpg=A"} << QStringList{};
    // A new name that climbs out of the target directory is rejected for copies too.
    QTest::newRow("copy out of the target") << true << "t/" << QStringList{"a.jpg=A", "t/"}
        << QStringList{"a.jpg|../up"} << QStringList{"fail:名称无效"} << QStringList{"a.jpg=A"}
        << QStringList{};
    // What stands at a listed name now is not the file that was listed.
    for (const bool copy : {false, true}) {
        // The same three cases run in both modes: copies go to t/, renames stay in place.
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
    // Three hundred characters plus ".jpg" is longer than one name may be, so the row fails before
    // touching the file.
    QTest::newRow("rename, full name too long") << false << "" << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|" + QString(300, QLatin1Char('n'))} << QStringList{"fail:名称过长"}
        << QStringList{"a.jpg=A"} << QStringList{};
}

// Each data row runs twice, once with the file operations on this thread and once on a worker,
// each time on a fresh tree.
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
        // A new temporary directory per pass makes both passes start from the same files. It is
        // removed at the end of the pass.
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/";
        makeTree(root, before);
        RenameList list;
        QStringList paths;
        for (const QString &r : rows)
            paths << root + r.section('|', 0, 0);
        // Data rows are numbered from 1. RowCount() is one more than the number of files, as
        // controlCharacters checks with 2 for one file.
        list.fillGrid(paths);
        for (int i = 0; i < rows.size(); ++i)
            list.setCell(ColNewName, i + 1, rows.at(i).section('|', 1));

        const BatchKind kind = copy ? BatchKind::CopyAs : BatchKind::Rename;
        // For rename the expected paths use each row's own folder from ColDir; base only matters
        // for copies.
        const QString base = root + target;
        // The failure lines expected, in row order.
        QString lines;
        // The expected failure text is built with the same failureLine helper as the batch, one
        // line per failing row in row order. Rows with "ok" or "same" add nothing.
        for (int r = 1; r < list.RowCount(); ++r) {
            if (outcomes.at(r - 1) == "fail")
                lines += failureLine(list.OldPath(r), list.NewPath(r, copy ? base : list.Cells(ColDir, r))) + "\n";
            else if (outcomes.at(r - 1).startsWith("fail:"))
                lines += failureLine(list.OldPath(r), list.NewPath(r, copy ? base : list.Cells(ColDir, r)),
                                     outcomeFor(outcomes.at(r - 1))) + "\n";
        }

        PosixFileOps ops;
        // offThread picks the thread; the other arguments are the same in every call in this file.
        const BatchOutcome out = runBatch(list, kind, base, ops, {}, 50, offThread);
        for (int r = 1; r < list.RowCount(); ++r)
            QCOMPARE(list.Cells(ColResult, r), outcomeFor(outcomes.at(r - 1)));
        QCOMPARE(out.successCount, int(outcomes.count("ok")));
        // The whole failure text is compared, so both the order and the number of its lines
        // matter.
        QCOMPARE(out.failureText, lines);
        QCOMPARE(readTree(root), after);

        // The second run reuses the list as the first run left it, on the files the first run
        // changed.
        if (!second.isEmpty()) {
            const BatchOutcome again = runBatch(list, kind, base, ops, {}, 50, offThread);
            for (int r = 1; r < list.RowCount(); ++r)
                QCOMPARE(list.Cells(ColResult, r), outcomeFor(second.at(r - 1)));
            QCOMPARE(again.successCount, int(second.count("ok")));
        }
    }
}

// These names are made with POSIX calls on raw bytes, because QFile would encode them through the
// locale.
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
        // Each file holds one byte: the first byte of its own name.
        QCOMPARE(::write(fd, name, 1), ssize_t(1));
        ::close(fd);
    }
    RenameList list;
    // decodeFileName gives a QString that encodeFileName turns back into the same bytes, as
    // checked at the end.
    list.fillGrid({decodeFileName(dir + "\xc6\xac.jpg"), decodeFileName(dir + "b.jpg")});
    list.setCell(ColNewName, 1, QString::fromUtf8("新"));
    // A new name may carry the undecodable bytes of an old one.
    list.setCell(ColNewName, 2, decodeFileName(QByteArray("\xb1\xb1")));

    PosixFileOps ops;
    // The copy runs first and must leave the sources in place for the rename that follows with the
    // same list.
    runBatch(list, BatchKind::CopyAs, decodeFileName(root + "t/"), ops);
    QCOMPARE(list.Cells(ColResult, 1), outcomeSuccess());
    QCOMPARE(list.Cells(ColResult, 2), outcomeSuccess());
    // Rename takes no base directory; each row uses its own folder.
    runBatch(list, BatchKind::Rename, QString(), ops);
    QCOMPARE(list.Cells(ColResult, 1), outcomeSuccess());
    QCOMPARE(list.Cells(ColResult, 2), outcomeSuccess());

    const auto exists = [](const QByteArray &p) { return ::access(p.constData(), F_OK) == 0; };
    QVERIFY(exists(dir + "\xe6\x96\xb0.jpg"));  // 新.jpg in UTF-8
    QVERIFY(exists(dir + "\xb1\xb1.jpg"));
    // The first file's old name is gone, because the rename moved it.
    QVERIFY(!exists(dir + "\xc6\xac.jpg"));
    QVERIFY(exists(root + "t/\xe6\x96\xb0.jpg"));
    QVERIFY(exists(root + "t/\xb1\xb1.jpg"));
    // After the rename, row 2's old path names the renamed file and encodes back to its exact
    // bytes.
    QCOMPARE(encodeFileName(list.OldPath(2)), dir + "\xb1\xb1.jpg");

    // QTemporaryDir cannot see these names to remove them.
    for (const QByteArray &p : {dir + "\xe6\x96\xb0.jpg", dir + "\xb1\xb1.jpg", root + "t/\xb1\xb1.jpg"})
        ::unlink(p.constData());
    ::rmdir(dir.constData());
}

// Files are changed after they are listed. The batch must move only the file it listed, and must
// not move whatever now stands at that name.
void TestBatchFiles::onlyListedFilesMove_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("rows");     // "path|new name"
    // "a>b" also occurs; it moves a onto b with rename(2).
    QTest::addColumn<QStringList>("meanwhile");  // after listing: "-name" deletes, "name=content" puts another file there
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QStringList>("after");

    const QString gone = "fail:源文件不存在";
    const QString changed = "fail:" + sourceChangedText();
    const QStringList abc{"a=A", "b=B", "c=C"};
    // With b deleted, row 1 may move a onto b. Row 2's listed b is gone, even though b now holds
    // A.
    QTest::newRow("chain, middle vanished") << abc << QStringList{"a|b", "b|d"} << QStringList{"-b"}
        << QStringList{"ok", gone} << QStringList{"b=A", "c=C"};
    // Row 1 fails because b exists. Row 2 refuses because the file at b is not the one listed, so
    // X stays.
    QTest::newRow("chain, middle replaced") << abc << QStringList{"a|b", "b|d"} << QStringList{"b=X"}
        << QStringList{"fail", changed} << QStringList{"a=A", "b=X", "c=C"};
    // Deleting a frees its name for row 2, so b moves to a.
    QTest::newRow("chain, first vanished") << abc << QStringList{"a|d", "b|a"} << QStringList{"-a"}
        << QStringList{gone, "ok"} << QStringList{"a=B", "c=C"};
    // Same as the replaced chain, but the replaced row runs first.
    QTest::newRow("chain, last step's file replaced") << abc << QStringList{"b|d", "a|b"} << QStringList{"b=X"}
        << QStringList{changed, "fail"} << QStringList{"a=A", "b=X", "c=C"};
    // Rows run in order. a→b fails, and b→c succeeds because c was deleted. Row 3 then reports its
    // listed c as missing, although c now holds B, moved there by row 2. Last, d→e succeeds.
    QTest::newRow("long chain, one vanished") << QStringList{"a=A", "b=B", "c=C", "d=D"}
        << QStringList{"a|b", "b|c", "c|d", "d|e"} << QStringList{"-c"}
        << QStringList{"fail", "ok", gone, "ok"} << QStringList{"a=A", "c=B", "e=D"};
    // a→b succeeds. Row 2's listed b is gone, since b now holds A. c→a then finds a free, giving
    // a=C and b=A.
    QTest::newRow("cycle, one vanished") << abc << QStringList{"a|b", "b|c", "c|a"} << QStringList{"-b"}
        << QStringList{"ok", gone, "ok"} << QStringList{"a=C", "b=A"};
    // The first two targets still exist and fail, and the replaced c is refused.
    QTest::newRow("cycle, one replaced") << abc << QStringList{"a|b", "b|c", "c|a"} << QStringList{"c=X"}
        << QStringList{"fail", "fail", changed} << QStringList{"a=A", "b=B", "c=X"};
    QTest::newRow("swap, one vanished") << QStringList{"a=A", "b=B"} << QStringList{"a|b", "b|a"}
        << QStringList{"-a"} << QStringList{gone, "ok"} << QStringList{"a=B"};
    // a→b fails because b exists. b→a is refused because b is not the file that was listed.
    QTest::newRow("swap, one replaced") << QStringList{"a=A", "b=B"} << QStringList{"a|b", "b|a"}
        << QStringList{"b=X"} << QStringList{"fail", changed} << QStringList{"a=A", "b=X"};
    // The user moved a onto b himself: b now holds A, which was not listed there.
    QTest::newRow("listed file moved onto the next") << abc << QStringList{"a|b", "b|d"}
        << QStringList{"-b", "a>b"} << QStringList{gone, changed} << QStringList{"b=A", "c=C"};
    // Each row's target is freed by the row before it, so all three succeed.
    QTest::newRow("nothing changed") << abc << QStringList{"c|d", "b|c", "a|b"} << QStringList{}
        << QStringList{"ok", "ok", "ok"} << QStringList{"b=A", "c=B", "d=C"};
}

// Four passes: the rows are listed either by a folder scan or by paths, and the operations run on
// this thread or on a worker.
void TestBatchFiles::onlyListedFilesMove()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, meanwhile);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, after);

    // Listed by a scan of the folder and by a list of paths; the operations
    // on this thread and on a worker.
    for (const bool scanned : {false, true}) {
        for (const bool offThread : {false, true}) {
            QTemporaryDir tmp;
            const QString root = tmp.path() + "/";
            makeTree(root, before);
            RenameList list;
            PosixFileOps ops;
            // One list row per table row, in the table's order.
            if (scanned) {
                // The order follows the table's rows, not the scan's order, so list row i is table
                // row i. The check below ensures each listed path was found.
                ScannedFiles files = scanFiles(root, "*.*", false);
                std::vector<quint32> order;
                for (const QString &r : rows) {
                    for (quint32 i = 0; i < files.size(); ++i) {
                        if (files.path(i) == root + r.section('|', 0, 0))
                            order.push_back(i);
                    }
                }
                QCOMPARE(order.size(), size_t(rows.size()));
                list.fillRows(RenameRows::fromScan(files, order));
            } else {
                QStringList paths;
                for (const QString &r : rows)
                    paths << root + r.section('|', 0, 0);
                list.fillGrid(paths);
                // Both branches are held to the same expected outcomes, replaced-file rows
                // included.
                list.identifyListed(ops);
            }
            for (int i = 0; i < rows.size(); ++i)
                list.setCell(ColNewName, i + 1, rows.at(i).section('|', 1));
            // Changes happen after the new names are set and before the run, as if made while the
            // list was open.
            for (const QString &change : meanwhile) {
                const auto renameFile = [&](const QString &from, const QString &to) {
                    return ::rename(QFile::encodeName(root + from).constData(),
                                    QFile::encodeName(root + to).constData()) == 0;
                };
                if (change.startsWith('-')) {
                    QVERIFY(QFile::remove(root + change.mid(1)));
                } else if (change.contains('>')) {
                    QVERIFY(renameFile(change.section('>', 0, 0), change.section('>', 1)));
                } else {
                    // Another file put over the listed one, as a save or a copy does.
                    makeTree(root, {"new=" + change.section('=', 1)});
                    // Renaming over the listed name leaves a different file at the same path,
                    // rather than rewriting the listed file in place.
                    QVERIFY(renameFile("new", change.section('=', 0, 0)));
                }
            }
            const BatchOutcome out = runBatch(list, BatchKind::Rename, QString(), ops, {}, 50, offThread);
            for (int r = 1; r < list.RowCount(); ++r)
                QCOMPARE(list.Cells(ColResult, r), outcomeFor(outcomes.at(r - 1)));
            QCOMPARE(out.successCount, int(outcomes.count("ok")));
            QCOMPARE(readTree(root), after);
        }
    }
}

// For renames, the run is undone afterwards, to check which folders the undo removes and which it
// keeps.
void TestBatchFiles::folders_data()
{
    QTest::addColumn<bool>("copy");           // into t/
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("rows");    // "path|new name"
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("foldersAfter");
    QTest::addColumn<QStringList>("beforeUndo");  // made after the run, before 撤销换名
    QTest::addColumn<QStringList>("undone");      // files after the undo
    QTest::addColumn<QStringList>("foldersUndone");

    const QString invalid = "fail:名称无效";
    const QStringList ab{"a.jpg=A", "b.jpg=B"};
    // With nothing added before the undo, every folder the run made is removed again.
    QTest::newRow("year and month folders") << false << ab
        << QStringList{"a.jpg|2024/06/a", "b.jpg|2024/07/b"} << QStringList{"ok", "ok"}
        << QStringList{"2024/06/a.jpg=A", "2024/07/b.jpg=B"} << QStringList{"2024/", "2024/06/", "2024/07/"}
        << QStringList{} << ab << QStringList{};
    QTest::newRow("many files, one folder") << false << QStringList{"a.jpg=A", "b.jpg=B", "c.jpg=C"}
        << QStringList{"a.jpg|x/a", "b.jpg|x/b", "c.jpg|x/c"} << QStringList{"ok", "ok", "ok"}
        << QStringList{"x/a.jpg=A", "x/b.jpg=B", "x/c.jpg=C"} << QStringList{"x/"}
        << QStringList{} << QStringList{"a.jpg=A", "b.jpg=B", "c.jpg=C"} << QStringList{};
    // A folder that was there before the run survives the undo; only 06, made by the run, is
    // removed.
    QTest::newRow("an existing folder stays") << false << QStringList{"a.jpg=A", "2024/"}
        << QStringList{"a.jpg|2024/06/a"} << QStringList{"ok"} << QStringList{"2024/06/a.jpg=A"}
        << QStringList{"2024/", "2024/06/"} << QStringList{} << QStringList{"a.jpg=A"} << QStringList{"2024/"};
    // x holds a file added after the run, so the undo keeps x and removes only the empty x/y.
    QTest::newRow("a made folder that is not empty stays") << false << QStringList{"a.jpg=A"}
        << QStringList{"a.jpg|x/y/a"} << QStringList{"ok"} << QStringList{"x/y/a.jpg=A"}
        << QStringList{"x/", "x/y/"} << QStringList{"x/mine.txt=M"}
        << QStringList{"a.jpg=A", "x/mine.txt=M"} << QStringList{"x/"};
    // A plain file named 2024 blocks the folder. The reason names the blocking part by its path
    // relative to the file's folder.
    QTest::newRow("a file where a folder must be") << false << QStringList{"a.jpg=A", "2024=F"}
        << QStringList{"a.jpg|2024/06/a"} << QStringList{"fail:" + folderBlockedText("2024")}
        << QStringList{"2024=F", "a.jpg=A"} << QStringList{} << QStringList{} << QStringList{"2024=F", "a.jpg=A"}
        << QStringList{};
    // Making the file 2024/06 already made 2024, so 2024 is not the run's and stays through the
    // undo.
    QTest::newRow("a file deeper where a folder must be") << false << QStringList{"a.jpg=A", "2024/06=F"}
        << QStringList{"a.jpg|2024/06/07/a"} << QStringList{"fail:" + folderBlockedText("2024/06")}
        << QStringList{"2024/06=F", "a.jpg=A"} << QStringList{"2024/"} << QStringList{}
        << QStringList{"2024/06=F", "a.jpg=A"} << QStringList{"2024/"};
    // A link to a folder blocks like a file; the run does not follow it into d.
    QTest::newRow("a link where a folder must be") << false << QStringList{"a.jpg=A", "d/", "x->d"}
        << QStringList{"a.jpg|x/a"} << QStringList{"fail:" + folderBlockedText("x")}
        << QStringList{"a.jpg=A"} << QStringList{"d/"} << QStringList{} << QStringList{"a.jpg=A"}
        << QStringList{"d/"};
    // A row that fails after its folders were made leaves none behind.
    QTest::newRow("failed row leaves no folder") << false << QStringList{"b.jpg=B"}
        << QStringList{"gone.jpg|new/x", "b.jpg|y"} << QStringList{"fail:源文件不存在", "ok"}
        << QStringList{"y.jpg=B"} << QStringList{} << QStringList{} << QStringList{"b.jpg=B"}
        << QStringList{};
    // Row 2 fails because row 1 already took d/n.jpg. d stays after the undo while... no: the undo
    // restores a.jpg and removes d, which is empty again.
    QTest::newRow("two rows into one name") << false << ab << QStringList{"a.jpg|d/n", "b.jpg|d/n"}
        << QStringList{"ok", "fail"} << QStringList{"b.jpg=B", "d/n.jpg=A"} << QStringList{"d/"}
        << QStringList{} << ab << QStringList{};
    // x existed before, so moving its file out and back leaves it in place.
    QTest::newRow("a name back out of its folder") << false << QStringList{"x/a.jpg=A"}
        << QStringList{"x/a.jpg|b"} << QStringList{"ok"} << QStringList{"x/b.jpg=A"} << QStringList{"x/"}
        << QStringList{} << QStringList{"x/a.jpg=A"} << QStringList{"x/"};
    // Each of these is rejected: climbing out, an absolute path, an empty part, a trailing slash,
    // and "." parts.
    for (const QString &name : {QString("../a"), QString("x/../../a"), QString("/tmp/a"), QString("x//a"),
                                QString("x/"), QString("./a"), QString("x/./a")}) {
        QTest::addRow("never leaves its tree: %s", qPrintable(name)) << false << QStringList{"d/a.jpg=A"}
            << QStringList{"d/a.jpg|" + name} << QStringList{invalid} << QStringList{"d/a.jpg=A"}
            << QStringList{"d/"} << QStringList{} << QStringList{"d/a.jpg=A"} << QStringList{"d/"};
    }
    // Copies make their folders under the target directory. Undo is not run for copies.
    QTest::newRow("copy into folders") << true << QStringList{"a.jpg=A", "b.jpg=B", "t/"}
        << QStringList{"a.jpg|2024/06/a", "b.jpg|2024/b"} << QStringList{"ok", "ok"}
        << QStringList{"a.jpg=A", "b.jpg=B", "t/2024/06/a.jpg=A", "t/2024/b.jpg=B"}
        << QStringList{"t/", "t/2024/", "t/2024/06/"} << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("copy, a file where a folder must be") << true << QStringList{"a.jpg=A", "t/x=F"}
        << QStringList{"a.jpg|x/a"} << QStringList{"fail:" + folderBlockedText("x")}
        << QStringList{"a.jpg=A", "t/x=F"} << QStringList{"t/"} << QStringList{} << QStringList{}
        << QStringList{};
    // A climb back through ".." that would leave t/ is rejected before anything is made.
    QTest::newRow("copy never leaves the target") << true << QStringList{"a.jpg=A", "t/"}
        << QStringList{"a.jpg|x/../../a"} << QStringList{invalid} << QStringList{"a.jpg=A"}
        << QStringList{"t/"} << QStringList{} << QStringList{} << QStringList{};
}

// Same two passes as run(). Undo is checked only for renames.
void TestBatchFiles::folders()
{
    QFETCH(bool, copy);
    QFETCH(QStringList, before);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, after);
    QFETCH(QStringList, foldersAfter);
    QFETCH(QStringList, beforeUndo);
    QFETCH(QStringList, undone);
    QFETCH(QStringList, foldersUndone);

    for (const bool offThread : {false, true}) {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/";
        makeTree(root, before);
        RenameList list;
        PosixFileOps ops;
        QStringList paths;
        for (const QString &r : rows)
            paths << root + r.section('|', 0, 0);
        list.fillGrid(paths);
        list.identifyListed(ops);
        for (int i = 0; i < rows.size(); ++i)
            list.setCell(ColNewName, i + 1, rows.at(i).section('|', 1));
        // root + "t/" is passed in both modes; rename rows use their own folder instead.
        BatchOutcome out = runBatch(list, copy ? BatchKind::CopyAs : BatchKind::Rename, root + "t/", ops,
                                    {}, 50, offThread);
        for (int r = 1; r < list.RowCount(); ++r)
            QCOMPARE(list.Cells(ColResult, r), outcomeFor(outcomes.at(r - 1)));
        QCOMPARE(readTree(root), after);
        QCOMPARE(readFolders(root), foldersAfter);
        if (copy)
            continue;
        // Files in beforeUndo appear between the run and the undo, so a folder holding them must
        // be kept.
        makeTree(root, beforeUndo);
        LastRename last;
        // The renames the run recorded are handed over to LastRename; out is not used after this.
        last.remember(std::move(out.renamed));
        const UndoOutcome back = last.undo(list, ops);
        // Every successful row is undone, with no failure text.
        QCOMPARE(back.undoneCount, int(outcomes.count("ok")));
        QCOMPARE(back.failureText, QString());
        QCOMPARE(readTree(root), undone);
        QCOMPARE(readFolders(root), foldersUndone);
    }
}

// Each of seven control characters is tried in a new name, where it is rejected, and in an old
// name, where the file is still renamable.
void TestBatchFiles::controlCharacters_data()
{
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("after");

    for (const char16_t c : {u'\n', u'\t', u'\r', char16_t(0x01), char16_t(0x1B), char16_t(0x1F), char16_t(0x7F)}) {
        const QString bad = "x" + QString(QChar(c)) + "y";
        QTest::addRow("new name with U+%04X", unsigned(c)) << "a.txt" << bad << "fail:名称无效" << "a.txt";
        // Listed and renamed to a clean name like any other file.
        QTest::addRow("old name with U+%04X", unsigned(c)) << bad + ".txt" << "clean" << "ok" << "clean.txt";
    }
}

// The file is listed by a folder scan in its default order.
void TestBatchFiles::controlCharacters()
{
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QString, outcome);
    QFETCH(QString, after);
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    makeTree(root, {oldName + "=content"});
    RenameList list;
    PosixFileOps ops;
    ScannedFiles files = scanFiles(root, "*.*", false);
    list.fillRows(RenameRows::fromScan(files, scanOrder(files)));
    // One file gives one data row after row 0.
    QCOMPARE(list.RowCount(), 2);
    // The control character is kept in the listed path exactly as it is on disk.
    QCOMPARE(list.OldPath(1), root + oldName);
    list.setCell(ColNewName, 1, newName);
    runBatch(list, BatchKind::Rename, QString(), ops);
    QCOMPARE(list.Cells(ColResult, 1), outcomeFor(outcome));
    QCOMPARE(readTree(root), QStringList{after + "=content"});
}

// The tests need no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestBatchFiles)
#include "tst_batchfiles.moc"

// Long steps of the main window keep its event loop running: the scan of the
// 目录 command (walk, sort, fill), the header sort of a large list and the
// marks on its new names.
#include <QtTest>

#include "core/global.h"
#include "core/namechecks.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/openDir.h"
#include "forms/renamegrid.h"
#include "modal.h"
#include "platform/dirscan.h"
#include "stubdialogs.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

class TestLongSteps : public QObject
{
    Q_OBJECT
private slots:
    void scanKeepsEventLoopRunning();
    void headerSortKeepsEventLoopRunning();
    void marksKeepEventLoopRunning();
};

void TestLongSteps::scanKeepsEventLoopRunning()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const QStringList names{"张三", "a", "B", "李四", "1"};
    for (int d = 0; d < 4; ++d) {
        const QString dir = root + QStringLiteral("/d%1/").arg(d);
        QVERIFY(QDir().mkpath(dir));
        for (int i = 0; i < 500; ++i) {
            const QByteArray f = QFile::encodeName(dir + names[i % names.size()] + QString::number(i) + ".jpg");
            const int fd = ::open(f.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }
    StubDialogs stub;
    stub.folder = root;
    TfrmMain w;
    w.setDialogs(&stub);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // A timer of no interval fires on every pass of the event loop: it sees
    // the busy bar while the walk runs, then the bar counting the sort.
    int busyPasses = 0;
    int countingPasses = 0;
    QTimer passes;
    passes.setInterval(0);
    connect(&passes, &QTimer::timeout, this, [&] {
        if (!w.pb->isVisible())
            return;
        if (w.pb->maximum() == 0)
            ++busyPasses;
        else
            ++countingPasses;
    });
    passes.start();
    whenModal<TfrmDir>([](TfrmDir *dlg) {
        dlg->SpeedButton1->click();
        dlg->ckbSubDir->setChecked(true);
        dlg->bbtnOk->click();
    });
    w.actOpenDir->trigger();
    passes.stop();
    QVERIFY(busyPasses > 0);
    QVERIFY(countingPasses > 0);
    QVERIFY(!w.pb->isVisible());
    QVERIFY(w.advGrid->viewport()->updatesEnabled());  // held back for one pass only

    // The list is the scan's, in the scan's order.
    const QStringList expected = collectFiles(root, "*.*", true);
    QCOMPARE(expected.size(), 2000);
    QCOMPARE(w.list()->RowCount(), 2001);
    for (int r = 1; r < w.list()->RowCount(); ++r)
        QCOMPARE(w.list()->OldPath(r), expected.at(r - 1));
    QCOMPARE(w.list()->Cells(ColNumber, 2000), QStringLiteral("2000"));
}

void TestLongSteps::headerSortKeepsEventLoopRunning()
{
    StubDialogs stub;
    TfrmMain w;
    w.setDialogs(&stub);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList paths;
    for (int i = 0; i < 30000; ++i)
        paths << QStringLiteral("/p/f%1.jpg").arg((i * 7919) % 30000, 5, 10, QLatin1Char('0'));
    w.list()->fillGrid(paths);
    w.advGrid->setCurrentRow(123);

    // Passes of the event loop after the click and before the rows move.
    bool clicked = false;
    bool moved = false;
    int passesWhileSorting = 0;
    connect(w.list(), &QAbstractItemModel::layoutAboutToBeChanged, this, [&] { moved = true; });
    QTimer passes;
    passes.setInterval(0);
    connect(&passes, &QTimer::timeout, this, [&] {
        if (clicked && !moved)
            ++passesWhileSorting;
    });
    passes.start();
    QHeaderView *header = w.advGrid->horizontalHeader();
    const int x = header->sectionViewportPosition(ColOldName) + header->sectionSize(ColOldName) / 2;
    clicked = true;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    clicked = false;
    passes.stop();
    QVERIFY(moved);
    QVERIFY(passesWhileSorting > 0);
    // Rows put in order elsewhere take the list's place whole: every row
    // once, the cursor on the same row number, the arrow on the column.
    for (int r = 1; r <= 30000; ++r)
        QCOMPARE(w.list()->Cells(ColOldName, r), QStringLiteral("f%1").arg(r - 1, 5, 10, QLatin1Char('0')));
    QCOMPARE(w.list()->Cells(ColNumber, 30000), QStringLiteral("30000"));
    QCOMPARE(w.advGrid->currentRow(), 123);
    QCOMPARE(header->sortIndicatorSection(), int(ColOldName));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCOMPARE(w.list()->Cells(ColOldName, 1), QStringLiteral("f29999"));
    QCOMPARE(w.list()->Cells(ColOldName, 30000), QStringLiteral("f00000"));
    QCOMPARE(w.advGrid->currentRow(), 123);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// New names on every row of a long list: the marks are found while the event
// loop keeps running, and a name changed meanwhile is taken into account.
void TestLongSteps::marksKeepEventLoopRunning()
{
    StubDialogs stub;
    TfrmMain w;
    w.setDialogs(&stub);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const int n = 100000;
    QStringList paths;
    paths.reserve(n);
    for (int i = 0; i < n; ++i)
        paths << QStringLiteral("/nonexistent/p/f%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
    RenameList *list = w.list();
    list->fillGrid(paths);
    QApplication::processEvents();
    // Per thousand rows: one invalid name, one name shared by a hundred rows,
    // one name typed with its extension; the others plain.
    const auto newName = [](int i) {
        switch (i % 1000) {
        case 7: return QStringLiteral("a\tb");
        case 8: return QStringLiteral("同名");
        case 9: return QStringLiteral("n%1.jpg").arg(i);
        default: return QStringLiteral("n%1").arg(i);
        }
    };
    for (int i = 0; i < n; ++i)
        list->setCellQuiet(ColNewName, i + 1, newName(i));
    list->cellsChanged(1, n, ColNewName, ColNewName);

    NameChecks *checks = w.advGrid->nameChecks();
    QSignalSpy done(checks, &NameChecks::marksChanged);
    int passesWhileBusy = 0;
    QTimer passes;
    passes.setInterval(0);
    connect(&passes, &QTimer::timeout, this, [&] {
        if (!checks->busy())
            return;
        if (++passesWhileBusy == 2) {
            // Row 9 leaves the shared name, row 500 takes it.
            list->setCell(ColNewName, 9, QStringLiteral("独有"));
            list->setCell(ColNewName, 500, QStringLiteral("同名"));
        }
    });
    passes.start();
    w.advGrid->viewport()->repaint();  // the paint asks for the marks
    QVERIFY(checks->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!checks->busy(), 20000);
    passes.stop();
    QVERIFY(passesWhileBusy >= 3);
    QCOMPARE(done.count(), 1);

    for (int i = 0; i < n; ++i) {
        quint8 expected = 0;
        if (i == 8)
            expected = 0;
        else if (i == 499 || i % 1000 == 8)
            expected = MarkDuplicate;
        else if (i % 1000 == 7)
            expected = MarkInvalid;
        else if (i % 1000 == 9)
            expected = MarkDoubledExt;
        if (checks->marks(i + 1) != expected)
            QFAIL(qPrintable(QStringLiteral("row %1: marks %2, expected %3")
                                 .arg(i + 1).arg(checks->marks(i + 1)).arg(expected)));
    }
}

QTEST_MAIN(TestLongSteps)
#include "tst_longsteps.moc"

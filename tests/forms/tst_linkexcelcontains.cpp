// The 对应表 dialog's options for keys found inside the old name, driven as a
// user drives them, through the main window's command.
#include "core/renamelist.h"
#include "forms/linkExcel.h"
#include "forms/main.h"
#include "forms/statustext.h"
#include "modal.h"
#include "stubdialogs.h"
#include "listcells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Five plate paths for the main window's list, in grid order. In the expected data, the first two
// take the sample for the key inside them (1120 in A01, 112 in A02). The third holds both 1120 and
// 1492, two keys of equal length, so it stays unfilled and is the one file the status line
// reports. The fourth is neither filled nor reported. The fifth's base name equals the key 1120,
// so it matches even with the contains box off.
const QStringList kPlate{"/plate/A01_A01DNA1120_B1490_411940.ab1", "/plate/A02_A02DNA112_B1491_411941.ab1",
                         "/plate/A03_A03DNA1120_B1492_411942.ab1", "/plate/A04_A04DNA11200_B1493_411943.ab1",
                         "/plate/1120.ab1"};

} // namespace

class TestLinkExcelContains : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void boxes();
    void fill_data();
    void fill();

private:
    QTemporaryDir m_dir;
    QString m_table;
};

void TestLinkExcelContains::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_table = m_dir.filePath(QStringLiteral("codes.csv"));
    QFile f(m_table);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A CSV table with a header row and three key rows. 112 is a prefix of 1120, and 1120 and 1492
    // have the same length, so the contains option has both nested and equal-length matches to
    // choose between.
    f.write("代码,样品\r\n1120,样品甲\r\n112,样品乙\r\n1492,样品丙\r\n");
}

void TestLinkExcelContains::boxes()
{
    StubDialogs stub;
    TfrmLinkExcel dlg(&stub);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCheckBox *contains = dlg.ckbContains;
    QCheckBox *part = dlg.ckbReplacePart;
    QVERIFY(contains->isVisible());
    QVERIFY(part->isVisible());
    QCOMPARE(contains->text(), QStringLiteral("旧名称中包含表中的名称即可"));
    QCOMPARE(part->text(), QStringLiteral("只替换找到的部分"));
    // Each box's accessible name must equal its caption.
    QCOMPARE(contains->accessibleName(), contains->text());
    QCOMPARE(part->accessibleName(), part->text());
    QVERIFY(!contains->isChecked());
    QVERIFY(!part->isChecked());
    // The replace-part box starts disabled and only becomes usable once the contains box is
    // checked.
    QVERIFY(!part->isEnabled());
    // Below the field lists, inside the dialog, both fully shown.
    const QRect lists = dlg.cbNewName->geometry().translated(dlg.cbNewName->parentWidget()->pos());
    QVERIFY(contains->geometry().top() > lists.bottom());
    QVERIFY(part->geometry().top() > contains->geometry().bottom());
    for (QCheckBox *b : {contains, part}) {
        QVERIFY(dlg.rect().contains(b->geometry()));
        // A size hint no wider than the box means its caption is not clipped.
        QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->text()));
    }

    QTest::mouseClick(part, Qt::LeftButton);  // off: no effect
    QVERIFY(!part->isChecked());
    QTest::mouseClick(contains, Qt::LeftButton);
    QVERIFY(part->isEnabled());
    QVERIFY(dlg.containsChosen());
    QVERIFY(!dlg.replacePartChosen());
    part->setFocus();
    // The box must toggle from the keyboard with Space as well as with the mouse.
    QTest::keyClick(part, Qt::Key_Space);
    QVERIFY(part->isChecked());
    QVERIFY(dlg.replacePartChosen());
    QTest::mouseClick(contains, Qt::LeftButton);
    QVERIFY(!part->isEnabled());
    QVERIFY(!dlg.replacePartChosen());  // the second counts only with the first
}

void TestLinkExcelContains::fill_data()
{
    QTest::addColumn<bool>("contains");
    QTest::addColumn<bool>("part");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("status");

    // Columns: the state of the two boxes, the expected new-name cell of each of the five rows,
    // and the status bar text after the command.
    QTest::newRow("unchecked: the whole old name, as ever")
        << false << false << QStringList{"留", "留", "留", "留", "样品甲"}
        << QStringLiteral("使用对应表对应 1 个文件");
    QTest::newRow("inside: the table's name")
        << true << false << QStringList{"样品甲", "样品乙", "留", "留", "样品甲"}
        << QStringLiteral("使用对应表对应 3 个文件，1 个文件含有多个同样长的名称，未填写");
    QTest::newRow("inside, only the found part")
        << true << true
        << QStringList{"A01_A01DNA样品甲_B1490_411940", "A02_A02DNA样品乙_B1491_411941", "留", "留", "样品甲"}
        << QStringLiteral("使用对应表对应 3 个文件，1 个文件含有多个同样长的名称，未填写");
    // Part is clicked while contains is on, then contains is switched off. The result must match
    // the unchecked row.
    QTest::newRow("only the found part, switched off with the first")
        << false << true << QStringList{"留", "留", "留", "留", "样品甲"}
        << QStringLiteral("使用对应表对应 1 个文件");
}

void TestLinkExcelContains::fill()
{
    QFETCH(bool, contains);
    QFETCH(bool, part);
    QFETCH(QStringList, names);
    QFETCH(QString, status);

    StubDialogs stub;
    // This is the path the stub hands back when the dialog's file button asks for a table.
    stub.answer = m_table;
    TfrmMain w;
    w.setDialogs(&stub);
    w.list()->fillGrid(kPlate);
    // Every row from 1 onward is preset to 留, so a row the command leaves alone shows as 留 in the
    // expected lists.
    for (int r = 1; r < w.list()->RowCount(); ++r)
        w.list()->setCell(ColNewName, r, QStringLiteral("留"));
    bool ready = false;
    // The handler is set up before actExcel is triggered, because the dialog is driven from inside
    // that call.
    whenModal<TfrmLinkExcel>([&](TfrmLinkExcel *d) {
        QTest::mouseClick(d->bbtnGetFile, Qt::LeftButton);
        choose(d->cbSheet, d->cbSheet->itemText(0));
        choose(d->cbOldName, QStringLiteral("代码"));
        choose(d->cbNewName, QStringLiteral("样品"));
        // The second box is set first, then the first one switched on or not.
        QTest::mouseClick(d->ckbContains, Qt::LeftButton);
        if (part)
            QTest::mouseClick(d->ckbReplacePart, Qt::LeftButton);
        // The boxes are clicked in this order so that a row with part set and contains unset
        // leaves the replace-part box checked but disabled, which boxes() shows does not count.
        if (!contains)
            QTest::mouseClick(d->ckbContains, Qt::LeftButton);
        // The result is recorded here and checked after trigger() returns. It requires OK to be
        // enabled once the three fields are chosen, and the replace-part box to keep exactly the
        // clicked state.
        ready = d->bbtnOk->isEnabled() && d->ckbReplacePart->isChecked() == part;
        QTest::keyClick(d, Qt::Key_Return);  // Enter presses the default button
    });
    w.actExcel->trigger();
    QVERIFY(ready);
    QCOMPARE(newNames(*w.list()), names);
    QCOMPARE(statusText(w.sbInfo), status);
}

QTEST_MAIN(TestLinkExcelContains)
#include "tst_linkexcelcontains.moc"

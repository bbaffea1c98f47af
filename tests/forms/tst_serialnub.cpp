/*
 * Tests the automatic numbering dialog TfrmSerial: its fixed layout, default values and tab order
 * on a bare dialog, and, through the main window's actBH command, how the prefix, start text,
 * increment and range turn into new names. The main-window tests fill rows with fill(), which
 * marks every new name "keep", so any row numbering skips stays visibly unchanged. Each dialog or
 * message-box handler is registered with whenModal before the trigger that opens it. Data-driven
 * tests take their cases from the matching _data methods.
 */
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/serialNub.h"
#include "forms/statustext.h"
#include "modal.h"
#include "listcells.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Builds n paths numbered from 1, IMG_1 up to IMG_n, with no zero padding.
QStringList paths(int n)
{
    QStringList p;
    for (int i = 1; i <= n; ++i)
        p << QStringLiteral("/photos/IMG_%1.jpg").arg(i);
    return p;
}

// Rows are counted from 1, matching setCell; every new name is set to "keep" so a later comparison
// shows exactly which rows the command wrote.
void fill(TfrmMain &w, int rows)
{
    w.list()->fillGrid(paths(rows));
    for (int r = 1; r <= rows; ++r)
        w.list()->setCell(ColNewName, r, QStringLiteral("keep"));
}

} // namespace

class TestSerialNub : public QObject
{
    Q_OBJECT
private slots:
    void layoutAndDefaults();
    void tabOrder();
    void numberThroughTheCommand();
    void badStartText();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void enterAfterClickingAField_data();
    void enterAfterClickingAField();
    void typedAboveMaximum_data();
    void typedAboveMaximum();
};

void TestSerialNub::layoutAndDefaults()
{
    TfrmSerial dlg;
    QCOMPARE(dlg.objectName(), QStringLiteral("frmSerial"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("自动编号"));
    QVERIFY(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(dlg.font().family(), QStringLiteral("宋体"));
    QCOMPARE(dlg.font().pixelSize(), 12);

    QCOMPARE(dlg.GroupBox2->title(), QStringLiteral("编号规则"));
    // Geometries are exact pixel rectangles relative to each widget's parent, so the fields are
    // checked inside their group boxes.
    QCOMPARE(dlg.GroupBox2->geometry(), QRect(8, 8, 145, 89));
    QCOMPARE(dlg.leBC->parentWidget(), dlg.GroupBox2);
    QCOMPARE(dlg.leBC->geometry(), QRect(64, 16, 73, 20));
    QCOMPARE(dlg.leBN->geometry(), QRect(64, 38, 73, 20));
    QCOMPARE(dlg.sedInc->geometry(), QRect(64, 61, 73, 21));
    QCOMPARE(dlg.Label3->pos(), QPoint(12, 66));
    QCOMPARE(dlg.GroupBox1->title(), QStringLiteral("编号范围"));
    QCOMPARE(dlg.GroupBox1->geometry(), QRect(8, 105, 145, 80));
    QCOMPARE(dlg.sedtB->parentWidget(), dlg.GroupBox1);
    QCOMPARE(dlg.sedtB->geometry(), QRect(48, 16, 73, 21));
    QCOMPARE(dlg.sedtE->geometry(), QRect(48, 48, 73, 21));
    QCOMPARE(dlg.Label1->pos(), QPoint(16, 22));
    QCOMPARE(dlg.Label2->pos(), QPoint(16, 48));
    QCOMPARE(dlg.BitBtn1->geometry(), QRect(192, 16, 75, 25));
    QCOMPARE(dlg.BitBtn2->geometry(), QRect(192, 56, 75, 25));

    QCOMPARE(dlg.Label3->text(), QStringLiteral("递增量"));
    QCOMPARE(dlg.Label1->text(), QStringLiteral("起始"));
    QCOMPARE(dlg.Label2->text(), QStringLiteral("终止"));
    QCOMPARE(dlg.BitBtn1->text(), QStringLiteral("确定"));
    QCOMPARE(dlg.BitBtn2->text(), QStringLiteral("放弃"));
    const auto labels = dlg.GroupBox2->findChildren<QLabel *>();
    QStringList labelTexts;
    for (QLabel *l : labels)
        labelTexts << l->text();
    QVERIFY(labelTexts.contains(QStringLiteral("打头字符")));
    QVERIFY(labelTexts.contains(QStringLiteral("起始编号")));

    QCOMPARE(dlg.leBC->text(), QStringLiteral("B"));
    QCOMPARE(dlg.leBN->text(), QStringLiteral("01"));
    QCOMPARE(dlg.sedInc->value(), 1);
    QCOMPARE(dlg.sedInc->minimum(), 1);
    QCOMPARE(dlg.sedInc->maximum(), 10000);
    QCOMPARE(dlg.sedtB->value(), 1);
}

void TestSerialNub::tabOrder()
{
    TfrmSerial dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The chain starts and ends on BitBtn1, so the last Tab checks that focus wraps round to the
    // first button.
    const QList<QWidget *> order{dlg.BitBtn1, dlg.BitBtn2, dlg.sedtB, dlg.sedtE,
                                 dlg.leBC, dlg.leBN, dlg.sedInc, dlg.BitBtn1};
    // A widget counts as holding focus when focus sits on it or on any of its children.
    const auto holds = [](QWidget *w) {
        QWidget *f = QApplication::focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    };
    QVERIFY(holds(order.first()));
    for (qsizetype i = 1; i < order.size(); ++i) {
        // Tab goes to whichever widget has focus now, as a real key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(holds(order.at(i)), qPrintable(order.at(i)->objectName()));
    }
}

void TestSerialNub::numberThroughTheCommand()
{
    TfrmMain w;
    fill(w, 6);
    setStatusText(w.sbInfo, QStringLiteral("之前的文字"));
    QPoint range, endDefault;
    whenModal<TfrmSerial>([&](TfrmSerial *d) {
        // The start range runs from 1 to the row count of 6, and the end spin box defaults to the
        // last row.
        range = {d->sedtB->minimum(), d->sedtB->maximum()};
        endDefault = {d->sedtE->maximum(), d->sedtE->value()};
        // Traced: the spaces around the prefix are dropped, giving IMG_; the start text 007 keeps
        // its three-digit width; increment 5 gives 007, 012, 017, 022; start 5 and end 2 still
        // cover rows 2 to 5, leaving rows 1 and 6 as "keep".
        d->leBC->setText(QStringLiteral(" IMG_ "));
        d->leBN->setText(QStringLiteral("007"));
        d->sedInc->setValue(5);
        d->sedtB->setValue(5);
        d->sedtE->setValue(2);
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    });
    w.actBH->trigger();
    QCOMPARE(range, QPoint(1, 6));
    QCOMPARE(endDefault, QPoint(6, 6));
    QCOMPARE(newNames(*w.list()),
             (QStringList{"keep", "IMG_007", "IMG_012", "IMG_017", "IMG_022", "keep"}));
    // Numbering reports nothing: the status text stays as it was.
    QCOMPARE(statusText(w.sbInfo), QStringLiteral("之前的文字"));
}

void TestSerialNub::badStartText()
{
    TfrmMain w;
    fill(w, 3);
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal<TfrmSerial>([](TfrmSerial *d) {
        // A start text that is not all digits is refused with an information box titled 提示, and no
        // row changes.
        d->leBN->setText(QStringLiteral("1.5"));
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    });
    whenModal<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    w.actBH->trigger();
    QCOMPARE(text, QStringLiteral("起始编号只允许数字"));
    QCOMPARE(caption, QStringLiteral("提示"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(newNames(*w.list()), QStringList(3, QStringLiteral("keep")));
}

void TestSerialNub::cancelWritesNothing_data()
{
    QTest::addColumn<bool>("escape");
    // The same cancellation checked once through the 放弃 button and once through the Escape key.
    QTest::newRow("放弃") << false;
    QTest::newRow("Esc") << true;
}

void TestSerialNub::cancelWritesNothing()
{
    QFETCH(bool, escape);
    TfrmMain w;
    fill(w, 3);
    whenModal<TfrmSerial>([escape](TfrmSerial *d) {
        // The start number is changed first, so a write would show up as new names.
        d->leBN->setText(QStringLiteral("5"));
        if (escape)
            QTest::keyClick(d, Qt::Key_Escape);
        else
            QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
    });
    w.actBH->trigger();
    QCOMPARE(newNames(*w.list()), QStringList(3, QStringLiteral("keep")));
}

void TestSerialNub::enterAfterClickingAField_data()
{
    QTest::addColumn<QString>("field");
    // The last case tabs onto 放弃 first and then clicks 起始, checking that Enter still presses 确定
    // after focus has passed over the cancel button.
    QTest::newRow("打头字符") << QStringLiteral("leBC");
    QTest::newRow("起始编号") << QStringLiteral("leBN");
    QTest::newRow("终止") << QStringLiteral("sedtE");
    QTest::newRow("放弃 then 起始") << QStringLiteral("BitBtn2,sedtB");
}

void TestSerialNub::enterAfterClickingAField()
{
    QFETCH(QString, field);
    TfrmMain w;
    fill(w, 3);
    whenModal<TfrmSerial>([field](TfrmSerial *d) {
        // Tab onto the first widget named, click into the last one, then Enter.
        if (!QTest::qWaitForWindowActive(d))
            return d->reject();
        const QStringList names = field.split(QLatin1Char(','));
        for (const QString &name : names) {
            auto *target = d->findChild<QWidget *>(name);
            if (!target)
                return d->reject();
            // Only the first name of a list with several names is reached by tabbing; a single
            // name, or any later name, is clicked.
            if (name == names.first() && names.size() > 1) {
                while (d->focusWidget() != target)
                    QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            } else {
                // Clicks 4 pixels in from the left edge at half height, inside the field's text
                // area.
                QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
            }
        }
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        if (d->isVisible())
            d->reject();  // Enter did not close it: fail below, do not hang
    });
    w.actBH->trigger();
    // The defaults B, 01 and increment 1 over three rows give B01, B02, B03, keeping the two-digit
    // width of 01.
    QCOMPARE(newNames(*w.list()), (QStringList{"B01", "B02", "B03"}));
}

void TestSerialNub::typedAboveMaximum_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stepped");
    QTest::addColumn<int>("value");
    // Columns: the spin box, the text typed, whether Down is pressed before leaving, and the value
    // expected; 终止 and 起始 are capped at 16 below, 递增量 at its maximum of 10000, and 250 lies within
    // range and is kept as typed.
    QTest::newRow("终止 20") << "sedtE" << "20" << false << 16;
    QTest::newRow("终止 100") << "sedtE" << "100" << false << 16;
    QTest::newRow("终止 100 stepped") << "sedtE" << "100" << true << 16;
    QTest::newRow("起始 17") << "sedtB" << "17" << false << 16;
    QTest::newRow("递增量 20000") << "sedInc" << "20000" << false << 10000;
    QTest::newRow("递增量 50000 stepped") << "sedInc" << "50000" << true << 10000;
    QTest::newRow("递增量 250") << "sedInc" << "250" << false << 250;
}

void TestSerialNub::typedAboveMaximum()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, stepped);
    TfrmSerial dlg;
    // Narrowing both range boxes to 16 makes the typed entries exceed their maximum.
    dlg.sedtB->setRange(1, 16);
    dlg.sedtE->setRange(1, 16);
    dlg.sedtE->setValue(16);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto *spin = dlg.findChild<QSpinBox *>(field);
    QVERIFY(spin);
    spin->setFocus(Qt::TabFocusReason);
    // Ctrl+A selects the current text, so the typed digits replace it rather than join it.
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, typed);
    if (stepped) {
        QTest::keyClick(spin, Qt::Key_Down);  // stepping first brings the entry into range
        QTEST(spin->value(), "value");
    }
    QTest::keyClick(spin, Qt::Key_Tab);  // leave the field
    QVERIFY(!spin->hasFocus());
    QTEST(spin->value(), "value");
    // The shown text must match the value after leaving, with no typed digits left behind.
    QCOMPARE(spin->text(), QString::number(spin->value()));
}

QTEST_MAIN(TestSerialNub)
#include "tst_serialnub.moc"

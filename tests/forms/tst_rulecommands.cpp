// The three rule commands of the 操作 menu, driven through their dialogs.
#include "core/filenamebytes.h"
#include "core/renamelist.h"
#include "forms/findReplace.h"
#include "forms/letterCase.h"
#include "forms/main.h"
#include "forms/repairNames.h"
#include "forms/statustext.h"
#include "modal.h"
#include "listcells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QScreen>
#include <QtTest>

namespace {

// Types Chinese (or any text) into a field as key presses would.
void typeText(QWidget *w, const QString &text)
{
    // Sending the whole string as the text of a single Key_unknown event delivers characters no
    // single key produces, such as Chinese, to the field in one go.
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

} // namespace

class TestRuleCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void inTheMenuAfterNumbering();
    void replaceSampleAndRange();
    void badPatternIsRefused();
    void caseCommand();
    void repairCommand();
    void repairSampleShowsBytes();
    void cancelWritesNothing();

private:
    // Created afresh in init and deleted in cleanup, so each test starts from the six rows with no
    // new names and an empty status text.
    TfrmMain *m_frm = nullptr;
};

void TestRuleCommands::init()
{
    m_frm = new TfrmMain;
    m_frm->show();
    // Row 4 is built from raw bytes through decodeFileName, unlike the five rows given as plain
    // text; repairCommand expects rows 3 and 4 to end with the same repaired name.
    const QString gbk = decodeFileName(QByteArray("/p/\xd5\xc5\xc8\xfd.jpg"));
    // Six rows; setCell counts rows from 1, while newNames is indexed from 0, so setCell row 5 is
    // newNames index 4.
    m_frm->list()->fillGrid({QStringLiteral("/p/IMG_001.jpg"), QStringLiteral("/p/img_002.jpg"),
                             QStringLiteral("/p/ÕÅÈý.txt"), gbk, QStringLiteral("/p/DSC_9.jpg"),
                             QStringLiteral("/p/IMG_010.jpg")});
}

void TestRuleCommands::cleanup()
{
    delete m_frm;
    m_frm = nullptr;
}

void TestRuleCommands::inTheMenuAfterNumbering()
{
    QMenu *doMenu = m_frm->menuBar()->findChild<QMenu *>(QStringLiteral("menuDo"));
    QVERIFY(doMenu);
    const QList<QAction *> items = doMenu->actions();
    const qsizetype bh = items.indexOf(m_frm->actBH);
    QVERIFY(bh >= 0);
    // The three commands must follow the numbering action directly, in this order.
    QCOMPARE(items.mid(bh + 1, 3), (QList<QAction *>{m_frm->actReplace, m_frm->actCase, m_frm->actRepair}));
    QCOMPARE(m_frm->actReplace->text(), QStringLiteral("查找替换"));
    QCOMPARE(m_frm->actCase->text(), QStringLiteral("大小写"));
    QCOMPARE(m_frm->actRepair->text(), QStringLiteral("乱码修复"));
    for (QAction *a : {m_frm->actReplace, m_frm->actCase, m_frm->actRepair}) {
        QVERIFY(!a->icon().isNull());
        QVERIFY(!m_frm->ToolBar1->actions().contains(a));  // the toolbar stays as laid out
    }
}

void TestRuleCommands::replaceSampleAndRange()
{
    QStringList sample;
    whenModal<TfrmReplace>([&](TfrmReplace *dlg) {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("查找替换"));
        // The pattern is typed in lower case yet the sample shows IMG_001 matched, so the match
        // ignores letter case.
        QTest::keyClicks(dlg->leFind, "img_(\\d+)");
        // The box is ticked after the pattern is typed, so the sample read below reflects both the
        // pattern and regex mode.
        dlg->ckbRegex->setChecked(true);
        typeText(dlg->leReplace, QStringLiteral("照片$1"));
        sample = dlg->lblSample->text().split('\n');
        // Raising the start spin box alone must switch the dialog to range mode, which the next
        // check proves.
        dlg->sedtB->setValue(2);  // a range: rows 2 .. 6
        QVERIFY(dlg->rbRange->isChecked());
        QTest::keyClick(dlg->leFind, Qt::Key_Return);  // Enter presses 确定
    });
    m_frm->actReplace->trigger();
    // The sample showed the first five rows as typed, before the range changed.
    QCOMPARE(sample.size(), 5);
    QCOMPARE(sample.at(0), QStringLiteral("IMG_001 → 照片001"));
    QCOMPARE(sample.at(2), QStringLiteral("ÕÅÈý → （不变）"));
    // Traced: IMG_001 lies before the range start of 2 and stays empty; img_002 and IMG_010 keep
    // their captured digits after 照片; the other names do not match and stay empty, hence the count
    // of 2.
    QCOMPARE(newNames(*m_frm->list()),
             (QStringList{"", "照片002", "", "", "", "照片010"}));
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("替换 2 个文件名"));
}

void TestRuleCommands::badPatternIsRefused()
{
    QString hint;
    QString sample;
    whenModal<TfrmReplace>([&](TfrmReplace *dlg) {
        dlg->ckbRegex->setChecked(true);
        // An unclosed group: the sample shows the error text in place of rows, and clicking 确定
        // raises the information box handled just above.
        QTest::keyClicks(dlg->leFind, "IMG_(");
        sample = dlg->lblSample->text();
        whenModal<QMessageBox>([&](QMessageBox *box) {
            hint = box->windowTitle() + '|' + box->text();
            box->button(QMessageBox::Ok)->click();
        });
        dlg->BitBtn1->click();
    });
    m_frm->actReplace->trigger();
    QVERIFY2(sample.startsWith(QStringLiteral("正则表达式有误：")), qPrintable(sample));
    QVERIFY2(hint.startsWith(QStringLiteral("提示|正则表达式有误：missing closing parenthesis")), qPrintable(hint));
    // After the refusal no row has a new name.
    QCOMPARE(newNames(*m_frm->list()), QStringList(6, QString()));
}

void TestRuleCommands::caseCommand()
{
    // Row 5 already has a new name, so the case command works on it rather than on DSC_9, giving
    // each word a capital as row index 4 shows.
    m_frm->list()->setCell(ColNewName, 5, QStringLiteral("dsc photo"));
    whenModal<TfrmCase>([](TfrmCase *dlg) {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("大小写"));
        dlg->rbTitle->setChecked(true);
        dlg->BitBtn1->click();
    });
    m_frm->actCase->trigger();
    const QStringList got = newNames(*m_frm->list());
    // The underscore does not start a new word: only the first letter of Img_001 is a capital.
    QCOMPARE(got.at(0), QStringLiteral("Img_001"));
    QCOMPARE(got.at(1), QStringLiteral("Img_002"));
    QCOMPARE(got.at(2), QStringLiteral("Õåèý"));
    QCOMPARE(got.at(4), QStringLiteral("Dsc Photo"));
    QVERIFY(statusText(m_frm->sbInfo).contains(QStringLiteral("大小写")));
}

void TestRuleCommands::repairCommand()
{
    QString sample;
    whenModal<TfrmRepair>([&](TfrmRepair *dlg) {
        QCOMPARE(dlg->windowTitle(), QStringLiteral("乱码修复"));
        // The encoding starts on automatic detection.
        QCOMPARE(dlg->encoding(), LegacyEncoding::Auto);
        sample = dlg->lblSample->text();
        dlg->BitBtn1->click();
    });
    m_frm->actRepair->trigger();
    QVERIFY2(sample.startsWith(QStringLiteral("ÕÅÈý → 张三（按 GB18030）")), qPrintable(sample));
    // Only rows 3 and 4 change, both to the same name; the other four keep no new name, which the
    // status text counts.
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"", "", "张三", "张三", "", ""}));
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("修复 2 个文件名，4 个保持原样"));
}

// Raw bytes in the sample read as \xNN, never as replacement glyphs, and a
// long name does not widen the dialog beyond the screen.
void TestRuleCommands::repairSampleShowsBytes()
{
    // A bare list without a main window, so the dialog is built over just these two names.
    RenameList list;
    const QString raw = decodeFileName(QByteArray::fromHex("d5c5c8fd"));
    // Eight bytes repeated 30 times give a 240-byte name, long enough to force the shortened line
    // with … checked below.
    const QString longRaw = decodeFileName(QByteArray::fromHex("bbe1d2e9bccdd2aa").repeated(30));
    list.fillGrid({QStringLiteral("/p/") + raw + QStringLiteral(".jpg"), QStringLiteral("/p/") + longRaw + QStringLiteral(".txt")});
    TfrmRepair dlg(list);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QStringList lines = dlg.lblSample->text().split(QLatin1Char('\n'));
    QVERIFY(dlg.lblSample->isVisible());
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("\\xd5\\xc5\\xc8\\xfd → 张三（按 GB18030）"));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("\\xbb\\xe1")) && lines.at(1).contains(QStringLiteral("…")), qPrintable(lines.at(1)));
    QVERIFY(!dlg.lblSample->text().contains(QChar::ReplacementCharacter));
    QVERIFY(!dlg.lblSample->text().contains(QChar(0xDCD5)));
    QVERIFY2(dlg.frameGeometry().width() <= dlg.screen()->availableGeometry().width(),
             qPrintable(QString::number(dlg.frameGeometry().width())));
}

void TestRuleCommands::cancelWritesNothing()
{
    // Three ways out: the 放弃 button, reject(), and Escape after typing a pattern; none may write a
    // name or a status text.
    whenModal<TfrmRepair>([](TfrmRepair *dlg) { dlg->BitBtn2->click(); });
    m_frm->actRepair->trigger();
    whenModal<TfrmCase>([](TfrmCase *dlg) { dlg->reject(); });
    m_frm->actCase->trigger();
    whenModal<TfrmReplace>([](TfrmReplace *dlg) {
        QTest::keyClicks(dlg->leFind, "IMG");
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    m_frm->actReplace->trigger();
    QCOMPARE(newNames(*m_frm->list()), QStringList(6, QString()));
    QCOMPARE(statusText(m_frm->sbInfo), QString());
}

QTEST_MAIN(TestRuleCommands)
#include "tst_rulecommands.moc"

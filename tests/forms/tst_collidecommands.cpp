// 重名时依次加序号 in the three commands that make names, and 对应表 looking
// rows up by a template, driven through the real window and its dialogs on
// real files; the rename run afterwards moves every file.
#include "core/renamelist.h"
#include "forms/findReplace.h"
#include "forms/linkExcel.h"
#include "forms/main.h"
#include "forms/nameTemplate.h"
#include "forms/statustext.h"
#include "listcells.h"
#include "modal.h"
#include "platform/settings.h"
#include "stubdialogs.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>

namespace {

// Sends the whole text as one key event with no key code, so characters that no key produces, such
// as Chinese text or braces, arrive as typed text in a single step.
void typeInto(QWidget *w, const QString &text)
{
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

// Clears the field through key events rather than setText, so the widget reacts as it would to a
// user's edit, then types the new text.
void replaceText(QLineEdit *e, const QString &text)
{
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    typeInto(e, text);
}

// Sorted, so the comparisons do not depend on the order the directory lists its entries in.
QStringList filesIn(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files);
    names.sort();
    return names;
}

// What a screen reader reads as the widget's name.
QString spokenName(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    // A widget with no accessible interface gives an empty name.
    return a ? a->text(QAccessible::Name) : QString();
}

// The label a screen reader reads with the widget: on Linux Qt names an
// editable combo box by its text and tells its label through a relation.
QString labelledBy(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    if (!a)
        return {};
    const auto labels = a->relations(QAccessible::Label);
    // Only the first label relation is read; with none, the result is empty.
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

// A click on the box itself, as a user aims at it (the row beside its text
// does nothing in a stretched layout).
void clickBox(QCheckBox *box)
{
    // The click lands half the box's height in from its left and top edges, inside the square at
    // the left end rather than in the empty space a stretched layout gives the box.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->height() / 2, box->height() / 2));
}

// The values double as the int data column of theBox_data and as the number in theBox's failure
// message.
enum Command { Template, Replace, Table };

} // namespace

class TestCollideCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void theBox_data();
    void theBox();
    void rememberedBetweenRuns();
    void burstThroughTheTemplate();
    void replaceIntoOneName();
    void tableIntoOneName();
    void lookupField();
    void lookupByWell_data();
    void lookupByWell();
    void namedInTheHelp();

private:
    // Any write error ends the whole test run through qFatal, because the later checks would be
    // meaningless without the file.
    QString put(const QString &name, const QByteArray &bytes = "x");
    QString copy(const QString &from, const QString &name);
    // Opens the command's dialog, lets act work in it, and closes it with 确定.
    void runCommand(Command c, const std::function<void(QDialog *, QCheckBox *)> &act);
    // Both are created in init and deleted in cleanup, so each test gets a fresh window and
    // directory.
    TfrmMain *m_frm = nullptr;
    QTemporaryDir *m_dir = nullptr;
    StubDialogs m_dialogs;
};

void TestCollideCommands::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_dialogs = StubDialogs();
    m_frm = new TfrmMain;
    m_frm->setDialogs(&m_dialogs);
    m_frm->show();
}

void TestCollideCommands::cleanup()
{
    delete m_frm;
    m_frm = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

QString TestCollideCommands::put(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write a file");
    return path;
}

QString TestCollideCommands::copy(const QString &from, const QString &name)
{
    const QString to = m_dir->filePath(name);
    if (!QFile::copy(QStringLiteral(TEST_DATA_DIR "/") + from, to))
        qFatal("cannot copy fixture");
    return to;
}

void TestCollideCommands::runCommand(Command c, const std::function<void(QDialog *, QCheckBox *)> &act)
{
    // ran is set inside the handler and checked after the trigger, so a dialog that never appears
    // fails the test instead of passing without any checks.
    bool ran = false;
    switch (c) {
    case Template:
        whenModal<TfrmTemplate>([&](TfrmTemplate *d) {
            act(d, d->ckbNumberCollisions);
            ran = true;
            d->BitBtn1->click();
        });
        m_frm->actTemplate->trigger();
        break;
    case Replace:
        whenModal<TfrmReplace>([&](TfrmReplace *d) {
            act(d, d->ckbNumberCollisions);
            ran = true;
            d->BitBtn1->click();
        });
        m_frm->actReplace->trigger();
        break;
    case Table:
        whenModal<TfrmLinkExcel>([&](TfrmLinkExcel *d) {
            act(d, d->ckbNumberCollisions);
            ran = true;
            // The table dialog's OK stays disabled until a table and its columns are chosen; the
            // second round in theBox chooses none, so the dialog is rejected to close it.
            if (d->bbtnOk->isEnabled())
                d->bbtnOk->click();
            else
                d->reject();
        });
        m_frm->actExcel->trigger();
        break;
    }
    QVERIFY(ran);
}

void TestCollideCommands::theBox_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("命名模板") << int(Template);
    QTest::newRow("查找替换") << int(Replace);
    QTest::newRow("对应表") << int(Table);
}

void TestCollideCommands::theBox()
{
    QFETCH(int, command);
    // One row gives the commands something to act on. The answer is the file the table dialog's
    // file button gets.
    m_frm->list()->fillGrid({put("a.txt")});
    m_dialogs.answer = QStringLiteral(TEST_DATA_DIR "/plate_map.xlsx");
    // Each flag starts opposite to the value expected, so a handler that never records a value
    // fails the check.
    bool shown = false, checked = true, inside = false, whole = false;
    QString text, accessible, spoken;
    runCommand(Command(command), [&](QDialog *d, QCheckBox *box) {
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(d));
        shown = box->isVisible();
        checked = box->isChecked();
        text = box->text();
        accessible = box->accessibleName();
        spoken = spokenName(box);
        // The box's rectangle, mapped into dialog coordinates, must lie inside the dialog, and its
        // preferred width must fit, so no part of the text is cut off.
        inside = d->rect().contains(QRect(box->mapTo(d, QPoint(0, 0)), box->size()));
        whole = box->sizeHint().width() <= box->width();
        box->setFocus();
        // Space checks the box from the keyboard; the loop below then expects it to stay checked.
        QTest::keyClick(box, Qt::Key_Space);
        // The table dialog is given a sheet and its columns so that its OK is enabled and it
        // closes with 确定, as the other two do.
        if (auto *dlg = qobject_cast<TfrmLinkExcel *>(d)) {  // a table to accept
            QTest::mouseClick(dlg->bbtnGetFile, Qt::LeftButton);
            choose(dlg->cbSheet, dlg->cbSheet->itemText(0));
            choose(dlg->cbOldName, QStringLiteral("孔位"));
            choose(dlg->cbNewName, QStringLiteral("样品"));
        }
    });
    QVERIFY(shown);
    QVERIFY(!checked);  // off until the user chooses it
    QCOMPARE(text, QStringLiteral("重名时依次加序号"));
    QCOMPARE(accessible, text);
    QCOMPARE(spoken, text);
    QVERIFY(inside);
    QVERIFY(whole);
    // The choice comes back in every one of the three dialogs.
    for (Command c : {Template, Replace, Table}) {
        bool again = false;
        // This handler only reads the box; for the table dialog, with nothing chosen, runCommand
        // rejects it.
        runCommand(c, [&](QDialog *, QCheckBox *box) { again = box->isChecked(); });
        QVERIFY2(again, qPrintable(QString::number(int(c))));
    }
}

void TestCollideCommands::rememberedBetweenRuns()
{
    // The settings file sits in the temporary directory, so it goes away with the directory.
    const QString conf = m_dir->filePath(QStringLiteral("namesmith.conf"));
    SettingsFile sf(conf);
    m_frm->useSettings(&sf);
    m_frm->list()->fillGrid({put("a.txt")});
    runCommand(Replace, [](QDialog *, QCheckBox *box) { clickBox(box); });
    // The check runs only after the window is closed, and it must find the choice in the file by
    // then.
    QVERIFY(m_frm->close());
    QVERIFY(sf.read().numberCollisions);

    // A second window reads the same file, and the choice made in 查找替换 must show in 命名模板, so the
    // setting is shared by the dialogs and outlasts the window.
    TfrmMain again;
    again.useSettings(&sf);
    again.show();
    again.list()->fillGrid({m_dir->filePath("a.txt")});
    bool checked = false;
    whenModal<TfrmTemplate>([&](TfrmTemplate *d) {
        checked = d->ckbNumberCollisions->isChecked();
        clickBox(d->ckbNumberCollisions);  // and off again
        d->BitBtn1->click();
    });
    again.actTemplate->trigger();
    QVERIFY(checked);
    QVERIFY(again.close());
    QVERIFY(!sf.read().numberCollisions);
}

void TestCollideCommands::burstThroughTheTemplate()
{
    // Three shots of one day, and a photo named by that day already there.
    const QString there = put("20240615.jpg", "an earlier photo");
    m_frm->list()->fillGrid({copy("photo/dated.jpg", "IMG_0001.jpg"), copy("photo/dated.jpg", "IMG_0002.jpg"),
                             copy("photo/nodate.jpg", "IMG_0003.jpg"), copy("photo/dated.jpg", "IMG_0004.jpg")});
    // Unchecked, the names are made as ever: all the same.
    runCommand(Template, [](QDialog *d, QCheckBox *) {
        replaceText(static_cast<TfrmTemplate *>(d)->leTemplate, QStringLiteral("{拍摄时间}"));
    });
    // Without numbering, the three dated photos get the same name and the undated one gets none.
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"20240615", "20240615", "", "20240615"}));
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("按模板生成 3 个文件名，1 个缺少所需信息"));

    runCommand(Template, [](QDialog *d, QCheckBox *box) {
        replaceText(static_cast<TfrmTemplate *>(d)->leTemplate, QStringLiteral("{拍摄时间}"));
        clickBox(box);
    });
    // The plain name 20240615 is not given to any row because 20240615.jpg already exists in the
    // folder, so the three rows are numbered _1 to _3.
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"20240615_1", "20240615_2", "", "20240615_3"}));
    QCOMPARE(statusText(m_frm->sbInfo),
             QStringLiteral("按模板生成 3 个文件名，1 个缺少所需信息，3 个重名已加序号"));

    m_frm->actRename->trigger();
    QCOMPARE(filesIn(m_dir->path()), (QStringList{"20240615.jpg", "20240615_1.jpg", "20240615_2.jpg",
                                                  "20240615_3.jpg", "IMG_0003.jpg"}));
    QFile f(there);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The earlier photo still has its own bytes, so the run did not overwrite it.
    QCOMPARE(f.readAll(), QByteArray("an earlier photo"));
}

void TestCollideCommands::replaceIntoOneName()
{
    // scan.txt already uses the name scan with the .txt extension.
    put("scan.txt", "kept");
    m_frm->list()->fillGrid({put("scan1.txt"), put("scan2.txt"), put("scan3"), put("scan4")});
    runCommand(Replace, [](QDialog *d, QCheckBox *box) {
        auto *dlg = static_cast<TfrmReplace *>(d);
        // The regex \d, with nothing to replace it, turns every name into scan. scan1.txt and
        // scan2.txt collide with scan.txt and become scan_1 and scan_2. scan3 takes the free plain
        // scan, and scan4 becomes scan_1, which differs from scan_1.txt by its extension. That
        // makes three numbered rows.
        typeInto(dlg->leFind, QStringLiteral("\\d"));
        clickBox(dlg->ckbRegex);
        clickBox(box);
    });
    // scan3 and scan4 have no extension: "scan" is free for the first of them.
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"scan_1", "scan_2", "scan", "scan_1"}));
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("替换 4 个文件名，3 个重名已加序号"));
    m_frm->actRename->trigger();
    QCOMPARE(filesIn(m_dir->path()),
             (QStringList{"scan", "scan.txt", "scan_1", "scan_1.txt", "scan_2.txt"}));
}

void TestCollideCommands::tableIntoOneName()
{
    // The table maps x1 and x2 to one name and does not list x3.
    const QString table = m_dir->filePath("names.csv");
    {
        QFile f(table);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("旧,新\r\nx1,同名\r\nx2,同名\r\n");
    }
    // put writes into photos/, so the subfolder has to exist first.
    QDir().mkpath(m_dir->filePath("photos"));
    m_frm->list()->fillGrid({put("photos/x1.jpg"), put("photos/x2.jpg"), put("photos/x3.jpg")});
    m_frm->list()->setCell(ColNewName, 3, QStringLiteral("同名"));  // written by hand before
    m_dialogs.answer = table;
    runCommand(Table, [](QDialog *d, QCheckBox *box) {
        auto *dlg = static_cast<TfrmLinkExcel *>(d);
        QTest::mouseClick(dlg->bbtnGetFile, Qt::LeftButton);
        choose(dlg->cbSheet, dlg->cbSheet->itemText(0));
        choose(dlg->cbOldName, QStringLiteral("旧"));
        choose(dlg->cbNewName, QStringLiteral("新"));
        clickBox(box);
    });
    // Row 3 keeps the name typed; the rows the table names yield to it.
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"同名_1", "同名_2", "同名"}));
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("使用对应表对应 2 个文件，2 个重名已加序号"));
    // 撤销修改 takes the whole command back in one step, numbers included.
    m_frm->actUndoNames->trigger();
    // Rows 1 and 2 return to empty while row 3 keeps the name typed before the command.
    QCOMPARE(newNames(*m_frm->list()), (QStringList{"", "", "同名"}));
}

void TestCollideCommands::lookupField()
{
    StubDialogs stub;
    // The dialog is built on its own, with its own stub, because this test only looks at its
    // layout and state.
    TfrmLinkExcel dlg(&stub);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QComboBox *field = dlg.cbLookup;
    QVERIFY(field->isVisible());
    QVERIFY(dlg.lblLookup->isVisible());
    QCOMPARE(dlg.lblLookup->text(), QStringLiteral("用什么查找"));
    QCOMPARE(dlg.lblLookup->buddy(), field);
    QVERIFY(dlg.lblLookup->sizeHint().width() <= dlg.lblLookup->width());
    QCOMPARE(field->accessibleName(), QStringLiteral("用什么查找"));
    QCOMPARE(labelledBy(field), QStringLiteral("用什么查找"));
    QCOMPARE(field->currentText(), QStringLiteral("旧名称"));
    // The default 旧名称 means lookup by the old name, which shows as an empty template.
    QCOMPARE(dlg.lookupTemplate(), QString());
    // Every widget inside the dialog and clear of the others.
    const QList<QWidget *> parts{dlg.cbOldName, dlg.cbNewName, field, dlg.ckbContains, dlg.ckbReplacePart,
                                 dlg.ckbNumberCollisions, dlg.StatusBar1};
    QList<QRect> places;
    for (QWidget *w : parts)
        places << QRect(w->mapTo(&dlg, QPoint(0, 0)), w->size());
    // Each widget is checked against the dialog and against every later widget, so every pair is
    // compared once.
    for (int i = 0; i < places.size(); ++i) {
        QVERIFY2(dlg.rect().contains(places[i]), qPrintable(parts[i]->objectName()));
        for (int j = i + 1; j < places.size(); ++j)
            QVERIFY2(!places[i].intersects(places[j]),
                     qPrintable(parts[i]->objectName() + " " + parts[j]->objectName()));
    }
    // A template typed in: looked up by it, and there is no part of the old name to replace.
    clickBox(dlg.ckbContains);
    QVERIFY(dlg.ckbReplacePart->isEnabled());
    field->setFocus();
    replaceText(field->lineEdit(), QStringLiteral("{孔位}"));
    QCOMPARE(dlg.lookupTemplate(), QStringLiteral("{孔位}"));
    QVERIFY(!dlg.ckbReplacePart->isEnabled());
    QVERIFY(!dlg.replacePartChosen());
    // Typing 旧名称 back returns to looking up by the old name, and the part box is enabled again.
    replaceText(field->lineEdit(), QStringLiteral("旧名称"));
    QCOMPARE(dlg.lookupTemplate(), QString());
    QVERIFY(dlg.ckbReplacePart->isEnabled());
}

void TestCollideCommands::lookupByWell_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("oldField");
    QTest::addColumn<bool>("contains");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("status");

    // The traces: well A01 (sample 1120_样品甲), well H12 (no sample name), no
    // well (sample B7), and a damaged file.
    QTest::newRow("by the well")
        << "{孔位}" << "孔位" << false << QStringList{"甲样", "丙样", "留", "留"}
        << QStringLiteral("使用对应表对应 2 个文件，2 个缺少所需信息");
    // Only trace 1's sample name contains a code from the table. Trace 3 has a sample name but no
    // matching code, so it keeps 留 and is not counted as missing information.
    QTest::newRow("by the code inside the sample name")
        << "{样品名}" << "代码" << true << QStringList{"甲样", "留", "留", "留"}
        << QStringLiteral("使用对应表对应 1 个文件，2 个缺少所需信息");
    QTest::newRow("the sample name exactly: no such code")
        << "{样品名}" << "代码" << false << QStringList{"留", "留", "留", "留"}
        << QStringLiteral("使用对应表对应 0 个文件，2 个缺少所需信息");
    // Looked up by old name against the 孔位 column, only H12.ab1 matches, and it gets the sample
    // that well H12 gives in the first row.
    QTest::newRow("by the old name, as ever")
        << "旧名称" << "孔位" << false << QStringList{"留", "留", "留", "丙样"}
        << QStringLiteral("使用对应表对应 1 个文件");
}

void TestCollideCommands::lookupByWell()
{
    QFETCH(QString, lookup);
    QFETCH(QString, oldField);
    QFETCH(bool, contains);
    QFETCH(QStringList, names);
    QFETCH(QString, status);

    m_frm->list()->fillGrid({copy("trace/sample.ab1", "run7_01.ab1"), copy("trace/nosample.ab1", "run7_02.ab1"),
                             copy("trace/enddate.ab1", "run7_03.ab1"), copy("trace/truncated.ab1", "H12.ab1")});
    // Every row starts as 留, so a row the table does not match keeps a name that can be seen.
    for (int r = 1; r < m_frm->list()->RowCount(); ++r)
        m_frm->list()->setCell(ColNewName, r, QStringLiteral("留"));
    m_dialogs.answer = QStringLiteral(TEST_DATA_DIR "/plate_map.xlsx");
    runCommand(Table, [&](QDialog *d, QCheckBox *) {
        auto *dlg = static_cast<TfrmLinkExcel *>(d);
        QTest::mouseClick(dlg->bbtnGetFile, Qt::LeftButton);
        choose(dlg->cbSheet, dlg->cbSheet->itemText(0));
        choose(dlg->cbOldName, oldField);
        choose(dlg->cbNewName, QStringLiteral("样品"));
        if (contains)
            clickBox(dlg->ckbContains);
        dlg->cbLookup->setFocus();
        // The lookup is typed last, after the columns are chosen.
        replaceText(dlg->cbLookup->lineEdit(), lookup);
    });
    QCOMPARE(newNames(*m_frm->list()), names);
    QCOMPARE(statusText(m_frm->sbInfo), status);
}

void TestCollideCommands::namedInTheHelp()
{
    m_frm->actHowTo->trigger();
    QVERIFY(m_frm->Memo1->isVisible());
    const QString help = m_frm->Memo1->toPlainText();
    // The help text must name both new controls by the labels the dialogs show.
    QVERIFY(help.contains(QStringLiteral("重名时依次加序号")));
    QVERIFY(help.contains(QStringLiteral("用什么查找")));
}

QTEST_MAIN(TestCollideCommands)
#include "tst_collidecommands.moc"

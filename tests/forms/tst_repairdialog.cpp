// 乱码修复's encoding list: 自动判断 first and the default, chosen by
// keyboard, remembered across runs; its sample says which encoding and route
// each repair took, and the window applies the automatic choice.
// The garbled names are Python's codecs' bytes of the words shown (c6a7 in
// the Big5 name happens to be UTF-8 for Ƨ).
#include "core/filenamebytes.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/repairNames.h"
#include "forms/statustext.h"
#include "listcells.h"
#include "modal.h"
#include "platform/settings.h"

#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Turns the hex into a file name's raw bytes and then into the QString the list keeps for them;
// the sample lines expect the bytes that are not text to come back as \x escapes, so a repair
// works from the bytes this name carries.
QString raw(const char *hex)
{
    return decodeFileName(QByteArray::fromHex(hex));
}

// The sample's lines as the label shows them.
QStringList shownLines(const TfrmRepair *dlg)
{
    // Each repairable name gives one line, so the count of these lines is the count of names the
    // dialog would change.
    return dlg->lblSample->text().split(QLatin1Char('\n'));
}

} // namespace

// Each slot builds its own list, dialog or window, and the two that write settings use their own
// temporary file, so the slots need no order among them.
class TestRepairDialog : public QObject
{
    Q_OBJECT
private slots:
    void autoFirstAndDefault();
    void sampleTellsHow_data();
    void sampleTellsHow();
    void keyboardChoiceIsRemembered();
    void windowAppliesAuto();
    void settingsKeepTheChoice_data();
    void settingsKeepTheChoice();
};

// A plain ASCII name has nothing to repair, so the sample shows only its empty-list text.
void TestRepairDialog::autoFirstAndDefault()
{
    RenameList list;
    list.fillGrid({QStringLiteral("/p/a.txt")});
    TfrmRepair dlg(list);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QStringList items;
    for (int i = 0; i < dlg.cbEncoding->count(); ++i)
        items << dlg.cbEncoding->itemText(i);
    QCOMPARE(items, (QStringList{QStringLiteral("自动判断"), QStringLiteral("GB18030（简体中文，GBK）"),
                                 QStringLiteral("Big5（繁体中文）"), QStringLiteral("Shift-JIS（日文）")}));
    QCOMPARE(dlg.cbEncoding->currentText(), QStringLiteral("自动判断"));
    // The combo's first item and the dialog's encoding() agree: Auto is the default before any
    // choice is made.
    QCOMPARE(dlg.encoding(), LegacyEncoding::Auto);
    QCOMPARE(dlg.lblSample->text(), QStringLiteral("（没有可修复的文件名）"));
}

void TestRepairDialog::sampleTellsHow_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    // The choice travels as an int column and is cast back to LegacyEncoding before the dialog is
    // shown.
    const int aut = int(LegacyEncoding::Auto);
    QTest::newRow("GB18030 bytes") << aut << raw("d5c5c8fd") << QStringLiteral("\\xd5\\xc5\\xc8\\xfd → 张三（按 GB18030）");
    // The same words as the GB18030 row, but held as Latin-1 characters rather than raw bytes, so
    // the sample shows those characters instead of escapes.
    QTest::newRow("GB18030 read as Latin-1") << aut << QStringLiteral("ÕÅÈý") << QStringLiteral("ÕÅÈý → 张三（按 GB18030）");
    QTest::newRow("Big5 bytes") << aut << raw("b8eaaec6a7a8") << QStringLiteral("\\xb8\\xea\\xaeƧ\\xa8 → 資料夾（按 Big5）");
    QTest::newRow("Shift-JIS bytes") << aut << raw("93fa967b8cea") << QStringLiteral("\\x93\\xfa\\x96{\\x8c\\xea → 日本語（按 Shift-JIS）");
    // This route names both encodings: the one the name is repaired by and the one it had been
    // read as.
    QTest::newRow("UTF-8 read as GBK") << aut << QStringLiteral("娴嬭瘯") << QStringLiteral("娴嬭瘯 → 测试（按 UTF-8，原被当作 GBK）");
    // Fixing the encoding to Big5 gives the same line as the automatic choice made for these
    // bytes.
    QTest::newRow("fixed Big5") << int(LegacyEncoding::Big5) << raw("b8eaaec6a7a8")
                                << QStringLiteral("\\xb8\\xea\\xaeƧ\\xa8 → 資料夾（按 Big5）");
}

void TestRepairDialog::sampleTellsHow()
{
    QFETCH(int, choice);
    QFETCH(QString, name);
    QFETCH(QString, line);
    RenameList list;
    // fine.txt comes first yet gives no line, so exactly one line is expected for the two files.
    list.fillGrid({QStringLiteral("/p/fine.txt"), QStringLiteral("/p/") + name + QStringLiteral(".txt")});
    TfrmRepair dlg(list);
    dlg.setEncoding(LegacyEncoding(choice));
    dlg.resize(700, dlg.height());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The sample label is only checked once it shows, after the dialog is exposed.
    QVERIFY(dlg.lblSample->isVisible());
    QCOMPARE(shownLines(&dlg), QStringList{line});
}

// The list is chosen with the arrow keys, Enter applies; the next time the
// dialog opens, and after the program is started again, it shows that choice.
void TestRepairDialog::keyboardChoiceIsRemembered()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both blocks use this one path, so the second window reads what the first one saved.
    const QString path = dir.filePath(QStringLiteral("namesmith.conf"));
    const QStringList files = {QStringLiteral("/p/") + raw("b8eaaec6a7a8") + QStringLiteral(".txt"),
                               QStringLiteral("/p/plain.txt")};
    {
        SettingsFile settings(path);
        TfrmMain frm;
        frm.useSettings(&settings);
        frm.show();
        frm.list()->fillGrid(files);
        QString shown;
        bool seen = false;
        whenModal<TfrmRepair>([&](TfrmRepair *dlg) {
            seen = true;
            QCOMPARE(dlg->cbEncoding->currentText(), QStringLiteral("自动判断"));
            dlg->cbEncoding->setFocus();
            // Two presses from 自动判断 pass GB18030 and stop on Big5, following the item order
            // checked in autoFirstAndDefault.
            QTest::keyClick(dlg->cbEncoding, Qt::Key_Down);
            QTest::keyClick(dlg->cbEncoding, Qt::Key_Down);
            // Read before Return, since Return closes the dialog and applies the choice.
            shown = dlg->lblSample->text();
            QTest::keyClick(dlg, Qt::Key_Return);
        });
        frm.actRepair->trigger();
        QVERIFY(seen);
        QCOMPARE(shown, QStringLiteral("\\xb8\\xea\\xaeƧ\\xa8 → 資料夾（按 Big5）"));
        // Only the garbled name gets a new name; plain.txt's new name stays empty.
        QCOMPARE(newNames(*frm.list()), (QStringList{QStringLiteral("資料夾"), QString()}));

        QString again;
        whenModal<TfrmRepair>([&](TfrmRepair *dlg) {
            again = dlg->cbEncoding->currentText();
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        frm.actRepair->trigger();
        // Within the same run the dialog opens again on Big5 rather than on 自动判断.
        QCOMPARE(again, QStringLiteral("Big5（繁体中文）"));
        // Quitting with a new name not applied asks first.
        whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        // close() succeeds only because Yes is clicked on the question about the unapplied name.
        QVERIFY(frm.close());
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY2(f.readAll().contains("repairEncoding=big5"), qPrintable(path));
    {
        SettingsFile settings(path);
        TfrmMain frm;
        frm.useSettings(&settings);
        // Read shows the file from the first block was found and parsed, not started afresh.
        QCOMPARE(settings.state(), SettingsFileState::Read);
        frm.show();
        frm.list()->fillGrid(files);
        QString shown;
        whenModal<TfrmRepair>([&](TfrmRepair *dlg) {
            shown = dlg->cbEncoding->currentText();
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        frm.actRepair->trigger();
        QCOMPARE(shown, QStringLiteral("Big5（繁体中文）"));
    }
}

// A folder of names from three encodings and two routes: the automatic
// choice repairs each by its own, a fine name stays.
void TestRepairDialog::windowAppliesAuto()
{
    TfrmMain frm;
    frm.show();
    frm.list()->fillGrid({QStringLiteral("/p/") + raw("d5c5c8fd") + QStringLiteral(".jpg"),
                          QStringLiteral("/p/") + raw("b8eaaec6a7a8") + QStringLiteral(".txt"),
                          QStringLiteral("/p/") + raw("93fa967b8cea") + QStringLiteral(".pdf"),
                          QStringLiteral("/p/娴嬭瘯.docx"), QStringLiteral("/p/Größe.txt")});
    QStringList lines;
    whenModal<TfrmRepair>([&](TfrmRepair *dlg) {
        lines = shownLines(dlg);
        // Clicking BitBtn1 applies the repairs, which the new names checked below bear out.
        dlg->BitBtn1->click();
    });
    frm.actRepair->trigger();
    // Three encodings and the UTF-8-read-as-GBK name give four lines; Größe.txt is not garbled and
    // gives none.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(newNames(*frm.list()),
             (QStringList{QStringLiteral("张三"), QStringLiteral("資料夾"), QStringLiteral("日本語"),
                          QStringLiteral("测试"), QString()}));
    // The status line counts the four repaired names and the one left as it was.
    QCOMPARE(statusText(frm.sbInfo), QStringLiteral("修复 4 个文件名，1 个保持原样"));
}

void TestRepairDialog::settingsKeepTheChoice_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("big5") << QByteArray("repairEncoding=big5") << QStringLiteral("big5") << false;
    QTest::newRow("shift-jis") << QByteArray("repairEncoding=shift-jis") << QStringLiteral("shift-jis") << false;
    // A file without the key reads an empty choice and is not damaged.
    QTest::newRow("none") << QByteArray("numberCollisions=true") << QString() << false;
    // A value the settings do not know reads as empty and marks the file damaged.
    QTest::newRow("unknown") << QByteArray("repairEncoding=koi8-r") << QString() << true;
}

void TestRepairDialog::settingsKeepTheChoice()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, read);
    QFETCH(bool, damaged);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("namesmith.conf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The key sits under an [options] section.
    f.write("[options]\n" + line + "\n");
    f.close();
    SettingsFile settings(path);
    const RememberedState st = settings.read();
    QCOMPARE(st.repairEncoding, read);
    QCOMPARE(settings.state() == SettingsFileState::Damaged, damaged);
    // For undamaged files the value must survive a write and a fresh read by a new SettingsFile.
    if (!damaged) {
        QVERIFY(settings.write(st));
        QCOMPARE(SettingsFile(path).read().repairEncoding, read);
    }
}

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class lives in
// this .cpp file.
QTEST_MAIN(TestRepairDialog)
#include "tst_repairdialog.moc"

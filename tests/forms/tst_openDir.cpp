// The directory dialog, and the 目录 command driving it into the grid.
#include <QtTest>

#include "core/renamelist.h"
#include "forms/filtercombobox.h"
#include "forms/main.h"
#include "modal.h"
#include "stubdialogs.h"
#include "forms/openDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace {



// Gives the old paths of the data rows in grid order, rows 1 to RowCount() - 1.
QStringList rowPaths(const RenameList &list)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.OldPath(r);
    return out;
}

} // namespace

class TestOpenDir : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void addCustomMask_data();
    void addCustomMask();
    void folderButton_data();
    void folderButton();
    void okFillsGrid();
    void videoAndMusicTypes_data();
    void videoAndMusicTypes();
    void missingDirectory();
};

void TestOpenDir::defaults()
{
    StubDialogs stub;
    // The dialog asks for folders through the stub, so no real folder dialog opens.
    TfrmDir dlg(stub);
    QCOMPARE(dlg.windowTitle(), QString::fromUtf8("选择目录"));
    QCOMPARE(dlg.size(), QSize(275, 166));
    // Equal minimum and maximum sizes keep the dialog at a fixed size.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    QCOMPARE(dlg.ledtDirLabel->text(), QString::fromUtf8("选择目录"));
    QVERIFY(dlg.ledtDir->text().isEmpty());
    // OK stays disabled until a folder has been chosen.
    QVERIFY(!dlg.bbtnOk->isEnabled());
    QVERIFY(dlg.bbtnOk->isDefault());
    QCOMPARE(dlg.bbtnOk->text(), QString("OK"));
    QCOMPARE(dlg.BitBtn2->text(), QString("Cancel"));
    QCOMPARE(dlg.GroupBox4->title(), QString::fromUtf8("格式选择"));
    // Entries come in pairs, name then mask, separated by '|'. That makes 16 entries, with index
    // 12 for video and 13 for music.
    QCOMPARE(dlg.fcbFilt->filter(),
             QString::fromUtf8("图片文件|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif;*.heic;*.heif;*.avif|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|photoshop(*.png)|*.png|Tiff(*.tif)|*.tif|Gif(*.gif)|*.gif|测序图谱文件|*.ab1|序列文件|*.seq|视频文件|*.mov;*.mp4;*.m4v;*.3gp;*.mts;*.m2ts;*.avi;*.mkv;*.webm;*.wmv;*.mpg;*.mpeg|音乐文件|*.mp3;*.flac;*.ogg;*.opus;*.m4a;*.wma;*.wav;*.aac;*.aiff|文本文件(*.txt)|*.txt|全部文件(*.*)|*.*"));
    QCOMPARE(dlg.fcbFilt->count(), 16);
    dlg.fcbFilt->setCurrentIndex(12);
    QCOMPARE(dlg.fcbFilt->currentText(), QString::fromUtf8("视频文件"));
    // mask() is the chosen entry's patterns joined by ';', so it is split before looking for one
    // of them.
    QVERIFY(dlg.fcbFilt->mask().split(QLatin1Char(';')).contains(QStringLiteral("*.mov")));
    dlg.fcbFilt->setCurrentIndex(13);
    QCOMPARE(dlg.fcbFilt->currentText(), QString::fromUtf8("音乐文件"));
    QVERIFY(dlg.fcbFilt->mask().split(QLatin1Char(';')).contains(QStringLiteral("*.flac")));
    dlg.fcbFilt->setCurrentIndex(0);
    QCOMPARE(dlg.fcbFilt->currentIndex(), 0);
    QCOMPARE(dlg.fcbFilt->currentText(), QString::fromUtf8("图片文件"));
    QCOMPARE(dlg.ledtUserLabel->text(), QString::fromUtf8("自定义"));
    QVERIFY(dlg.ledtUserLabel->font().bold() && dlg.ledtUserLabel->font().italic());
    QCOMPARE(dlg.ledtUser->text(), QString("*.*"));
    QCOMPARE(dlg.sbtAddEx->text(), QString::fromUtf8("增加"));
    QCOMPARE(dlg.ckbSubDir->text(), QString::fromUtf8("包含子目录"));
    QVERIFY(!dlg.ckbSubDir->isChecked());
    QVERIFY(!dlg.SpeedButton1->icon().isNull());

    QSignalSpy rejected(&dlg, &QDialog::rejected);
    dlg.BitBtn2->click();
    QCOMPARE(rejected.count(), 1);
}

void TestOpenDir::addCustomMask_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    // The test expects ASCII spaces, tabs and newlines around the typed text to be dropped, but
    // the ideographic space U+3000 to be kept. A blank entry gives an empty mask and the name
    // 自定义().
    QTest::newRow("default") << "*.*" << QString::fromUtf8("自定义(*.*)") << "*.*";
    QTest::newRow("trimmed") << " \t*.jp*\n" << QString::fromUtf8("自定义(*.jp*)") << "*.jp*";
    QTest::newRow("blank") << "   " << QString::fromUtf8("自定义()") << "";
    QTest::newRow("ideographic space kept") << QString::fromUtf8("\u3000*.a")
                                            << QString::fromUtf8("自定义(\u3000*.a)")
                                            << QString::fromUtf8("\u3000*.a");
}

void TestOpenDir::addCustomMask()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QString, mask);
    StubDialogs stub;
    TfrmDir dlg(stub);
    dlg.ledtUser->setText(typed);
    dlg.sbtAddEx->click();
    // Choosing index 2 in between does not matter: each click appends at the end, so 16 + 2 = 18
    // entries, and the last one, index 17, becomes current.
    dlg.fcbFilt->setCurrentIndex(2);
    dlg.sbtAddEx->click();  // the same text again: a second entry
    QCOMPARE(dlg.fcbFilt->count(), 18);
    QCOMPARE(dlg.fcbFilt->currentIndex(), 17);
    QCOMPARE(dlg.fcbFilt->itemText(16), name);
    QCOMPARE(dlg.fcbFilt->itemText(17), name);
    QCOMPARE(dlg.fcbFilt->mask(), mask);
}

void TestOpenDir::folderButton_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("okEnabled");
    // A chosen folder gets a trailing '/', but "/" is left alone. An empty choice stands for a
    // cancelled picker: the field stays empty and OK stays disabled.
    QTest::newRow("folder") << "/home/user/照片" << "/home/user/照片/" << true;
    QTest::newRow("root") << "/" << "/" << true;
    QTest::newRow("cancelled") << "" << "" << false;
}

void TestOpenDir::folderButton()
{
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    QFETCH(bool, okEnabled);
    StubDialogs stub;
    stub.folder = chosen;
    TfrmDir dlg(stub);
    dlg.SpeedButton1->click();
    // The stub records each prompt it was asked with, which shows the picker was opened exactly
    // once.
    QCOMPARE(stub.prompts, QStringList{QString::fromUtf8("选择照片存放位置")});
    QCOMPARE(dlg.ledtDir->text(), shown);
    QCOMPARE(dlg.bbtnOk->isEnabled(), okEnabled);
}

void TestOpenDir::okFillsGrid()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // The hidden folder and the text file must both be left out, while a/z.jpg shows that
    // subfolders are included. In the expected order C.jpg comes after b.jpg, so the listing is
    // not in plain byte order.
    for (const char *f : {"b.jpg", "C.jpg", "a/z.jpg", "notes.txt", "a/.hidden/h.jpg"}) {
        QVERIFY(QDir().mkpath(QFileInfo(root + "/" + f).path()));
        QFile file(root + "/" + f);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    StubDialogs stub;
    stub.folder = root;
    TfrmMain w;
    w.setDialogs(&stub);

    // The handler is set up before the trigger, because the dialog's exec blocks until the handler
    // closes it.
    whenModal<TfrmDir>([](TfrmDir *dlg) {
        dlg->SpeedButton1->click();
        dlg->ckbSubDir->setChecked(true);
        dlg->bbtnOk->click();
    });
    w.actOpenDir->trigger();
    QCOMPARE(rowPaths(*w.list()),
             (QStringList{root + "/a/z.jpg", root + "/b.jpg", root + "/C.jpg"}));
    // The directory column ends with '/'. Numbers count the rows from 1, so row 3 reads "3".
    QCOMPARE(w.list()->Cells(ColDir, 1), root + "/a/");
    QCOMPARE(w.list()->Cells(ColNumber, 3), QString("3"));

    // The next run starts from a fresh dialog; cancelling it keeps the list.
    bool fresh = false;
    // The second dialog must come up in its default state: no folder, OK disabled, 16 types and
    // subfolders unchecked.
    whenModal<TfrmDir>([&](TfrmDir *dlg) {
        fresh = dlg->ledtDir->text().isEmpty() && !dlg->bbtnOk->isEnabled()
            && dlg->fcbFilt->count() == 16 && !dlg->ckbSubDir->isChecked();
        dlg->SpeedButton1->click();
        dlg->BitBtn2->click();
    });
    w.actOpenDir->trigger();
    QVERIFY(fresh);
    // Cancel leaves the grid as it was, with the three rows of the first run.
    QCOMPARE(rowPaths(*w.list()).size(), 3);
}

void TestOpenDir::videoAndMusicTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("videos") << QString::fromUtf8("视频文件")
                            << QStringList{"IMG_1.mov", "MVI_2.mp4", "clip.mkv", "x.m2ts"};
    QTest::newRow("music") << QString::fromUtf8("音乐文件") << QStringList{"a.flac", "b.mp3", "c.opus"};
}

// Choosing a type lists that type's files of a phone or music folder, nothing else.
void TestOpenDir::videoAndMusicTypes()
{
    QFETCH(QString, type);
    QFETCH(QStringList, listed);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    for (const char *f : {"IMG_1.mov", "MVI_2.mp4", "clip.mkv", "x.m2ts", "IMG_3.jpg", "a.flac", "b.mp3",
                          "c.opus", "notes.txt"}) {
        QFile file(root + "/" + f);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    StubDialogs stub;
    stub.folder = root;
    TfrmMain w;
    w.setDialogs(&stub);
    whenModal<TfrmDir>([&](TfrmDir *dlg) {
        dlg->SpeedButton1->click();
        // The type is picked by its shown name, so this does not depend on its index in the list.
        dlg->fcbFilt->setCurrentIndex(dlg->fcbFilt->findText(type));
        dlg->bbtnOk->click();
    });
    w.actOpenDir->trigger();
    QStringList names;
    for (const QString &p : rowPaths(*w.list()))
        names << QFileInfo(p).fileName();
    // The names are sorted because this case checks which files are listed, not the grid's order.
    names.sort();
    QCOMPARE(names, listed);
}

void TestOpenDir::missingDirectory()
{
    QTemporaryDir tmp;
    StubDialogs stub;
    stub.folder = tmp.path();
    TfrmMain w;
    w.setDialogs(&stub);
    const QStringList before = rowPaths(*w.list());

    // Both a path to a folder that does not exist and an empty field must give the same hint and
    // leave the grid untouched.
    for (const QString &typed : {tmp.path() + "/missing/", QString()}) {
        QString hint, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenModal<TfrmDir>([&](TfrmDir *dlg) {
            dlg->SpeedButton1->click();
            dlg->ledtDir->setText(typed);  // typed over the chosen folder
            // The message box opens inside the OK click, which itself runs inside the directory
            // dialog, so its handler is set up from within the outer one.
            whenModal<QMessageBox>([&](QMessageBox *box) {
                hint = box->text();
                caption = box->windowTitle();
                icon = box->icon();
                box->accept();
            });
            dlg->bbtnOk->click();
        });
        w.actOpenDir->trigger();
        QCOMPARE(hint, QString::fromUtf8("目录不存在"));
        QCOMPARE(caption, QString::fromUtf8("提示"));
        QCOMPARE(icon, QMessageBox::Information);
        QCOMPARE(rowPaths(*w.list()), before);
    }
}

QTEST_MAIN(TestOpenDir)
#include "tst_openDir.moc"

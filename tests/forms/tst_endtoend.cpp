// A user's road through the main window: fill from a folder, number the files,
// rename them, rename again, export the list. Real files, real dialogs.
#include "core/renamelist.h"
#include "forms/filtercombobox.h"
#include "forms/main.h"
#include "modal.h"
#include "stubdialogs.h"
#include "forms/openDir.h"
#include "forms/serialNub.h"
#include "forms/statustext.h"
#include "platform/fsnames.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QToolButton>
#include <sys/stat.h>
#include <unistd.h>

namespace {



void touch(const QByteArray &path, const QByteArray &content)
{
    FILE *f = std::fopen(path.constData(), "wb");
    QVERIFY(f);
    std::fwrite(content.constData(), 1, size_t(content.size()), f);
    std::fclose(f);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void scanNumberRenameExport();
};

void TestEndToEnd::scanNumberRenameExport()
{
    QTemporaryDir tmp;
    const QByteArray root = QFile::encodeName(tmp.path()) + "/相册";
    QVERIFY(::mkdir(root.constData(), 0755) == 0);
    QVERIFY(::mkdir((root + "/sub").constData(), 0755) == 0);
    touch(root + "/b.JPG", "b");
    touch(root + "/a.jpg", "a");
    touch(root + "/notes.txt", "n");
    touch(root + "/sub/c.jpeg", "c");
    touch(root + "/\xd5\xd5.jpg", "gbk");  // a GBK name, not UTF-8
    touch(root + "/P_002.jpg", "taken");   // will block one rename

    TfrmMain w;
    StubDialogs dialogs;
    dialogs.folder = decodeFileName(root);
    w.setDialogs(&dialogs);
    w.show();

    // 目录: choose the folder, pictures with subfolders.
    whenModal<TfrmDir>([](TfrmDir *d) {
        d->SpeedButton1->click();
        d->ckbSubDir->setChecked(true);
        d->bbtnOk->click();
    });
    w.actOpenDir->trigger();
    RenameList *list = w.list();
    QStringList names;
    for (int r = 1; r < list->RowCount(); ++r)
        names << list->Cells(ColOldName, r) + list->Cells(ColExt, r);
    QCOMPARE(names.size(), 5);  // notes.txt is not a picture
    QCOMPARE(names.mid(0, 4), (QStringList{"a.jpg", "b.JPG", "P_002.jpg", "c.jpeg"}));
    QCOMPARE(list->Cells(ColDir, 4), decodeFileName(root) + "/sub/");

    // 自动编号: P_001, P_002, ... over every row.
    whenModal<TfrmSerial>([](TfrmSerial *d) {
        d->leBC->setText("P_");
        d->leBN->setText("001");
        d->BitBtn1->click();
    });
    w.actBH->trigger();
    QCOMPARE(list->Cells(ColNewName, 1), QStringLiteral("P_001"));
    QCOMPARE(list->Cells(ColNewName, 5), QStringLiteral("P_005"));

    // 换名: a.jpg -> P_001.jpg, b.JPG -> P_002.JPG, P_002.jpg -> P_003.jpg, ...
    w.actRename->trigger();
    QStringList results;
    for (int r = 1; r < list->RowCount(); ++r)
        results << list->Cells(ColResult, r);
    QCOMPARE(results.count(QStringLiteral("成功")), 5);
    QCOMPARE(statusText(w.sbInfo), QStringLiteral("成功替换 5 个文件"));
    QVERIFY(w.memFile->toPlainText().isEmpty());
    const QString d = decodeFileName(root);
    QCOMPARE(read(d + "/P_001.jpg"), QByteArray("a"));
    QCOMPARE(read(d + "/P_002.JPG"), QByteArray("b"));
    QCOMPARE(read(d + "/P_003.jpg"), QByteArray("taken"));
    QCOMPARE(read(d + "/sub/P_004.jpeg"), QByteArray("c"));
    QCOMPARE(read(d + "/P_005.jpg"), QByteArray("gbk"));
    QVERIFY(!QFile::exists(d + "/a.jpg"));

    // The same names again: every row is unchanged now.
    w.actRename->trigger();
    for (int r = 1; r < list->RowCount(); ++r)
        QCOMPARE(list->Cells(ColResult, r), QStringLiteral("保持不变"));
    QCOMPARE(statusText(w.sbInfo), QStringLiteral("成功替换 0 个文件"));

    // Two rows aimed at one name: the second fails, nothing is lost.
    list->setCell(ColNewName, 1, "same");
    list->setCell(ColNewName, 3, "same");
    w.actRename->trigger();
    QCOMPARE(list->Cells(ColResult, 1), QStringLiteral("成功"));
    QCOMPARE(list->Cells(ColResult, 3), QStringLiteral("失败,文件重复"));
    QCOMPARE(w.memFile->toPlainText(),
             d + "/P_003.jpg-->" + d + "/same.jpg 原因:失败,文件重复\n");
    QCOMPARE(read(d + "/same.jpg"), QByteArray("a"));
    QCOMPARE(read(d + "/P_003.jpg"), QByteArray("taken"));

    // 保存列表: the list as a workbook.
    dialogs.answer = tmp.filePath("list.xls");
    w.actSaveToExcel->trigger();
    QVERIFY(read(dialogs.answer).startsWith(QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8)));

    ::unlink((root + "/\xd5\xd5.jpg").constData());  // in case it was not renamed
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"

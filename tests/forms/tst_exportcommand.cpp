// The main window's "保存列表" command: ask for the name, write, report.
#include "core/listexport.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "stubdialogs.h"
#include "forms/statustext.h"
#include "platform/fsnames.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <freexl.h>

namespace {


// The texts FreeXL reads from the only sheet, or an empty list.
QList<QStringList> readBack(const QString &path)
{
    QList<QStringList> rows;
    const void *h = nullptr;
    if (freexl_open(encodeFileName(path).constData(), &h) != FREEXL_OK)
        return rows;
    unsigned int n = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(h, 0) == FREEXL_OK
        && freexl_worksheet_dimensions(h, &n, &cols) == FREEXL_OK) {
        for (unsigned int r = 0; r < n; ++r) {
            QStringList line;
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                freexl_get_cell_value(h, r, c, &v);
                line << (v.type == FREEXL_CELL_SST_TEXT ? QString::fromUtf8(v.value.text_value) : QString());
            }
            rows << line;
        }
    }
    freexl_close(h);
    return rows;
}

QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QList<QStringList> rowsOf(const RenameList &list)
{
    QList<QStringList> rows;
    for (int r = 0; r < list.RowCount(); ++r) {
        QStringList line;
        for (int c = 0; c < ColCount; ++c)
            line << list.Cells(c, r);
        rows << line;
    }
    return rows;
}

// Runs the command; returns the text of the error box it showed, if any,
// after checking that the cursor was back to normal by then.
QString runExport(TfrmMain &w, bool *cursorRestored)
{
    QString shown;
    *cursorRestored = true;
    // A timer of this call only: it dies with it when no box came up. It
    // keeps looking, since the window is painted while the export works.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            closer.stop();
            shown = box->text();
            *cursorRestored = QApplication::overrideCursor() == nullptr;
            box->accept();
        }
    });
    closer.start(5);
    w.actSaveToExcel->trigger();
    *cursorRestored = *cursorRestored && QApplication::overrideCursor() == nullptr;
    return shown;
}

} // namespace

class TestExportCommand : public QObject
{
    Q_OBJECT
private slots:
    void dialogSettings();
    void typedNameTakesSuffix_data();
    void typedNameTakesSuffix();
    void cancelWritesNothing();
    void writesTheListAsShown();
    void errorNamesFileAndReason();
    void tooManyRowsForXls();
    void windowPaintsWhileWriting_data();
    void windowPaintsWhileWriting();
};

void TestExportCommand::dialogSettings()
{
    TfrmMain w;
    QCOMPARE(w.sdlgExcel.filter, QStringLiteral("EXCEL|*.xls|EXCEL 2007+|*.xlsx"));
    QCOMPARE(w.sdlgExcel.defaultSuffix, QStringLiteral("xls"));
    QVERIFY(!w.sdlgExcel.overwritePrompt);
    QCOMPARE(w.actSaveToExcel->text(), QStringLiteral("保存列表"));
}

void TestExportCommand::typedNameTakesSuffix_data()
{
    QTest::addColumn<int>("filterEntry");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("EXCEL") << 0 << QStringLiteral("列表.xls") << QByteArray("\xD0\xCF\x11\xE0");
    QTest::newRow("EXCEL 2007+") << 1 << QStringLiteral("列表.xlsx") << QByteArray("PK\x03\x04");
}

// Through the real save dialog: a name typed without a suffix gets the one of
// the chosen filter entry, and the file is written in that format.
void TestExportCommand::typedNameTakesSuffix()
{
    QFETCH(int, filterEntry);
    QFETCH(QString, written);
    QFETCH(QByteArray, magic);
    QTemporaryDir dir;
    TfrmMain w;
    w.setDialogs(&Dialogs::platform());
    w.sdlgExcel.fileName = dir.filePath(QStringLiteral("上次.xls"));  // opens in dir
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *edit = dlg ? dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        auto *types = dlg ? dlg->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")) : nullptr;
        if (!edit || !types)
            return dlg ? dlg->reject() : void();
        if (filterEntry > 0) {
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Down);  // as the user picks it
        }
        edit->setText(QStringLiteral("列表"));
        answered = true;
        QMetaObject::invokeMethod(dlg, "accept");
    });
    w.actSaveToExcel->trigger();
    QVERIFY(answered);
    QCOMPARE(entriesOf(dir.path()), QStringList{written});
    QCOMPARE(w.sdlgExcel.fileName, dir.filePath(written));
    QFile f(dir.filePath(written));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(4), magic);
}

void TestExportCommand::cancelWritesNothing()
{
    QTemporaryDir dir;
    StubDialogs dialogs;
    TfrmMain w;
    w.setDialogs(&dialogs);
    bool cursor = false;
    QCOMPARE(runExport(w, &cursor), QString());
    QCOMPARE(dialogs.saves, 1);
    QVERIFY(cursor);
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestExportCommand::writesTheListAsShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("列表.xls"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();

    StubDialogs dialogs;
    dialogs.answer = path;
    TfrmMain w;
    w.setDialogs(&dialogs);
    RenameList &list = *w.list();
    list.fillGrid({QStringLiteral("/照片/b.jpg"), QStringLiteral("/照片/a.jpg"), QStringLiteral("/照片/c")});
    list.setCell(ColNewName, 2, QStringLiteral("新\r名"));
    list.setCell(ColResult, 1, QStringLiteral("成功"));
    list.clickSort(ColOldName);
    const QList<QStringList> before = rowsOf(list);

    bool cursor = false;
    QCOMPARE(runExport(w, &cursor), QString());
    QVERIFY(cursor);
    QCOMPARE(rowsOf(list), before);
    QVERIFY(statusText(w.sbInfo).isEmpty());  // no message on success
    QCOMPARE(w.sdlgExcel.fileName, path);  // offered again next time

    QList<QStringList> expected = before;
    for (QStringList &row : expected)
        row.replaceInStrings(QStringLiteral("\r"), QString());
    QCOMPARE(readBack(path), expected);
    QCOMPARE(expected.at(1).at(ColOldName), QStringLiteral("a"));
}

void TestExportCommand::errorNamesFileAndReason()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("没有的目录/列表.xls"));
    StubDialogs dialogs;
    dialogs.answer = path;
    TfrmMain w;
    w.setDialogs(&dialogs);
    bool cursor = false;
    const QString shown = runExport(w, &cursor);
    QVERIFY2(shown.contains(path) && shown.contains(QString::fromUtf8("文件或文件夹不存在")), qPrintable(shown));
    // The reason in our own words, no system message in English around it.
    QString rest = shown;
    rest.remove(path);
    QVERIFY2(!rest.contains(QRegularExpression("[A-Za-z]")), qPrintable(shown));
    QVERIFY(shown.endsWith(QLatin1Char('.')));
    QVERIFY(cursor);
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestExportCommand::tooManyRowsForXls()
{
    QTemporaryDir dir;
    StubDialogs dialogs;
    dialogs.answer = dir.filePath(QStringLiteral("big.xls"));
    TfrmMain w;
    w.setDialogs(&dialogs);
    QStringList paths;
    for (int i = 0; i < 65536; ++i)
        paths << QStringLiteral("/d/%1.jpg").arg(i);
    w.list()->fillGrid(paths);
    bool cursor = false;
    const QString shown = runExport(w, &cursor);
    QVERIFY2(shown.contains(QLatin1String("65536")) && shown.contains(QLatin1String(".xlsx")), qPrintable(shown));
    QVERIFY(cursor);
    QVERIFY(QDir(dir.path()).isEmpty());

    // The same list as .xlsx is written.
    dialogs.answer = dir.filePath(QStringLiteral("big.xlsx"));
    QCOMPARE(runExport(w, &cursor), QString());
    QVERIFY(QFile::exists(dialogs.answer));
}

void TestExportCommand::windowPaintsWhileWriting_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("xls") << QStringLiteral("big.xls");
    QTest::newRow("xlsx") << QStringLiteral("big.xlsx");
}

// The workbook is written off the window's thread: the window's event loop
// keeps turning (a timer of the test keeps firing) with the progress bar
// shown, and the bar is gone afterwards.
void TestExportCommand::windowPaintsWhileWriting()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    StubDialogs dialogs;
    dialogs.answer = dir.filePath(name);
    TfrmMain w;
    w.setDialogs(&dialogs);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList paths;
    for (int i = 0; i < 60000; ++i)
        paths << QStringLiteral("/照片/相册/IMG_%1 样本.jpg").arg(i);
    w.list()->fillGrid(paths);
    int turnsWithBar = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { turnsWithBar += w.pb->isVisible(); });
    watch.start(0);
    bool cursor = false;
    QCOMPARE(runExport(w, &cursor), QString());
    watch.stop();
    QVERIFY(turnsWithBar > 0);
    QVERIFY(!w.pb->isVisible());
    QVERIFY(cursor);
    QCOMPARE(entriesOf(dir.path()), QStringList{name});
}

QTEST_MAIN(TestExportCommand)
#include "tst_exportcommand.moc"

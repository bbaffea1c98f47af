/*
 * Tests the dialog that takes old-to-new file name pairs from a spreadsheet, both on its own and
 * through the main window's command. A StubDialogs object stands in for the file dialog: its
 * answer is the path returned, and its seen record keeps the filter and suffix it was asked with.
 * Modal windows are handled by whenModal callbacks, which must be registered before the click or
 * trigger that opens them, because a modal call blocks. Each case follows one path: pick a
 * workbook, then a sheet, then two different fields, which enables OK. Accepting fills the new
 * names in the main list and writes a summary to the status bar.
 */
#include "core/renamelist.h"
#include "forms/linkExcel.h"
#include "forms/main.h"
#include "modal.h"
#include "stubdialogs.h"
#include "forms/statustext.h"
#include "workbooks/tablechild.h"
#include "listcells.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Answers the open dialog with a chosen path ("" = cancelled).

QString fixture(const QString &name)
{
    // The path is built by joining string literals, so TEST_DATA_DIR has to be defined as a string
    // literal when this file is compiled.
    return QStringLiteral(TEST_DATA_DIR "/") + name;
}

// Returns every entry's text in order, so whole lists can be compared in one QCOMPARE. An empty
// combo box gives an empty list.
QStringList items(const QComboBox *cb)
{
    QStringList out;
    for (int i = 0; i < cb->count(); ++i)
        out << cb->itemText(i);
    return out;
}

// Expected new-name lists are written per row in this order, so adding, removing or moving a path
// changes every expectation built on kPaths. The first two paths share one base name across two
// folders and two extensions.
const QStringList kPaths{"/p/IMG_0001.jpg", "/q/IMG_0001.png", "/p/照片二.jpg", "/p/不存在.jpg",
                         "/p/空新名.jpg",   "/p/重复.jpg",     "/p/IMG_0002.jpg"};

} // namespace

// Each private slot is one Qt Test case. Each slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class TestLinkExcel : public QObject
{
    Q_OBJECT
private slots:
    void layout();
    void states();
    void damagedWorkbook_data();
    void damagedWorkbook();
    void fillThroughTheCommand_data();
    void fillThroughTheCommand();
    void cancelChangesNothing();
    void nothingMatches();
    void wholeFileNamesInTheTable();
    void crashingReaderLeavesTheProgramRunning();
    void headerRowField();
    void otherTableKinds_data();
    void otherTableKinds();
    void unknownEncodingHint();
    void formulasAndRepeatsAfterTheLookup_data();
    void formulasAndRepeatsAfterTheLookup();
};

// Checks the state right after construction: OK is the default button but disabled, all three
// lists are empty, no workbook is open, and the header row spin box starts at 1 with its label as
// buddy.
void TestLinkExcel::layout()
{
    StubDialogs stub;
    TfrmLinkExcel dlg(&stub);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("对应表"));
    QCOMPARE(dlg.bbtnGetFile->text(), QStringLiteral("选择Excel表"));
    QCOMPARE(dlg.Label1->text(), QStringLiteral("原文件名"));
    QCOMPARE(dlg.Label2->text(), QStringLiteral("新文件名"));
    QCOMPARE(dlg.bbtnOk->text(), QStringLiteral("确定"));
    QCOMPARE(dlg.BitBtn3->text(), QStringLiteral("取消"));
    QVERIFY(dlg.bbtnOk->isDefault());
    QVERIFY(!dlg.bbtnOk->isEnabled());
    QVERIFY(!dlg.cbSheet->isEditable());
    QVERIFY(!dlg.cbOldName->isEditable());
    QCOMPARE(dlg.cbSheet->count() + dlg.cbOldName->count() + dlg.cbNewName->count(), 0);
    // findChild returns the first QLabel found under the status bar, and that label is expected to
    // be the notice.
    const QLabel *notice = dlg.StatusBar1->findChild<QLabel *>();
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("仅对Excel97/2000进行测试,更高版本未经测试"));
    QVERIFY(!dlg.ADOCon.isOpen());
    QCOMPARE(dlg.sedHeaderRow->accessibleName(), QStringLiteral("标题行"));
    QCOMPARE(dlg.sedHeaderRow->value(), 1);
    QCOMPARE(dlg.lblHeaderRow->text(), QStringLiteral("标题行"));
    QCOMPARE(dlg.lblHeaderRow->buddy(), dlg.sedHeaderRow);
}

// Walks the dialog through its states one at a time: no workbook, workbook open, sheet open,
// ready. It also checks which actions move it back a state.
void TestLinkExcel::states()
{
    StubDialogs stub;
    TfrmLinkExcel dlg(&stub);
    dlg.show();
    // The dialog has to be on screen before QTest mouse clicks reach its buttons.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // no workbook -> workbook open
    stub.answer = fixture(QStringLiteral("table.xls"));
    QTest::mouseClick(dlg.bbtnGetFile, Qt::LeftButton);
    // The filter is a list of description|patterns pairs joined by pipes. The first pair joins
    // every pattern of the pairs after it.
    QCOMPARE(stub.seen.filter,
             QStringLiteral("表格文件|*.xls;*.xlsx;*.xlsm;*.xltx;*.xltm;*.xlsb;*.ods;*.fods;*.csv;*.tsv;*.tab;"
                            "*.txt;*.xml;*.htm;*.html"
                            "|Excel|*.xls|Excel 2007+|*.xlsx;*.xlsm;*.xltx;*.xltm|Excel 二进制工作簿|*.xlsb"
                            "|OpenDocument|*.ods;*.fods|CSV|*.csv|制表符分隔文本|*.tsv;*.tab"
                            "|Unicode 文本|*.txt|Excel 2003 XML|*.xml|网页表格|*.htm;*.html"));
    QCOMPARE(stub.seen.defaultSuffix, QStringLiteral("xls"));
    QCOMPARE(items(dlg.cbSheet), (QStringList{"对应表", "第二页"}));
    // After a load no sheet is preselected, so the field lists stay empty until a sheet is chosen.
    QCOMPARE(dlg.cbSheet->currentIndex(), -1);
    QCOMPARE(dlg.cbOldName->count(), 0);
    QVERIFY(!dlg.bbtnOk->isEnabled());

    // -> sheet open
    choose(dlg.cbSheet, QStringLiteral("对应表"));
    // The third column is expected to be listed as F3 among the named headers. Both field lists
    // get the same entries.
    const QStringList fields{"原名", "新名", "F3", "说明"};
    QCOMPARE(items(dlg.cbOldName), fields);
    QCOMPARE(items(dlg.cbNewName), fields);
    QCOMPARE(dlg.cbOldName->currentIndex(), -1);
    QCOMPARE(dlg.cbNewName->currentIndex(), -1);
    QVERIFY(!dlg.bbtnOk->isEnabled());

    // one field chosen is not enough; two different ones make it ready
    choose(dlg.cbOldName, QStringLiteral("原名"));
    QVERIFY(!dlg.bbtnOk->isEnabled());
    choose(dlg.cbNewName, QStringLiteral("新名"));
    QVERIFY(dlg.bbtnOk->isEnabled());
    // the same field in both lists: back to sheet open
    choose(dlg.cbNewName, QStringLiteral("原名"));
    QVERIFY(!dlg.bbtnOk->isEnabled());
    choose(dlg.cbNewName, QStringLiteral("F3"));
    QVERIFY(dlg.bbtnOk->isEnabled());

    // another sheet empties both field lists
    choose(dlg.cbSheet, QStringLiteral("第二页"));
    QCOMPARE(items(dlg.cbOldName), (QStringList{"旧", "新"}));
    QCOMPARE(dlg.cbOldName->currentIndex(), -1);
    QVERIFY(!dlg.bbtnOk->isEnabled());
    choose(dlg.cbOldName, QStringLiteral("旧"));
    choose(dlg.cbNewName, QStringLiteral("新"));
    QVERIFY(dlg.bbtnOk->isEnabled());

    // a cancelled file dialog changes nothing
    stub.answer.clear();
    QTest::mouseClick(dlg.bbtnGetFile, Qt::LeftButton);
    QVERIFY(dlg.bbtnOk->isEnabled());
    QCOMPARE(dlg.cbOldName->currentText(), QStringLiteral("旧"));

    // another workbook, from ready: workbook open again
    stub.answer = fixture(QStringLiteral("table.ods"));
    QTest::mouseClick(dlg.bbtnGetFile, Qt::LeftButton);
    QCOMPARE(dlg.ADOCon.format(), WorkbookReader::Format::Ods);
    QCOMPARE(items(dlg.cbSheet), (QStringList{"对应表", "第二页"}));
    QCOMPARE(dlg.cbSheet->currentIndex(), -1);
    QCOMPARE(dlg.cbOldName->count() + dlg.cbNewName->count(), 0);
    QVERIFY(!dlg.bbtnOk->isEnabled());

    // Field names compare exactly: a difference in letter case is a difference.
    dlg.cbOldName->addItems({"Name", "name"});
    dlg.cbNewName->addItems({"Name", "name"});
    choose(dlg.cbOldName, QStringLiteral("Name"));
    choose(dlg.cbNewName, QStringLiteral("name"));
    QVERIFY(dlg.bbtnOk->isEnabled());
    choose(dlg.cbNewName, QStringLiteral("Name"));
    QVERIFY(!dlg.bbtnOk->isEnabled());
}

// Four broken contents: an empty file, plain text, deterministic byte noise, and the first 3000
// bytes of a real xls. The noise is deterministic so that a failure can be reproduced.
void TestLinkExcel::damagedWorkbook_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("text, not a zip") << QByteArray("PK? no, just text");
    QByteArray noise(2048, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("random bytes") << noise;
    QFile xls(fixture(QStringLiteral("table.xls")));
    QVERIFY(xls.open(QIODevice::ReadOnly));
    // Keeping only the first 3000 bytes gives a file that starts like the real workbook but ends
    // early.
    QTest::newRow("truncated xls") << xls.readAll().left(3000);
}

void TestLinkExcel::damagedWorkbook()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    // Every row is saved under an .xlsx name, whatever its real content, so the reader cannot
    // choose by suffix alone.
    const QString bad = dir.filePath(QStringLiteral("坏的.xlsx"));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    StubDialogs stub;
    TfrmLinkExcel dlg(&stub);
    // A good workbook is brought to the ready state first. That way the checks after the bad file
    // show what the failure resets.
    stub.answer = fixture(QStringLiteral("table.xlsx"));
    QTest::mouseClick(dlg.bbtnGetFile, Qt::LeftButton);
    choose(dlg.cbSheet, QStringLiteral("对应表"));
    choose(dlg.cbOldName, QStringLiteral("原名"));
    choose(dlg.cbNewName, QStringLiteral("新名"));
    QVERIFY(dlg.bbtnOk->isEnabled());

    QString message, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The handler records the box's text, title and icon, then presses OK so the blocked click can
    // return.
    whenModal<QMessageBox>([&](QMessageBox *box) {
        message = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    stub.answer = bad;
    QTest::mouseClick(dlg.bbtnGetFile, Qt::LeftButton);

    QVERIFY2(message.contains(bad), qPrintable(message));
    QVERIFY(message.endsWith(QStringLiteral("。")));
    QCOMPARE(caption, QStringLiteral("换名工坊"));
    QCOMPARE(icon, QMessageBox::Critical);
    // Field lists emptied, OK off, the earlier sheet names still listed.
    QCOMPARE(dlg.cbOldName->count() + dlg.cbNewName->count(), 0);
    QVERIFY(!dlg.bbtnOk->isEnabled());
    QCOMPARE(items(dlg.cbSheet), (QStringList{"对应表", "第二页"}));
    QVERIFY(!dlg.ADOCon.isOpen());

    // Picking a sheet of the list left behind ends in the error box too.
    message.clear();
    whenModal<QMessageBox>([&](QMessageBox *box) {
        message = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // The sheet list is left over from the earlier workbook, which is now closed. Choosing from it
    // must fail in the same way and leave the field lists empty.
    choose(dlg.cbSheet, QStringLiteral("第二页"));
    QVERIFY(!message.isEmpty());
    QCOMPARE(dlg.cbOldName->count(), 0);
    QVERIFY(!dlg.bbtnOk->isEnabled());
}

void TestLinkExcel::fillThroughTheCommand_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xls") << "table.xls";
    QTest::newRow("xlsx") << "table.xlsx";
    QTest::newRow("ods") << "table.ods";
}

// Runs the whole command from the main window for each format. Every row is preset with a new name
// and a result first, so the test can see which names the lookup overwrote and that the result
// column is left alone.
void TestLinkExcel::fillThroughTheCommand()
{
    QFETCH(QString, file);
    StubDialogs stub;
    stub.answer = fixture(file);
    TfrmMain w;
    w.setDialogs(&stub);
    w.list()->fillGrid(kPaths);
    // Rows start at 1, the same range the result check below walks.
    for (int r = 1; r < w.list()->RowCount(); ++r) {
        w.list()->setCell(ColNewName, r, QStringLiteral("保留"));
        w.list()->setCell(ColResult, r, QStringLiteral("成功"));
    }
    bool ready = false;
    // The handler runs while the dialog is modal inside trigger. If OK is still disabled it
    // rejects, so the call returns and the QVERIFY on ready fails instead of the test hanging.
    whenModal<TfrmLinkExcel>([&](TfrmLinkExcel *d) {
        QTest::mouseClick(d->bbtnGetFile, Qt::LeftButton);
        choose(d->cbSheet, QStringLiteral("对应表"));
        choose(d->cbOldName, QStringLiteral("原名"));
        choose(d->cbNewName, QStringLiteral("新名"));
        ready = d->bbtnOk->isEnabled();
        if (ready)
            QTest::mouseClick(d->bbtnOk, Qt::LeftButton);
        else
            d->reject();
    });
    w.actExcel->trigger();
    QVERIFY(ready);
    // Traced per row: both IMG_0001 files match by base name alone. 不存在 has no row in the table
    // and keeps its preset 保留. 空新名 matches and ends empty. With six of seven rows matched, the
    // status below reports 6.
    QCOMPARE(newNames(*w.list()),
             (QStringList{"春节_01", "春节_01", "夏天", "保留", "", "第一", "带后缀"}));
    // "重复" has two rows in the sheet: the first wins, and the status says so.
    QCOMPARE(statusText(w.sbInfo), QStringLiteral("使用对应表对应 6 个文件，1 个旧名称在表中出现多次"));
    for (int r = 1; r < w.list()->RowCount(); ++r)
        QCOMPARE(w.list()->Cells(ColResult, r), QStringLiteral("成功"));
    // The dialog, and the workbook with it, went with the command.
    QVERIFY(w.findChildren<TfrmLinkExcel *>().isEmpty());
}

// Cancelling after reaching ready must leave the names and the preset status text as they were.
void TestLinkExcel::cancelChangesNothing()
{
    StubDialogs stub;
    stub.answer = fixture(QStringLiteral("table.xlsx"));
    TfrmMain w;
    w.setDialogs(&stub);
    w.list()->fillGrid(kPaths);
    setStatusText(w.sbInfo, QStringLiteral("之前的文字"));
    whenModal<TfrmLinkExcel>([](TfrmLinkExcel *d) {
        QTest::mouseClick(d->bbtnGetFile, Qt::LeftButton);
        choose(d->cbSheet, QStringLiteral("对应表"));
        choose(d->cbOldName, QStringLiteral("原名"));
        choose(d->cbNewName, QStringLiteral("新名"));
        QTest::mouseClick(d->BitBtn3, Qt::LeftButton);
    });
    w.actExcel->trigger();
    // The expected value is one empty string per entry of kPaths, seven in all.
    QCOMPARE(newNames(*w.list()), QStringList(kPaths.size(), QString()));
    QCOMPARE(statusText(w.sbInfo), QStringLiteral("之前的文字"));
    QVERIFY(w.findChildren<TfrmLinkExcel *>().isEmpty());
}

// None of the second sheet's old names matches a.jpg or b.jpg. The status then reports 0 with no
// extra clause, because the table has neither repeats nor suffix differences here.
void TestLinkExcel::nothingMatches()
{
    StubDialogs stub;
    stub.answer = fixture(QStringLiteral("table.xls"));
    TfrmMain w;
    w.setDialogs(&stub);
    w.list()->fillGrid({"/p/a.jpg", "/p/b.jpg"});
    whenModal<TfrmLinkExcel>([](TfrmLinkExcel *d) {
        QTest::mouseClick(d->bbtnGetFile, Qt::LeftButton);
        choose(d->cbSheet, QStringLiteral("第二页"));
        choose(d->cbOldName, QStringLiteral("旧"));
        choose(d->cbNewName, QStringLiteral("新"));
        QTest::mouseClick(d->bbtnOk, Qt::LeftButton);
    });
    w.actExcel->trigger();
    QCOMPARE(statusText(w.sbInfo), QStringLiteral("使用对应表对应 0 个文件"));
    QCOMPARE(newNames(*w.list()), (QStringList{"", ""}));
}

// A table that lists names with extensions: the files whose own extension
// it is match, and the status tells why the others did not.
void TestLinkExcel::wholeFileNamesInTheTable()
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("扫描件.tsv"));
    QFile f(table);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("原名\t新名\nscan_001.pdf\t合同.pdf\nscan_002.jpg\t发票.jpg\n");
    f.close();
    // Each call builds its own stub and main window, so the two runs share no state. It returns
    // the status text together with the new names.
    const auto run = [&](const QStringList &paths) {
        StubDialogs stub;
        stub.answer = table;
        TfrmMain w;
        w.setDialogs(&stub);
        w.list()->fillGrid(paths);
        whenModal<TfrmLinkExcel>([](TfrmLinkExcel *d) {
            QTest::mouseClick(d->bbtnGetFile, Qt::LeftButton);
            // The tab-separated file is offered as a single sheet named after the file's base
            // name.
            choose(d->cbSheet, QStringLiteral("扫描件"));
            choose(d->cbOldName, QStringLiteral("原名"));
            choose(d->cbNewName, QStringLiteral("新名"));
            QTest::mouseClick(d->bbtnOk, Qt::LeftButton);
        });
        w.actExcel->trigger();
        return std::make_pair(statusText(w.sbInfo), newNames(*w.list()));
    };
    // scan_001.pdf matches the table's scan_001.pdf, and the new name 合同 is stored without its
    // extension. scan_002.png does not match scan_002.jpg. The suffix clause is not expected in
    // this run, only in the next one, where nothing matches.
    const auto [matched, names] = run({"/p/scan_001.pdf", "/p/scan_002.png"});
    QCOMPARE(matched, QStringLiteral("使用对应表对应 1 个文件"));
    QCOMPARE(names, (QStringList{"合同", ""}));
    const auto [none, unchanged] = run({"/p/scan_002.png"});
    QCOMPARE(none, QStringLiteral("使用对应表对应 0 个文件，表中的旧名称带有与文件不同的后缀名（如“scan_002.jpg”）"));
    QCOMPARE(unchanged, QStringList{""});
}

// A file that makes the reader crash ends in the error box; the dialog stays
// open, the window painted on while the reader worked, and the next workbook
// fills the list as ever.
void TestLinkExcel::crashingReaderLeavesTheProgramRunning()
{
    QTemporaryDir dir;
    // Writes kTestMarker followed by a keyword into the named file. If writing fails, qFatal stops
    // the test run, because every later step needs these files.
    const auto marked = [&](const char *name, const QByteArray &what) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(kTestMarker) + what + "\n") < 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    };
    const QString crashing = marked("崩溃.xls", "ABORT");
    const QString slow = marked("很慢.xlsx", "SLOW");

    StubDialogs stub;
    TfrmMain w;
    w.setDialogs(&stub);
    w.show();
    w.list()->fillGrid(kPaths);
    QStringList messages;
    bool openAfterCrash = false;
    int timerTicks = 0;
    bool ready = false;
    whenModal<TfrmLinkExcel>([&](TfrmLinkExcel *d) {
        const auto pressGetFile = [&](const QString &path) {
            whenModal<QMessageBox>([&](QMessageBox *box) {
                messages << box->text();
                box->button(QMessageBox::Ok)->click();
            });
            stub.answer = path;
            QTest::mouseClick(d->bbtnGetFile, Qt::LeftButton);
        };
        // Counts timer ticks while the slow file is read. At 20 ms per tick, the check for at
        // least 5 ticks needs the event loop to have run for about 100 ms during the read.
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] { ++timerTicks; });
        beat.start(20);
        pressGetFile(slow);  // half a second in the reader
        beat.stop();
        pressGetFile(crashing);
        // Visibility is read right after the crash box is dismissed, before any other workbook is
        // loaded.
        openAfterCrash = d->isVisible();
        stub.answer = fixture(QStringLiteral("table.xlsx"));
        QTest::mouseClick(d->bbtnGetFile, Qt::LeftButton);
        choose(d->cbSheet, QStringLiteral("对应表"));
        choose(d->cbOldName, QStringLiteral("原名"));
        choose(d->cbNewName, QStringLiteral("新名"));
        ready = d->bbtnOk->isEnabled();
        if (ready)
            QTest::mouseClick(d->bbtnOk, Qt::LeftButton);
        else
            d->reject();
    });
    w.actExcel->trigger();

    // Exactly two boxes are expected, one for the slow file and one for the crashing one. The good
    // workbook that follows loads without a box.
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages[0].contains(slow) && messages[0].contains(QStringLiteral("不是可读的工作簿")),
             qPrintable(messages[0]));
    QVERIFY2(timerTicks >= 5, qPrintable(QString::number(timerTicks)));
    QVERIFY2(messages[1].contains(crashing) && messages[1].contains(QStringLiteral("SIGABRT")),
             qPrintable(messages[1]));
    QVERIFY(openAfterCrash);
    QVERIFY(ready);
    // Unlike the command test above, no names are preset here, so 不存在 ends empty instead of
    // keeping 保留.
    QCOMPARE(newNames(*w.list()), (QStringList{"春节_01", "春节_01", "夏天", "", "", "第一", "带后缀"}));
    // "重复" has two rows in the sheet: the first wins, and the status says so.
    QCOMPARE(statusText(w.sbInfo), QStringLiteral("使用对应表对应 6 个文件，1 个旧名称在表中出现多次"));
    QVERIFY(w.isVisible());
}

namespace {

// Builds paths under the kinds subfolder. The data row ../markup/spans.xls uses this to reach a
// sibling folder.
QString kind(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/kinds/") + name;
}

} // namespace

// The field names come from the row the spin box names; rows above it (a
// title, a blank row) are left out, and a change rereads the open sheet.
void TestLinkExcel::headerRowField()
{
    StubDialogs stub;
    stub.answer = kind(QStringLiteral("titled.xlsx"));
    TfrmMain w;
    w.setDialogs(&stub);
    w.list()->fillGrid({"/p/照片一.jpg", "/p/IMG_0001.png", "/p/2024 年订单导出.jpg"});
    QStringList fieldsAtRow1, fieldsAtRow3;
    whenModal<TfrmLinkExcel>([&](TfrmLinkExcel *d) {
        QTest::mouseClick(d->bbtnGetFile, Qt::LeftButton);
        choose(d->cbSheet, QStringLiteral("订单"));
        fieldsAtRow1 = items(d->cbOldName);
        d->sedHeaderRow->setFocus();
        QTest::keyClick(d->sedHeaderRow, Qt::Key_Up);
        QTest::keyClick(d->sedHeaderRow, Qt::Key_Up);
        fieldsAtRow3 = items(d->cbOldName);
        // If row 3 did not give exactly two fields, the dialog is rejected. The comparisons below
        // then report the wrong lists instead of trying to choose items that do not exist.
        if (fieldsAtRow3.size() != 2) {
            d->reject();
            return;
        }
        choose(d->cbOldName, QStringLiteral("原名"));
        choose(d->cbNewName, QStringLiteral("新名"));
        QTest::mouseClick(d->bbtnOk, Qt::LeftButton);
    });
    w.actExcel->trigger();
    // At row 1 the title cell becomes the first field name, and the empty second column is listed
    // as F2.
    QCOMPARE(fieldsAtRow1, (QStringList{"2024 年订单导出", "F2"}));
    QCOMPARE(fieldsAtRow3, (QStringList{"原名", "新名"}));
    // The title is no record: the third file keeps its empty new name.
    QCOMPARE(newNames(*w.list()), (QStringList{"春节", "夏天", ""}));
    QCOMPARE(statusText(w.sbInfo), QStringLiteral("使用对应表对应 2 个文件"));
}

void TestLinkExcel::otherTableKinds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QStringList>("expected");
    // Each row gives a fixture under kinds, the sheet name it is expected to list, and the new
    // names expected for the three files filled in below.
    QTest::newRow("UTF-16 text") << "utf16le.txt" << "utf16le" << QStringList{"春节", "夏天_01", ""};
    QTest::newRow("web page named .xls") << "web.xls" << "web" << QStringList{"春节 & 元宵", "第一行\n第二行", ""};
    QTest::newRow("Excel 2003 XML named .xls") << "sheet2003.xls" << "订单" << QStringList{"春节", "", ""};
    // cells spanning rows: IMG_0001's new name stands after the cell above that spans two rows
    QTest::newRow("web page with spans") << "../markup/spans.xls" << "spans" << QStringList{"春节", "宽高", ""};
}

void TestLinkExcel::otherTableKinds()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QStringList, expected);
    StubDialogs stub;
    stub.answer = kind(file);
    TfrmMain w;
    w.setDialogs(&stub);
    // 夏天 stands in the spans table right of a cell spanning down: a new name, not an old one
    w.list()->fillGrid({"/p/照片一.jpg", "/p/IMG_0001.png", "/p/夏天.jpg"});
    bool ready = false;
    whenModal<TfrmLinkExcel>([&](TfrmLinkExcel *d) {
        QTest::mouseClick(d->bbtnGetFile, Qt::LeftButton);
        choose(d->cbSheet, sheet);
        choose(d->cbOldName, QStringLiteral("原名"));
        choose(d->cbNewName, QStringLiteral("新名"));
        ready = d->bbtnOk->isEnabled();
        if (ready)
            QTest::mouseClick(d->bbtnOk, Qt::LeftButton);
        else
            d->reject();
    });
    // The 2003 file's IMG_0001 row has a formula without a result: a hint follows.
    QString hint;
    // The hint box opens after the dialog is accepted, still inside trigger, so its handler has to
    // be registered before trigger. It is registered only for the 2003 file.
    if (file == QLatin1String("sheet2003.xls")) {
        whenModal<QMessageBox>([&](QMessageBox *box) {
            hint = box->text();
            box->button(QMessageBox::Ok)->click();
        });
    }
    w.actExcel->trigger();
    QVERIFY(ready);
    QCOMPARE(newNames(*w.list()), expected);
    QCOMPARE(statusText(w.sbInfo), QStringLiteral("使用对应表对应 2 个文件"));
    if (file == QLatin1String("sheet2003.xls"))
        QVERIFY2(hint.contains(QStringLiteral("1 个单元格")), qPrintable(hint));
}

// A text file in no known encoding: an information box captioned 提示, no
// garbled field names.
void TestLinkExcel::unknownEncodingHint()
{
    // The dialog is used on its own, without the main window. Loading the file must show an
    // information box and leave no sheet listed and no workbook open.
    StubDialogs stub;
    TfrmLinkExcel dlg(&stub);
    QString message, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal<QMessageBox>([&](QMessageBox *box) {
        message = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    stub.answer = kind(QStringLiteral("nomark16.txt"));
    QTest::mouseClick(dlg.bbtnGetFile, Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("提示"));
    QCOMPARE(icon, QMessageBox::Information);
    // The message has to name both the encoding problem and the chosen path.
    QVERIFY2(message.contains(QStringLiteral("文字编码")) && message.contains(stub.answer), qPrintable(message));
    QCOMPARE(dlg.cbSheet->count(), 0);
    QVERIFY(!dlg.ADOCon.isOpen());
}

// After the lookup: old names met more than once are counted in the status
// text, and formulas without results in the two columns in a 提示 box.
void TestLinkExcel::formulasAndRepeatsAfterTheLookup_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("cells");
    // The first row of a repeated old name wins.
    QTest::newRow("openpyxl .xlsx") << "nocache.xlsx" << QStringList{"", "秋天", "一", "", ""}
                                    << "使用对应表对应 4 个文件，2 个旧名称在表中出现多次" << 3;
    // odfpy .ods: 照片三's formula gives an empty text, a result; 照片四's result is carried along
    QTest::newRow("odfpy .ods") << "nocache.ods" << QStringList{"", "3", "", "", ""}
                                << "使用对应表对应 4 个文件" << 5;
}

void TestLinkExcel::formulasAndRepeatsAfterTheLookup()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QFETCH(QString, status);
    QFETCH(int, cells);
    StubDialogs stub;
    stub.answer = kind(file);
    TfrmMain w;
    w.setDialogs(&stub);
    // Five files. The last one, 无, has no entry in either fixture and is expected to stay empty in
    // both rows.
    w.list()->fillGrid({"/p/照片一.jpg", "/p/照片四.jpg", "/p/照片五.jpg", "/p/照片三.jpg", "/p/无.jpg"});
    QString message, caption;
    whenModal<TfrmLinkExcel>([&](TfrmLinkExcel *d) {
        QTest::mouseClick(d->bbtnGetFile, Qt::LeftButton);
        choose(d->cbSheet, QStringLiteral("公式"));
        choose(d->cbOldName, QStringLiteral("原名"));
        choose(d->cbNewName, QStringLiteral("新名"));
        // This box handler is registered inside the dialog handler, just before OK, because the
        // box appears only after the dialog is accepted.
        whenModal<QMessageBox>([&](QMessageBox *box) {
            message = box->text();
            caption = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(d->bbtnOk, Qt::LeftButton);
    });
    w.actExcel->trigger();
    QCOMPARE(newNames(*w.list()), expected);
    QCOMPARE(statusText(w.sbInfo), status);
    QCOMPARE(caption, QStringLiteral("提示"));
    // arg puts the row's cell count into the phrase the box must contain.
    QVERIFY2(message.contains(QStringLiteral("有 %1 个单元格").arg(cells)), qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("打开并保存")));
}

// QTEST_MAIN supplies main, creates the application object and runs every slot. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLinkExcel)
#include "tst_linkexcel.moc"

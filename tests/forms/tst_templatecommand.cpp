// The 命名模板 command on the real window: its place in the menu, the dialog
// typed into, and the names it leaves in the grid.
#include "core/nametemplate.h"
#include "core/renamelist.h"
#include "forms/main.h"
#include "forms/nameTemplate.h"
#include "forms/renamegrid.h"
#include "forms/samplelabel.h"
#include "forms/statustext.h"
#include "modal.h"
#include "platform/metadata/metachild.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Sends the whole string as the text of one key event with Key_unknown, so the line edit takes it
// as a single insertion; even the 10,000-field template in errorKeepsTheDialog_data arrives in one
// event.
void typeText(QWidget *w, const QString &text)
{
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

// New names as the grid shows them.
QStringList shownNewNames(const TfrmMain &frm)
{
    // Reads the grid's model rather than the RenameList, so the check sees what the user sees;
    // rows with no new name give an empty string.
    QStringList out;
    const QAbstractItemModel *m = frm.advGrid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, ColNewName).data().toString();
    return out;
}

// Select-all plus Backspace clears whatever the dialog put in the field first, so the tested
// template is the field's entire text.
void replaceTemplate(TfrmTemplate *dlg, const QString &text)
{
    dlg->leTemplate->selectAll();
    QTest::keyClick(dlg->leTemplate, Qt::Key_Backspace);
    typeText(dlg->leTemplate, text);
}

} // namespace

// Each test fills the window's grid, registers a whenModal handler for TfrmTemplate, then triggers
// actTemplate. Values are captured inside the handler and checked only after trigger returns, when
// the dialog has closed.
class TestTemplateCommand : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void inTheMenu();
    void photoDateIntoTheGrid();
    void traceSampleNames();
    void errorKeepsTheDialog_data();
    void errorKeepsTheDialog();
    void sampleShowsFolders();
    void insertAtCursor();
    void rangeEitherOrder();
    void escapeWritesNothing();
    void readOncePerList();
    void typingGoesOnWhileFilesAreRead();

private:
    QString copy(const QString &from, const QString &name);
    TfrmMain *m_frm = nullptr;
    QTemporaryDir *m_dir = nullptr;
};

// Copies a fixture from TEST_DATA_DIR into the temporary directory under a chosen name, so the
// shown name is set by the test while the content comes from the fixture. qFatal ends the whole
// run instead of failing one test.
QString TestTemplateCommand::copy(const QString &from, const QString &name)
{
    const QString to = m_dir->filePath(name);
    if (!QFile::copy(QStringLiteral(TEST_DATA_DIR "/") + from, to))
        qFatal("cannot copy fixture");
    return to;
}

// QtTest calls init before every test function and every data row, so each gets a new folder and
// window, and no rows, history or cached file facts carry over.
void TestTemplateCommand::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_frm = new TfrmMain;
    m_frm->show();
}

void TestTemplateCommand::cleanup()
{
    delete m_frm;
    m_frm = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

// Checks the command's place and look: in menuDo ahead of actRename, with its text, tooltip and an
// icon, but not on ToolBar1.
void TestTemplateCommand::inTheMenu()
{
    QMenu *doMenu = m_frm->menuBar()->findChild<QMenu *>(QStringLiteral("menuDo"));
    QVERIFY(doMenu);
    const QList<QAction *> items = doMenu->actions();
    QVERIFY(items.contains(m_frm->actTemplate));
    QVERIFY(items.indexOf(m_frm->actTemplate) < items.indexOf(m_frm->actRename));
    QCOMPARE(m_frm->actTemplate->text(), QStringLiteral("命名模板"));
    QCOMPARE(m_frm->actTemplate->toolTip(),
             QStringLiteral("用模板生成新名称：原名、编号、日期、照片和测序文件里的信息"));
    QVERIFY(!m_frm->actTemplate->icon().isNull());
    QVERIFY(!m_frm->ToolBar1->actions().contains(m_frm->actTemplate));
}

void TestTemplateCommand::photoDateIntoTheGrid()
{
    m_frm->list()->fillGrid({copy(QStringLiteral("photo/dated.jpg"), QStringLiteral("IMG_0001.jpg")),
                             copy(QStringLiteral("photo/nodate.jpg"), QStringLiteral("IMG_0002.jpg")),
                             copy(QStringLiteral("photo/created.jpg"), QStringLiteral("IMG_0003.jpg")),
                             copy(QStringLiteral("trace/sample.ab1"), QStringLiteral("notes.txt"))});
    // setCell counts rows from 1, so row 2 is IMG_0002.jpg. That file lacks the needed date, and
    // the final check shows its hand-typed name survives: rows missing facts are left alone.
    m_frm->list()->setCell(ColNewName, 2, QStringLiteral("typed before"));
    QStringList sample;
    bool sampleVisible = false;
    QString accessible;
    QString title;
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        title = dlg->windowTitle();
        accessible = dlg->leTemplate->accessibleName();
        replaceTemplate(dlg, QStringLiteral("{拍摄时间}_{原名}"));
        // The files are read off the window's thread; the sample follows.
        QTRY_VERIFY(!dlg->lblSample->text().contains(QStringLiteral("正在读取")));
        // The sample has one line per grid row, in grid order, so splitting on newlines lines the
        // rows up with the fixtures.
        sample = dlg->lblSample->text().split('\n');
        sampleVisible = dlg->lblSample->isVisible();
        QTest::keyClick(dlg->leTemplate, Qt::Key_Return);  // Enter presses 确定
    });
    m_frm->actTemplate->trigger();
    QCOMPARE(title, QStringLiteral("命名模板"));
    QCOMPARE(accessible, QStringLiteral("模板"));
    QVERIFY(sampleVisible);
    // Worked case: dated.jpg gives 20240615, then "_" and the old name. The sample keeps the .jpg,
    // while the grid below holds only the stem. notes.txt is really a trace file with no shot
    // date.
    QCOMPARE(sample, (QStringList{QStringLiteral("IMG_0001.jpg → 20240615_IMG_0001.jpg"),
                                  QStringLiteral("IMG_0002.jpg → （缺少所需信息，不变）"),
                                  QStringLiteral("IMG_0003.jpg → 20230102_IMG_0003.jpg"),
                                  QStringLiteral("notes.txt → （缺少所需信息，不变）")}));
    QCOMPARE(shownNewNames(*m_frm), (QStringList{QStringLiteral("20240615_IMG_0001"), QStringLiteral("typed before"),
                                                 QStringLiteral("20230102_IMG_0003"), QString()}));
    // Two rows got names and two lacked facts, which is the 2 and 2 in the status text.
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("按模板生成 2 个文件名，2 个缺少所需信息"));
}

void TestTemplateCommand::traceSampleNames()
{
    m_frm->list()->fillGrid({copy(QStringLiteral("trace/sample.ab1"), QStringLiteral("A01_A01DNA1120_B1490_411940.ab1")),
                             copy(QStringLiteral("trace/enddate.ab1"), QStringLiteral("B07_x.ab1"))});
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        replaceTemplate(dlg, QStringLiteral("{孔位:}"));  // an error first, then the real one
        // Read without QTRY: an error sample must appear as soon as the text changes, before any
        // file is read.
        QVERIFY(dlg->lblSample->text().startsWith(QStringLiteral("模板有误：")));
        replaceTemplate(dlg, QStringLiteral("{样品名}_{测序日期:yyyy-MM-dd}_{编号:01}"));
        dlg->BitBtn1->click();
    });
    m_frm->actTemplate->trigger();
    // {编号:01} numbers rows 01 and 02 in grid order, two digits wide. The earlier invalid template
    // leaves no trace in the result.
    QCOMPARE(shownNewNames(*m_frm), (QStringList{QStringLiteral("1120_样品甲_2024-06-15_01"),
                                                 QStringLiteral("B7_2023-12-31_02")}));
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("按模板生成 2 个文件名"));
}

// Each row pairs a template with the exact error text the sample must show.
void TestTemplateCommand::errorKeepsTheDialog_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("shown");
    QTest::newRow("unknown field") << QStringLiteral("{名字}") << QStringLiteral("模板有误：未知的字段 {名字}");
    QTest::newRow("missing brace") << QStringLiteral("{原名")
                                   << QStringLiteral("模板有误：第 1 个字符处的 { 没有对应的 }（要写 { 本身请用 {{）");
    QTest::newRow("range selecting nothing") << QStringLiteral("{原名:5-2}")
                                             << QStringLiteral("模板有误：{原名:5-2} 的范围选不出任何字：起点在终点之后");
    // Longer than a line edit takes by default: never cut into another template.
    QString numbers;
    // Each {编号:001} gives at least three bytes, so 10,000 copies give the 30000 in the expected
    // message, against the 255-byte limit.
    for (int i = 0; i < 10000; ++i)
        numbers += QStringLiteral("{编号:001}");
    QTest::newRow("10,000 numbers")
        << numbers << QStringLiteral("模板有误：模板过长：它给出的名称至少有 30000 字节，而一个文件名最多 255 字节");
}

void TestTemplateCommand::errorKeepsTheDialog()
{
    QFETCH(QString, tmpl);
    QFETCH(QString, shown);
    // The paths need not exist, because the mended template {原名}_x uses only the name.
    m_frm->list()->fillGrid({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
    // A known status beforehand lets the final check prove that the command itself wrote the
    // status.
    setStatusText(m_frm->sbInfo, QStringLiteral("before"));
    QString sample;
    bool sampleVisible = false;
    bool okEnabled = true;
    bool stayed = false;
    QString kept;
    bool boxSeen = false;
    // The handler records the error state, then tries both ways of accepting. It expects the
    // dialog to stay open, the text to be untouched and no message box to appear.
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        replaceTemplate(dlg, tmpl);
        sample = dlg->lblSample->text();
        sampleVisible = dlg->lblSample->isVisible();
        okEnabled = dlg->BitBtn1->isEnabled();
        // Neither Enter nor a click closes it on the error.
        whenModal<QMessageBox>([&](QMessageBox *box) {
            boxSeen = true;
            box->button(QMessageBox::Ok)->click();
        }, 100);
        QTest::keyClick(dlg->leTemplate, Qt::Key_Return);
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        // The pause lets a close or a message box happen, if either were going to, before stayed
        // and boxSeen are read.
        QTest::qWait(200);
        stayed = dlg->isVisible();
        kept = dlg->leTemplate->text();
        // Mended, it goes.
        QTest::keyClick(dlg->leTemplate, Qt::Key_Home);
        dlg->leTemplate->selectAll();
        // selectAll makes typeText replace the whole invalid template; Return then accepts the
        // valid one.
        typeText(dlg->leTemplate, QStringLiteral("{原名}_x"));
        QTest::keyClick(dlg->leTemplate, Qt::Key_Return);
    });
    m_frm->actTemplate->trigger();
    QCOMPARE(sample, shown);
    QVERIFY(sampleVisible);
    QVERIFY(!okEnabled);
    QVERIFY(stayed);
    QVERIFY(!boxSeen);
    QCOMPARE(kept, tmpl);
    // /p/a.jpg becomes a_x: the old name's stem plus the literal text.
    QCOMPARE(shownNewNames(*m_frm), (QStringList{QStringLiteral("a_x"), QStringLiteral("b_x")}));
    QCOMPARE(statusText(m_frm->sbInfo), QStringLiteral("按模板生成 2 个文件名"));
}

void TestTemplateCommand::sampleShowsFolders()
{
    m_frm->list()->fillGrid({copy(QStringLiteral("photo/dated.jpg"), QStringLiteral("IMG_0001.jpg"))});
    QString sample;
    bool okEnabled = false;
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        replaceTemplate(dlg, QStringLiteral("{拍摄时间:yyyy}/{拍摄时间:MM}/{原名}"));
        QTRY_VERIFY(!dlg->lblSample->text().contains(QStringLiteral("正在读取")));
        sample = dlg->lblSample->text();
        okEnabled = dlg->BitBtn1->isEnabled();
        dlg->BitBtn2->click();
    });
    m_frm->actTemplate->trigger();
    QCOMPARE(sample, QStringLiteral("IMG_0001.jpg → 2024/06/IMG_0001.jpg"));
    QVERIFY(okEnabled);
}

void TestTemplateCommand::insertAtCursor()
{
    m_frm->list()->fillGrid({QStringLiteral("/p/a.jpg")});
    QStringList fields;
    QString text;
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        replaceTemplate(dlg, QStringLiteral("AB"));
        // Cursor between A and B; triggering the menu entry must insert there, not append, giving
        // A{编号:001}B and the grid name A001B.
        dlg->leTemplate->setCursorPosition(1);
        const QList<QAction *> actions = dlg->tbInsert->menu()->actions();
        for (QAction *a : actions)
            fields << a->data().toString();
        // Entries are matched by their data, the text they insert, not by their labels.
        for (QAction *a : actions) {
            if (a->data().toString() == QStringLiteral("{编号:001}"))
                a->trigger();
        }
        text = dlg->leTemplate->text();
        dlg->BitBtn1->click();
    });
    m_frm->actTemplate->trigger();
    QCOMPARE(text, QStringLiteral("A{编号:001}B"));
    QCOMPARE(shownNewNames(*m_frm), QStringList{QStringLiteral("A001B")});
    // Every field offered is one the template language takes.
    const QStringList all{"原名", "后缀", "目录", "编号", "修改时间", "拍摄时间", "相机", "宽", "高",
                          "样品名", "孔位", "测序日期", "仪器", "序列名", "时长", "标题", "艺术家", "专辑",
                          "音轨", "年份"};
    // Every field name in the list must start at least one offered entry, either bare as {name} or
    // with options as {name:.
    for (const QString &name : all) {
        bool offered = false;
        for (const QString &f : fields)
            offered |= f.startsWith('{' + name + '}') || f.startsWith('{' + name + ':');
        QVERIFY2(offered, qPrintable(name));
    }
    // Each offered insertion must parse as a complete valid template.
    for (const QString &f : fields)
        QVERIFY2(NameTemplate(f).isValid(), qPrintable(f));
}

void TestTemplateCommand::rangeEitherOrder()
{
    QStringList paths;
    for (int i = 1; i <= 6; ++i)
        paths << QStringLiteral("/p/f%1.jpg").arg(i);
    m_frm->list()->fillGrid(paths);
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        // With six rows the end spin box starts at 6, the row count.
        QCOMPARE(dlg->sedtE->value(), 6);
        dlg->sedtB->setValue(5);
        // Start 5 and end 2 are given in reverse. The result shows rows 2 to 5 are numbered
        // anyway, counted from 1.
        dlg->sedtE->setValue(2);
        replaceTemplate(dlg, QStringLiteral("n{编号:01,10}"));
        dlg->BitBtn1->click();
    });
    m_frm->actTemplate->trigger();
    // {编号:01,10} starts at 01 and steps by 10: rows 2–5 get n01, n11, n21, n31. Rows 1 and 6,
    // outside the range, keep empty names.
    QCOMPARE(shownNewNames(*m_frm), (QStringList{"", "n01", "n11", "n21", "n31", ""}));
}

void TestTemplateCommand::escapeWritesNothing()
{
    m_frm->list()->fillGrid({QStringLiteral("/p/a.jpg")});
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        replaceTemplate(dlg, QStringLiteral("x{原名}"));
        // Escape closes the dialog as a cancel; the grid's new name must stay empty.
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    m_frm->actTemplate->trigger();
    QCOMPARE(shownNewNames(*m_frm), QStringList{QString()});
}

void TestTemplateCommand::readOncePerList()
{
    // While the list stands a file is read once; a new list reads it anew.
    const QString path = copy(QStringLiteral("photo/dated.jpg"), QStringLiteral("IMG_1.jpg"));
    // setText skips key events; this test is about when file facts are read, not about typing.
    const auto run = [this] {
        whenModal<TfrmTemplate>([](TfrmTemplate *dlg) {
            dlg->leTemplate->setText(QStringLiteral("{拍摄时间}"));
            dlg->BitBtn1->click();
        });
        m_frm->actTemplate->trigger();
        return shownNewNames(*m_frm);
    };
    m_frm->list()->fillGrid({path});
    QCOMPARE(run(), QStringList{QStringLiteral("20240615")});
    QVERIFY(QFile::remove(path));
    // The file at the same path now holds another photo. The second run still gives 20240615, so
    // facts read for this list are reused, not read again.
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/photo/created.jpg"), path));
    QCOMPARE(run(), QStringList{QStringLiteral("20240615")});
    // Filling the grid again, even with the same path, drops what was read, and the new date
    // 20230102 appears.
    m_frm->list()->fillGrid({path});
    QCOMPARE(run(), QStringList{QStringLiteral("20230102")});
}

// Files that take seconds to read (the helper waits on them, as on a slow
// disk) while the user types: each key press reaches the template at once,
// the sample says which rows are still being read, and fills them in when
// their facts come.
void TestTemplateCommand::typingGoesOnWhileFilesAreRead()
{
    // Turns on test markers; each slow file below holds only kMetaTestMarker and SLEEP, which the
    // reader waits on.
    qputenv(kTestMarkersVariable, "1");
    QStringList paths;
    for (int i = 1; i <= 3; ++i) {
        const QString path = m_dir->filePath(QStringLiteral("slow%1.jpg").arg(i));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kMetaTestMarker) + "SLEEP\n");
        paths << path;
    }
    // The real photo becomes the second row, between slow1 and slow2. While reading, only rows 0
    // and 2 are checked, both slow files.
    paths.insert(1, copy(QStringLiteral("photo/dated.jpg"), QStringLiteral("IMG_0001.jpg")));
    m_frm->list()->fillGrid(paths);
    QStringList whileReading;
    QString typed;
    QStringList after;
    whenModal<TfrmTemplate>([&](TfrmTemplate *dlg) {
        replaceTemplate(dlg, QStringLiteral("{拍摄时间:yyyy}"));
        // The underscore and the x are typed while the slow files are still being read. The text
        // check proves each key reached the field without waiting for them.
        QTest::keyClick(dlg->leTemplate, Qt::Key_Underscore);
        typeText(dlg->leTemplate, QStringLiteral("x"));
        typed = dlg->leTemplate->text();
        whileReading = dlg->lblSample->text().split('\n');
        // Thirty seconds, since each slow file takes seconds to read.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->lblSample->text().contains(QStringLiteral("正在读取")), 30000);
        after = dlg->lblSample->text().split('\n');
        dlg->BitBtn1->click();
    });
    m_frm->actTemplate->trigger();
    // The environment variable would otherwise stay set for any later test in this process.
    qunsetenv(kTestMarkersVariable);
    QCOMPARE(typed, QStringLiteral("{拍摄时间:yyyy}_x"));
    QCOMPARE(whileReading.size(), 4);
    QCOMPARE(whileReading[0], QStringLiteral("slow1.jpg → （正在读取…）"));
    QCOMPARE(whileReading[2], QStringLiteral("slow2.jpg → （正在读取…）"));
    // Once read, the slow files lack a shot date and stay unchanged, while the photo gives 2024
    // plus "_x", with its extension kept in the sample.
    QCOMPARE(after, (QStringList{QStringLiteral("slow1.jpg → （缺少所需信息，不变）"),
                                 QStringLiteral("IMG_0001.jpg → 2024_x.jpg"),
                                 QStringLiteral("slow2.jpg → （缺少所需信息，不变）"),
                                 QStringLiteral("slow3.jpg → （缺少所需信息，不变）")}));
    QCOMPARE(shownNewNames(*m_frm), (QStringList{QString(), QStringLiteral("2024_x"), QString(), QString()}));
}

// QTEST_MAIN builds the application and runs every private slot in order. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTemplateCommand)
#include "tst_templatecommand.moc"

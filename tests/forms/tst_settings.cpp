// What the program remembers between runs: the settings file written, read
// back, and taken in by the window; damaged files ignored; the question
// before closing with new names no run applied.
#include "core/renamelist.h"
#include "forms/linkExcel.h"
#include "forms/main.h"
#include "forms/renamegrid.h"
#include "modal.h"
#include "platform/fsnames.h"
#include "platform/settings.h"
#include "stubdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Where a window without a remembered place opens: centred, most of the
// screen, never smaller than the classic 575 x 528 nor beyond the screen.
QRect centred575()
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize most(avail.width() * 7 / 10, avail.height() * 3 / 4);
    QRect r(QPoint(), QSize(575, 528).expandedTo(most).boundedTo(avail.size()));
    r.moveCenter(avail.center());
    return r;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void userFileUnderXdgConfig();
    void writtenAndReadBack();
    void damagedFileIgnored_data();
    void damagedFileIgnored();
    void folderInPlaceOfFile();
    void windowRemembers();
    void placeOffEveryScreen();
    void firstStart();
    void exitQuestion();
    void exitAfterApplying();

private:
    QString file() const { return m_dir->filePath(QStringLiteral("namesmith.conf")); }
    std::unique_ptr<QTemporaryDir> m_dir;
    StubDialogs m_dialogs;
};

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = StubDialogs();
}

void TestSettings::userFileUnderXdgConfig()
{
    const QString home = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QVERIFY(!home.isEmpty());
    QCOMPARE(SettingsFile::userPath(), home + QStringLiteral("/namesmith/namesmith.conf"));
}

void TestSettings::writtenAndReadBack()
{
    RememberedState st;
    st.geometry = QRect(-40, 30, 800, 600);
    st.maximized = true;
    st.columnWidths = {10, 36, 100, 70, 30, 200, 70};
    // A folder name that is not UTF-8 comes back byte for byte.
    st.tableDir = decodeFileName(QByteArray("/home/u/\xb1\xed\xb8\xf1"));
    st.exportDir = QStringLiteral("/home/u/导出 ,;=\"");
    st.failuresDir = QStringLiteral("/tmp");
    const SettingsFile sf(file());
    QVERIFY(sf.write(st));
    const RememberedState back = sf.read();
    QCOMPARE(back.geometry, st.geometry);
    QCOMPARE(back.maximized, true);
    QCOMPARE(back.columnWidths, st.columnWidths);
    QCOMPARE(encodeFileName(back.tableDir), QByteArray("/home/u/\xb1\xed\xb8\xf1"));
    QCOMPARE(back.exportDir, st.exportDir);
    QCOMPARE(back.failuresDir, st.failuresDir);
    // Nothing else is in the file.
    const QSettings raw(file(), QSettings::IniFormat);
    QStringList keys = raw.allKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"dialogs/exportDir", "dialogs/failuresDir", "dialogs/tableDir",
                                "grid/columnWidths", "window/geometry", "window/maximized"}));
    // A missing file: every default.
    const RememberedState none = SettingsFile(m_dir->filePath(QStringLiteral("missing.conf"))).read();
    QVERIFY(none.geometry.isNull());
    QVERIFY(none.columnWidths.isEmpty());
    QVERIFY(none.tableDir.isEmpty());
}

void TestSettings::damagedFileIgnored_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("geometryKept");
    QByteArray garbage;
    for (int i = 0; i < 4000; ++i)
        garbage += char((i * 131 + 7) % 256);
    QTest::newRow("binary garbage") << garbage << false;
    QTest::newRow("unclosed section") << QByteArray("[window\ngeometry=1,2,3,4\n\x00\xff") << false;
    QTest::newRow("too large") << (QByteArray("[window]\ngeometry=10,10,600,500\n") + QByteArray(200000, '#'))
                               << false;
    QTest::newRow("bad values") << QByteArray("[window]\ngeometry=10,10,600,500\nmaximized=@Variant(\\0)\n"
                                              "[grid]\ncolumnWidths=10,-5,abc\n"
                                              "[dialogs]\ntableDir=relative/dir\nexportDir=@ByteArray(no/slash)\n")
                                << true;
    QTest::newRow("geometry short") << QByteArray("[window]\ngeometry=10,10,600\n") << false;
    QTest::newRow("geometry huge") << QByteArray("[window]\ngeometry=10,10,99999999999,500\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSettings::damagedFileIgnored()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, geometryKept);
    QVERIFY(writeBytes(file(), content));
    const SettingsFile sf(file());
    const RememberedState st = sf.read();
    QCOMPARE(!st.geometry.isNull(), geometryKept);
    QVERIFY(st.columnWidths.isEmpty());
    QVERIFY(st.tableDir.isEmpty());
    QVERIFY(st.exportDir.isEmpty());
    QVERIFY(!st.maximized);
    // The window starts as on a first start, or where the file's sound part says.
    {
        TfrmMain frm;
        frm.setDialogs(&m_dialogs);
        frm.useSettings(const_cast<SettingsFile *>(&sf));
        if (!geometryKept)
            QCOMPARE(frm.geometry(), centred575());
        for (int c = 0; c < ColCount; ++c)
            QVERIFY(frm.advGrid->columnWidth(c) > 0);
        frm.show();
        QVERIFY(frm.close());
    }
    // Closing wrote a sound file in its place.
    const RememberedState back = sf.read();
    QCOMPARE(back.geometry.size(), geometryKept ? QSize(600, 500) : centred575().size());
    QCOMPARE(back.columnWidths.size(), int(ColCount));
}

void TestSettings::folderInPlaceOfFile()
{
    // A settings path that cannot be read or written: defaults, and no harm.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("namesmith.conf/inner")));
    const SettingsFile sf(file());
    const RememberedState st = sf.read();
    QVERIFY(st.geometry.isNull());
    QVERIFY(st.columnWidths.isEmpty());
    RememberedState some;
    some.geometry = QRect(1, 2, 300, 200);
    QVERIFY(!sf.write(some));
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("namesmith.conf/inner"))).isDir());
    SettingsFile usable(file());
    TfrmMain frm;
    frm.useSettings(&usable);
    QCOMPARE(frm.geometry(), centred575());
    frm.show();
    QVERIFY(frm.close());
}

void TestSettings::windowRemembers()
{
    QTemporaryDir exportDir, failDir;
    SettingsFile sf(file());
    {
        TfrmMain frm;
        frm.setDialogs(&m_dialogs);
        frm.useSettings(&sf);
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        frm.setGeometry(40, 50, 700, 480);
        frm.advGrid->setColumnWidth(ColOldName, 123);
        frm.advGrid->setColumnWidth(ColResult, 90);
        // Each dialog's folder, chosen through the commands.
        m_dialogs.answer = exportDir.filePath(QStringLiteral("list.xls"));
        frm.actSaveToExcel->trigger();
        QVERIFY(QFile::exists(m_dialogs.answer));
        m_dialogs.answer = failDir.filePath(QStringLiteral("fail.txt"));
        frm.bbtnSaveFiles->click();
        QVERIFY(QFile::exists(m_dialogs.answer));
        m_dialogs.answer = QStringLiteral(TEST_DATA_DIR "/table.xls");
        whenModal<TfrmLinkExcel>([](TfrmLinkExcel *d) {
            d->bbtnGetFile->click();
            d->reject();
        });
        frm.actExcel->trigger();
        QVERIFY(frm.close());
    }
    QVERIFY(QFile::exists(file()));
    m_dialogs = StubDialogs();
    TfrmMain again;
    again.setDialogs(&m_dialogs);
    again.useSettings(&sf);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.geometry(), QRect(40, 50, 700, 480));
    QCOMPARE(again.advGrid->columnWidth(ColOldName), 123);
    QCOMPARE(again.advGrid->columnWidth(ColResult), 90);
    QCOMPARE(again.advGrid->columnWidth(ColNumber), 36);
    again.actSaveToExcel->trigger();  // cancelled: the stub has no answer
    QCOMPARE(m_dialogs.seen.directory, exportDir.path());
    again.bbtnSaveFiles->click();
    QCOMPARE(m_dialogs.seen.directory, failDir.path());
    whenModal<TfrmLinkExcel>([](TfrmLinkExcel *d) {
        d->bbtnGetFile->click();
        d->reject();
    });
    again.actExcel->trigger();
    QCOMPARE(m_dialogs.seen.directory, QDir(QStringLiteral(TEST_DATA_DIR)).absolutePath());
    QCOMPARE(m_dialogs.seen.filter, tableFileFilter());
}

void TestSettings::placeOffEveryScreen()
{
    RememberedState st;
    st.geometry = QRect(30000, 30000, 700, 500);
    st.columnWidths = {10, 36, 71, 70, 30, 130, 70};
    QVERIFY(SettingsFile(file()).write(st));
    SettingsFile sf(file());
    TfrmMain frm;
    frm.useSettings(&sf);
    QCOMPARE(frm.geometry(), centred575());
    // Mostly off, yet enough on a screen to take hold of: kept.
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    st.geometry = QRect(avail.right() - 100, avail.top() + 10, 600, 400);
    QVERIFY(SettingsFile(file()).write(st));
    TfrmMain frm2;
    frm2.useSettings(&sf);
    QCOMPARE(frm2.geometry(), st.geometry);
}

void TestSettings::firstStart()
{
    SettingsFile sf(file());
    TfrmMain frm;
    frm.useSettings(&sf);
    QCOMPARE(frm.geometry(), centred575());
    const int widths[] = {10, 36, 71, 70, 30, 130, 70};
    for (int c = 0; c < ColCount; ++c)
        QCOMPARE(frm.advGrid->columnWidth(c), widths[c]);
    QVERIFY(!QFile::exists(file()));  // nothing is written before the window closes
}

void TestSettings::exitQuestion()
{
    SettingsFile sf(file());
    TfrmMain frm;
    frm.setDialogs(&m_dialogs);
    frm.useSettings(&sf);
    frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
    frm.list()->fillGrid({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    frm.list()->setCell(ColNewName, 1, QStringLiteral("新"));
    frm.list()->setCell(ColNewName, 2, QStringLiteral("b"));  // its own name: nothing to apply
    frm.list()->setCell(ColNewName, 3, QStringLiteral("丙"));

    QString text;
    QString defaultText;
    whenModal<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Return);  // Enter answers the default
    });
    QVERIFY(!frm.close());
    QCOMPARE(text, QStringLiteral("有 2 个新名称尚未应用，仍要退出吗？"));
    QCOMPARE(defaultText, QStringLiteral("否"));
    QVERIFY(frm.isVisible());
    QVERIFY(!QFile::exists(file()));  // staying writes nothing

    QStringList buttons;
    whenModal<QMessageBox>([&](QMessageBox *box) {
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        box->button(QMessageBox::Yes)->click();
    });
    QVERIFY(frm.close());
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"否", "是"}));
    QVERIFY(!frm.isVisible());
    QVERIFY(QFile::exists(file()));
}

void TestSettings::exitAfterApplying()
{
    QTemporaryDir files;
    QFile f(files.filePath(QStringLiteral("a.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    TfrmMain frm;
    frm.setDialogs(&m_dialogs);
    frm.show();
    frm.list()->fillGrid({files.filePath(QStringLiteral("a.txt")), files.filePath(QStringLiteral("b.txt"))});
    // Copied under the new name: applied, although the list still shows it.
    frm.list()->setCell(ColNewName, 1, QStringLiteral("甲"));
    QTemporaryDir target;
    m_dialogs.folder = target.path();
    frm.actSaveto->trigger();
    QVERIFY(QFile::exists(target.filePath(QStringLiteral("甲.txt"))));
    // No question: nothing waits to be applied; no box opens, the window closes.
    bool asked = false;
    whenModal<QMessageBox>([&asked](QMessageBox *box) {
        asked = true;
        box->button(QMessageBox::Yes)->click();
    }, 20);
    QVERIFY(frm.close());
    QTest::qWait(300);
    QVERIFY(!asked);
}

int main(int argc, char **argv)
{
    // The user's own settings stay untouched: this run's config folder is a
    // fresh one, set before Qt first looks for it.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    TestSettings t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_settings.moc"

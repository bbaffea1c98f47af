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
#include <QStatusBar>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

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

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files beside the settings file that a damaged one was moved to.
QStringList backupsIn(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("namesmith.conf.damaged-*")}, QDir::Files | QDir::Hidden);
}

// Runs work on a thread of its own; false when it has not returned within
// a few seconds (release then lets it go, so the test can end).
bool returnsSoon(const std::function<void()> &work, const std::function<void()> &release)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    release();
    done.wait();
    return false;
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
    void notAFileNeverWaitedOn_data();
    void notAFileNeverWaitedOn();
    void unreadableFileLeftAlone_data();
    void unreadableFileLeftAlone();
    void linkWrittenThrough();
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
    QTest::newRow("keys of another program") << QByteArray("[General]\ntheme=dark\n") << false;
}

void TestSettings::damagedFileIgnored()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, geometryKept);
    QVERIFY(writeBytes(file(), content));
    const SettingsFile sf(file());
    const RememberedState st = sf.read();
    QCOMPARE(!st.geometry.isNull(), geometryKept);
    // What could not be read whole is kept, byte for byte, under a dated name
    // beside it; an empty file holds nothing to keep.
    const QStringList backups = backupsIn(m_dir->path());
    if (content.isEmpty()) {
        QVERIFY(backups.isEmpty());
        QVERIFY(sf.problem().isEmpty());
    } else {
        QCOMPARE(backups.size(), 1);
        QCOMPARE(readBytes(m_dir->filePath(backups.first())), content);
        QVERIFY(backups.first().contains(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        QVERIFY(sf.problem().contains(backups.first()));
    }
    QVERIFY(st.columnWidths.isEmpty());
    QVERIFY(st.tableDir.isEmpty());
    QVERIFY(st.exportDir.isEmpty());
    QVERIFY(!st.maximized);
    // The window starts as on a first start, or where the file's sound part
    // says (the file put back as it was, for the window's own read).
    if (!content.isEmpty()) {
        QVERIFY(QFile::remove(m_dir->filePath(backups.first())));
        QVERIFY(writeBytes(file(), content));
    }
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
    // Closing wrote a sound file in its place, and the backup is still there.
    QCOMPARE(backupsIn(m_dir->path()).size(), content.isEmpty() ? 0 : 1);
    const RememberedState back = sf.read();
    QVERIFY(sf.problem().isEmpty());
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

void TestSettings::notAFileNeverWaitedOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("link to a FIFO") << QStringLiteral("link to fifo");
    QTest::newRow("link to a device") << QStringLiteral("link to device");
    QTest::newRow("link to itself") << QStringLiteral("loop");
}

void TestSettings::notAFileNeverWaitedOn()
{
    // The user's own settings path, as the program finds it at its start.
    QFETCH(QString, kind);
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                              + QStringLiteral("/namesmith");
    QDir(configDir).removeRecursively();
    QVERIFY(QDir().mkpath(configDir));
    const QByteArray path = QFile::encodeName(configDir + QStringLiteral("/namesmith.conf"));
    const QByteArray fifo = QFile::encodeName(m_dir->filePath(QStringLiteral("pipe")));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    if (kind == QLatin1String("fifo"))
        QVERIFY(::rename(fifo.constData(), path.constData()) == 0);
    else if (kind == QLatin1String("link to fifo"))
        QVERIFY(::symlink(fifo.constData(), path.constData()) == 0);
    else if (kind == QLatin1String("link to device"))
        QVERIFY(::symlink("/dev/zero", path.constData()) == 0);
    else
        QVERIFY(::symlink(path.constData(), path.constData()) == 0);
    struct stat before {};
    QVERIFY(::lstat(path.constData(), &before) == 0);

    std::unique_ptr<SettingsFile> sf;
    RememberedState st;
    // A writer opened without waiting frees a reader stuck on the FIFO.
    const auto release = [&] {
        const QByteArray p = kind == QLatin1String("fifo") ? path : fifo;
        const int fd = ::open(p.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    };
    QVERIFY2(returnsSoon(
                 [&] {
                     sf = std::make_unique<SettingsFile>(SettingsFile::userPath());
                     st = sf->read();
                 },
                 release),
             "reading the settings waited on what stands at the path");
    QCOMPARE(sf->path(), QFile::decodeName(path));
    QVERIFY(st.geometry.isNull());
    QCOMPARE(sf->state(), SettingsFileState::Refused);
    QVERIFY(sf->problem().startsWith(QStringLiteral("设置未读取：")));

    // The window starts as on a first start and says why, once, in its bar.
    {
        TfrmMain frm;
        frm.setDialogs(&m_dialogs);
        frm.useSettings(sf.get());
        QCOMPARE(frm.geometry(), centred575());
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        auto *label = frm.sbInfo->findChild<QLabel *>(QStringLiteral("statusText"));
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), sf->problem());
        QVERIFY(frm.close());
    }
    // Nothing was put in its place.
    struct stat after {};
    QVERIFY(::lstat(path.constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QVERIFY(backupsIn(configDir).isEmpty());
    QDir(configDir).removeRecursively();
}

void TestSettings::unreadableFileLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("mode 000") << QStringLiteral("mode000");
    QTest::newRow("another user's file") << QStringLiteral("root");
}

void TestSettings::unreadableFileLeftAlone()
{
    // The program runs as an ordinary user; as root, a child of this test
    // does so as nobody, in a folder of nobody's own.
    QFETCH(QString, kind);
    const bool asRoot = ::geteuid() == 0;
    if (kind == QLatin1String("root") && !asRoot)
        QSKIP("a file of another user can only be made by root");
    QTemporaryDir place(QStringLiteral("/tmp/namesmith-settings-XXXXXX"));
    QVERIFY(place.isValid());
    const QString conf = place.filePath(QStringLiteral("namesmith.conf"));
    const QByteArray content("[window]\ngeometry=10,10,600,500\n");
    QVERIFY(writeBytes(conf, content));
    QVERIFY(::chmod(QFile::encodeName(conf).constData(), kind == QLatin1String("root") ? 0600 : 0) == 0);

    QString state;
    bool written = false;
    QString problem;
    if (asRoot) {
        const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
        if (runuser.isEmpty())
            QSKIP("runuser is missing: cannot act as an ordinary user");
        // A checkout in a folder only root may enter (mktemp -d) keeps nobody out.
        if (QProcess::execute(runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                        QStringLiteral("test"), QStringLiteral("-x"),
                                        QCoreApplication::applicationFilePath()}) != 0)
            QSKIP("nobody cannot reach this test program");
        QVERIFY(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("nobody"), place.path()}) == 0);
        if (kind == QLatin1String("mode000"))
            QVERIFY(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("nobody"), conf}) == 0);
        QProcess child;
        child.start(runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                              QCoreApplication::applicationFilePath(), QStringLiteral("--settings-as-user"), conf});
        QVERIFY(child.waitForFinished(20000));
        if (child.exitCode() == 126 || child.exitCode() == 127)
            QSKIP("nobody cannot run this test program");
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join('|')));
        state = lines[0];
        written = lines[1] == QLatin1String("1");
        problem = lines[2];
    } else {
        SettingsFile sf(conf);
        sf.read();
        state = QString::number(int(sf.state()));
        written = sf.write(RememberedState());
        problem = sf.problem();
    }
    QCOMPARE(state, QString::number(int(SettingsFileState::Refused)));
    QVERIFY(!written);
    QVERIFY2(problem.startsWith(QStringLiteral("设置未读取：无法读取设置文件（")), qPrintable(problem));
    // Still there, untouched, and nothing beside it.
    QVERIFY(::chmod(QFile::encodeName(conf).constData(), 0600) == 0);
    QCOMPARE(readBytes(conf), content);
    QCOMPARE(QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("namesmith.conf")});
}

void TestSettings::linkWrittenThrough()
{
    // A settings file kept among the user's dotfiles, linked from the config
    // folder: the link stays, the file it points to gets the new content.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("dotfiles")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config")));
    const QString kept = m_dir->filePath(QStringLiteral("dotfiles/namesmith.conf"));
    RememberedState st;
    st.geometry = QRect(5, 6, 400, 300);
    QVERIFY(SettingsFile(kept).write(st));
    const QString link = m_dir->filePath(QStringLiteral("config/namesmith.conf"));
    QVERIFY(QFile::link(QStringLiteral("../dotfiles/namesmith.conf"), link));
    SettingsFile sf(link);
    QCOMPARE(sf.read().geometry, st.geometry);
    st.geometry = QRect(7, 8, 500, 350);
    QVERIFY(sf.write(st));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFile::symLinkTarget(link), kept);
    QCOMPARE(SettingsFile(kept).read().geometry, st.geometry);
    // A damaged target goes aside beside the target; the next write makes a
    // new one there, through the same link.
    QVERIFY(writeBytes(kept, QByteArray("[window\n\x01\x02")));
    sf.read();
    QCOMPARE(sf.state(), SettingsFileState::Damaged);
    QCOMPARE(backupsIn(m_dir->filePath(QStringLiteral("dotfiles"))).size(), 1);
    QVERIFY(sf.write(st));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(SettingsFile(kept).read().geometry, st.geometry);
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

// The child's part of unreadableFileLeftAlone, as another user: the state of
// the read, whether a write went through, and what the user is told.
int settingsAsUser(const char *path)
{
    SettingsFile sf(QFile::decodeName(path));
    sf.read();
    const bool written = sf.write(RememberedState());
    const QByteArray out = QByteArray::number(int(sf.state())) + '\n' + (written ? "1" : "0") + '\n'
                           + sf.problem().toUtf8() + '\n';
    return ::write(1, out.constData(), size_t(out.size())) == out.size() ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--settings-as-user") == 0)
        return settingsAsUser(argv[2]);
    // The user's own settings stay untouched: this run's config folder is a
    // fresh one, set before Qt first looks for it.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    TestSettings t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_settings.moc"

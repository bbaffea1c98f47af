// The program's own application object: window titles reach the window manager
// exactly as the windows' captions.
#include "forms/about.h"
#include "forms/application.h"
#include "forms/errorbox.h"
#include "forms/main.h"
#include "stubdialogs.h"

#include <QMessageBox>
#include <QTest>

// How Qt's platform layer (X11, Wayland) turns a window's title into the title it
// sends to the window manager. Its header is not installed; the function is.
class QPlatformWindow
{
public:
    static QString formatWindowTitle(const QString &title, const QString &separator);
};

namespace {

QString platformTitle(const QWidget &w)
{
    return QPlatformWindow::formatWindowTitle(w.windowTitle(), QString::fromUtf8(" \xe2\x80\x94 "));
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void titlesAreTheCaptions();
};

void TestApplication::titlesAreTheCaptions()
{
    StubDialogs dialogs;
    TfrmMain frmMain;
    QCOMPARE(platformTitle(frmMain), QStringLiteral("换名工坊 V2.5"));
    TAboutBox about(&dialogs, &frmMain);
    QCOMPARE(platformTitle(about), QStringLiteral("关于"));
    QMessageBox hint(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("x"),
                     QMessageBox::Ok, &frmMain);
    QCOMPARE(platformTitle(hint), QStringLiteral("提示"));
    QMessageBox error(QMessageBox::Critical, appTitle(), QStringLiteral("x"), QMessageBox::Ok);
    QCOMPARE(platformTitle(error), QStringLiteral("换名工坊"));
}

int main(int argc, char **argv)
{
    NamesmithApp app(argc, argv);
    TestApplication t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_application.moc"

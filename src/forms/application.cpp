#include "forms/application.h"

#include "forms/errorbox.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

NamesmithApp::NamesmithApp(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("namesmith"));
    // No display name: Qt's X11 and Wayland layers would append it to every
    // window title ("关于 — 换名工坊"); each window's caption is its whole title.
    auto *qtbase = new QTranslator(this);
    if (qtbase->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtbase);
}

bool NamesmithApp::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    runGuarded(nullptr, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

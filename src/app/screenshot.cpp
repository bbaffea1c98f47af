// Saves a picture of the main window, as the program shows it, for the README.
#include "forms/application.h"
#include "forms/main.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <cstdio>

int main(int argc, char **argv)
{
    NamesmithApp app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshot.png");
    TfrmMain frmMain;
    frmMain.show();
    app.processEvents();
    if (!frmMain.grab().save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

// Saves a picture of the main window, as the program shows it, for the README:
// namesmith-screenshot OUT.png [PATH...] (the paths, if any, fill the list).
#include "forms/application.h"
#include "core/renamelist.h"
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
    QStringList paths;
    for (int i = 2; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);
    if (!paths.isEmpty())
        frmMain.list()->fillGrid(paths);
    app.processEvents();
    if (!frmMain.grab().save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

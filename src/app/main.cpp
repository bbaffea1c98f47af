#include "cli/clirun.h"
#include "core/commandline.h"
#include "core/errors.h"
#include "forms/application.h"
#include "forms/errorbox.h"
#include "forms/main.h"
#include "platform/fsnames.h"
#include "platform/settings.h"
#include "platform/tableprint.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

// Texts go out as the bytes they came in as (a path in an error message may
// not be UTF-8).
void print(FILE *to, const QString &text)
{
    const QByteArray bytes = encodeFileName(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << decodeFileName(QByteArray(argv[i]));
    const CommandLine cl = parseCommandLine(args);
    switch (cl.action) {
    case CommandLine::Help:
        print(stdout, helpText());
        return 0;
    case CommandLine::Version:
        print(stdout, versionText());
        return 0;
    case CommandLine::Error:
        print(stderr, cl.error);
        return 2;
    case CommandLine::Sheets:
    case CommandLine::ShowTable: {
        // No window and no display: a core application is all the helper needs.
        int qtArgc = 1;
        QCoreApplication app(qtArgc, argv);
        try {
            if (cl.action == CommandLine::Sheets) {
                const QByteArray names = sheetNamesText(cl.workbook);
                std::fwrite(names.constData(), 1, size_t(names.size()), stdout);
            } else {
                writeSheetCsv(cl.workbook, cl.sheet, cl.headerRow, [](const QByteArray &piece) {
                    std::fwrite(piece.constData(), 1, size_t(piece.size()), stdout);
                });
            }
        } catch (const CommandError &e) {
            std::fflush(stdout);
            print(stderr, e.message() + QLatin1Char('\n'));
            return 2;
        }
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    }
    case CommandLine::Batch: {
        // Renaming from scripts: no window, no display, Qt's GUI never started.
        int qtArgc = 1;
        QCoreApplication app(qtArgc, argv);
        return runCommandLine(cl);
    }
    case CommandLine::Run:
        break;
    }

    // Qt's image readers and spreadsheet libraries need no start-up or shut-down
    // of their own, unlike the picture and component services of other systems.
    // The arguments are all ours: Qt gets none of them.
    int qtArgc = 1;
    NamesmithApp app(qtArgc, argv);
    SettingsFile settings(SettingsFile::userPath());
    TfrmMain frmMain;
    frmMain.useSettings(&settings);
    frmMain.show();
    if (!cl.paths.isEmpty()) {
        // Once the window is up, so that a hint box has its owner on screen.
        QTimer::singleShot(0, &frmMain, [&frmMain, &cl] {
            runGuarded(&frmMain, [&] { frmMain.openPaths(cl.paths); });
        });
    }
    return app.exec();
}

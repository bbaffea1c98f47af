#include "forms/application.h"
#include "forms/main.h"

int main(int argc, char **argv)
{
    // Qt's image readers and spreadsheet libraries need no start-up or shut-down
    // of their own, unlike the picture and component services of other systems.
    NamesmithApp app(argc, argv);
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}

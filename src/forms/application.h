#pragma once

#include <QApplication>

// The program's application object: Chinese for Qt's own dialogs, and a last
// guard so that an error escaping an event handler ends in the error box
// instead of ending the program.
class NamesmithApp : public QApplication
{
public:
    NamesmithApp(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

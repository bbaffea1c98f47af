#pragma once

#include <QString>
#include <functional>

class QWidget;

// The program's standard error box: the message with a full stop added unless
// it already ends in one, the critical icon, one OK button, the program's title.
void showErrorBox(QWidget *parent, const QString &message);

// Runs one command; whatever it throws ends the command in the error box and the
// program goes on.
void runGuarded(QWidget *parent, const std::function<void()> &command);

// The information box of bad dialog input: caption "提示", information icon.
void showHint(QWidget *parent, const QString &message);

QString appTitle();

// The one text of a status bar that commands write (summaries). Kept in a label
// of its own that is on screen from the start: a temporary message would hide
// it, and Qt shows the status tips of hovered buttons and menu items as such
// messages, so the window the bar belongs to drops those tips.
#pragma once

#include <QString>

class QStatusBar;

// Gives the bar its summary label and keeps status tips out of it.
void addStatusText(QStatusBar *bar);
void setStatusText(QStatusBar *bar, const QString &text);
QString statusText(const QStatusBar *bar);

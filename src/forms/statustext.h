// The one text of a status bar that commands write (summaries). Kept in a label
// of its own: a temporary message would be wiped by the next hover over a menu
// item or tool button that carries a status tip.
#pragma once

#include <QString>

class QStatusBar;

void setStatusText(QStatusBar *bar, const QString &text);
QString statusText(const QStatusBar *bar);

#include "forms/statustext.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>

namespace {

const char kLabelName[] = "statusText";

// Hints are the tooltips of the buttons; in the status bar they would stand
// over the summary for as long as the mouse rests on a command.
class StatusTipFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *e) override { return e->type() == QEvent::StatusTip; }
};

QLabel *summaryLabel(const QStatusBar *bar)
{
    return bar->findChild<QLabel *>(QLatin1String(kLabelName), Qt::FindDirectChildrenOnly);
}

} // namespace

void addStatusText(QStatusBar *bar)
{
    if (summaryLabel(bar))
        return;
    auto *label = new QLabel(bar);
    label->setObjectName(QLatin1String(kLabelName));
    // No accessible name of its own: screen readers read (and announce) the text.
    bar->addWidget(label, 1);
    if (QWidget *owner = bar->parentWidget())
        owner->installEventFilter(new StatusTipFilter(bar));
}

void setStatusText(QStatusBar *bar, const QString &text)
{
    addStatusText(bar);
    bar->clearMessage();
    QLabel *label = summaryLabel(bar);
    if (label->text() != text) {
        label->setText(text);  // announces the new text to screen readers itself
        return;
    }
    // The same summary again reports a new command: announced all the same.
    QAccessibleEvent again(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&again);
}

QString statusText(const QStatusBar *bar)
{
    const QLabel *label = summaryLabel(bar);
    return label ? label->text() : QString();
}

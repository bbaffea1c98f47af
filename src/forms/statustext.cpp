#include "forms/statustext.h"

#include <QLabel>
#include <QStatusBar>

namespace {

const char kLabelName[] = "statusText";

} // namespace

void setStatusText(QStatusBar *bar, const QString &text)
{
    auto *label = bar->findChild<QLabel *>(QLatin1String(kLabelName), Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new QLabel(bar);
        label->setObjectName(QLatin1String(kLabelName));
        bar->addWidget(label, 1);
    }
    label->setText(text);
}

QString statusText(const QStatusBar *bar)
{
    const auto *label =
        bar->findChild<const QLabel *>(QLatin1String(kLabelName), Qt::FindDirectChildrenOnly);
    return label ? label->text() : QString();
}

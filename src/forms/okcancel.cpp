/*
 * Builds the parts shared by the rule dialogs: the 确定/放弃 button column placed beside the dialog's
 * own controls, and the row-number spin boxes.
 */
#include "forms/okcancel.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

void layOutBesideOkCancel(QDialog *dialog, QLayout *left, QPushButton **ok, QPushButton **cancel)
{
    *ok = new QPushButton(QIcon(QStringLiteral(":/icons/ok.svg")), QStringLiteral("确定"), dialog);
    (*ok)->setObjectName(QStringLiteral("BitBtn1"));
    (*ok)->setDefault(true);
    *cancel = new QPushButton(QIcon(QStringLiteral(":/icons/cancel.svg")), QStringLiteral("放弃"), dialog);
    (*cancel)->setObjectName(QStringLiteral("BitBtn2"));
    // accept and reject both end in QDialog::done, so a dialog overriding done, as the template
    // dialog does, sees either button.
    QObject::connect(*ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(*ok);
    buttons->addWidget(*cancel);
    buttons->addStretch(1);
    // left takes stretch 1, so extra width goes to the dialog's controls while the stretch under
    // the buttons keeps them at the top.
    auto *outer = new QHBoxLayout(dialog);
    outer->addLayout(left, 1);
    outer->addLayout(buttons);
}

QSpinBox *rowField(const char *name, int value, int rows, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    // The range never falls below 1..1, so an empty list still gives a valid field; setValue
    // clamps a value outside it.
    s->setRange(1, std::max(rows, 1));
    s->setValue(value);
    s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return s;
}

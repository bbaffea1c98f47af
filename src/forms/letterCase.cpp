/*
 * Builds the letter-case dialog: three exclusive radio buttons in one group, a note on which name
 * is used, and OK and Cancel placed by layOutBesideOkCancel. mode() maps whichever button is
 * checked to a CaseMode.
 */
#include "forms/letterCase.h"

#include "forms/fonts.h"
#include "forms/okcancel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmCase::TfrmCase(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmCase"));
    setWindowTitle(QStringLiteral("大小写"));
    setFont(songti());

    auto *group = new QGroupBox(QStringLiteral("转换为"), this);
    auto *choices = new QVBoxLayout(group);
    rbUpper = new QRadioButton(QStringLiteral("全部大写"), group);
    rbUpper->setObjectName(QStringLiteral("rbUpper"));
    // Upper is checked from the start, so one choice is always made.
    rbUpper->setChecked(true);
    rbLower = new QRadioButton(QStringLiteral("全部小写"), group);
    rbLower->setObjectName(QStringLiteral("rbLower"));
    rbTitle = new QRadioButton(QStringLiteral("首字母大写"), group);
    rbTitle->setObjectName(QStringLiteral("rbTitle"));
    choices->addWidget(rbUpper);
    choices->addWidget(rbLower);
    choices->addWidget(rbTitle);
    auto *note = new QLabel(QStringLiteral("用新名称，没有新名称时用旧名称；汉字不变。"), this);
    note->setWordWrap(true);

    auto *left = new QVBoxLayout;
    left->addWidget(group);
    left->addWidget(note);
    layOutBesideOkCancel(this, left, &BitBtn1, &BitBtn2);
    // Fixed size: the window neither grows nor shrinks with the layout.
    setFixedSize(300, 160);
}

CaseMode TfrmCase::mode() const
{
    if (rbLower->isChecked())
        return CaseMode::Lower;
    if (rbTitle->isChecked())
        return CaseMode::Title;
    // Reached when rbUpper is checked, and as the fallback whenever neither of the other two is.
    return CaseMode::Upper;
}

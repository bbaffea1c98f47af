// The letter-case dialog: upper, lower, or a capital at the start of each word.
#pragma once

#include "core/namerules.h"

#include <QDialog>

class QPushButton;
class QRadioButton;

class TfrmCase : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCase(QWidget *parent = nullptr);
    CaseMode mode() const;

    QRadioButton *rbUpper = nullptr;
    QRadioButton *rbLower = nullptr;
    QRadioButton *rbTitle = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
};

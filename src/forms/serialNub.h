// The numbering dialog: prefix, start text, increment and row range. A plain
// form; the command reads its fields and does the work.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmSerial : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSerial(QWidget *parent = nullptr);

    QGroupBox *GroupBox2 = nullptr;
    QLineEdit *leBC = nullptr;
    QLineEdit *leBN = nullptr;
    QSpinBox *sedInc = nullptr;
    QLabel *Label3 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QSpinBox *sedtB = nullptr;
    QLabel *Label1 = nullptr;
    QSpinBox *sedtE = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
};

// The directory command's dialog: which directory, which file types, and
// whether to descend into subdirectories.
#pragma once

#include <QDialog>

class Dialogs;
class FilterComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmDir : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDir(Dialogs &dialogs, QWidget *parent = nullptr);

    // The filter string the type list starts from.
    static QString defaultFilter();

    QLineEdit *ledtDir = nullptr;
    QLabel *ledtDirLabel = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QPushButton *bbtnOk = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    FilterComboBox *fcbFilt = nullptr;
    QLineEdit *ledtUser = nullptr;
    QLabel *ledtUserLabel = nullptr;
    QToolButton *sbtAddEx = nullptr;
    QCheckBox *ckbSubDir = nullptr;

public slots:
    void SpeedButton1Click();
    void sbtAddExClick();

private:
    Dialogs &m_dialogs;
};

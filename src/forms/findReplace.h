// The find-and-replace dialog: the text, the replacement, three options, the
// rows, and a sample of the first rows as the user types.
#pragma once

#include "core/namerules.h"
#include "forms/samplelabel.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class RenameList;

class TfrmReplace : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReplace(const RenameList &list, QWidget *parent = nullptr);

    ReplaceRule rule() const;
    // The rows chosen: all data rows, or the range (in either order).
    int firstRow() const;
    int lastRow() const;

    QLineEdit *leFind = nullptr;
    QLineEdit *leReplace = nullptr;
    QCheckBox *ckbCase = nullptr;
    QCheckBox *ckbRegex = nullptr;
    QCheckBox *ckbFirst = nullptr;
    QRadioButton *rbAll = nullptr;
    QRadioButton *rbRange = nullptr;
    QSpinBox *sedtB = nullptr;
    QSpinBox *sedtE = nullptr;
    QCheckBox *ckbNumberCollisions = nullptr;
    SampleLabel *lblSample = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

private:
    void updateSample();

    const RenameList &m_list;
};

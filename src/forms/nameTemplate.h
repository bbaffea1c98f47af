// The name-template dialog: the template with a menu of fields, the rows, and
// a sample of the first rows filled as the user types.
#pragma once

#include <QDialog>

class FileFactsCache;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class RenameList;

class TfrmTemplate : public QDialog
{
    Q_OBJECT
public:
    // facts keeps what the sample read, for the command to use again.
    TfrmTemplate(const RenameList &list, FileFactsCache &facts, QWidget *parent = nullptr);

    // The rows chosen, in order (either order typed).
    int firstRow() const;
    int lastRow() const;

    QLineEdit *leTemplate = nullptr;
    QToolButton *tbInsert = nullptr;
    QSpinBox *sedtB = nullptr;
    QSpinBox *sedtE = nullptr;
    QCheckBox *ckbNumberCollisions = nullptr;
    QLabel *lblSample = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

private:
    void updateSample();

    const RenameList &m_list;
    FileFactsCache &m_facts;
};

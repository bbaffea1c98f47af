// The correspondence-table dialog: the user picks a workbook, a sheet and the
// two fields (old names, new names). The workbook stays open while the dialog
// lives, so the command reads the chosen sheet through it.
#pragma once

#include <QDialog>

#include "platform/dialogs.h"
#include "platform/workbookhost.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStatusBar;

// The file dialog's filter: every kind of table the readers take at once (the
// entry it opens with), then each kind alone.
QString tableFileFilter();

class TfrmLinkExcel : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLinkExcel(Dialogs *dialogs, QWidget *parent = nullptr);
    ~TfrmLinkExcel() override;

    QPushButton *bbtnGetFile = nullptr;
    QComboBox *cbSheet = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cbOldName = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *cbNewName = nullptr;
    // Keys found inside the old name, and replacing only what was found.
    QCheckBox *ckbContains = nullptr;
    QCheckBox *ckbReplacePart = nullptr;
    // What each row is looked up by: 旧名称, or a template filled from its file.
    QLabel *lblLookup = nullptr;
    QComboBox *cbLookup = nullptr;
    QCheckBox *ckbNumberCollisions = nullptr;
    QPushButton *bbtnOk = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    // The sheet row that names the fields (from 1); rows above it are left out.
    QLabel *lblHeaderRow = nullptr;
    QSpinBox *sedHeaderRow = nullptr;

    FileDialogSettings odFile;
    // The workbook connection, with the chosen sheet open in it: a helper
    // process reads the file, so a file that crashes a parser ends only it.
    WorkbookHost ADOCon;

    bool containsChosen() const;
    bool replacePartChosen() const;
    // The template typed into 用什么查找; empty for the old names.
    QString lookupTemplate() const;

public slots:
    void bbtnGetFileClick();
    void cbSheetChange();
    void cbOldNameChange();
    void cbNewNameChange();
    void sedHeaderRowChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearFields();
    Dialogs *m_dialogs;
};

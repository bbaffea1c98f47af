// The repair dialog for garbled names: which legacy encoding they were written
// in, and a sample of what the repair gives.
#pragma once

#include "core/namerules.h"
#include "forms/samplelabel.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class RenameList;

class TfrmRepair : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRepair(const RenameList &list, QWidget *parent = nullptr);
    LegacyEncoding encoding() const;

    QComboBox *cbEncoding = nullptr;
    SampleLabel *lblSample = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

private:
    void updateSample();
    const RenameList &m_list;
};

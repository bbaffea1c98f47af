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
    void setEncoding(LegacyEncoding encoding);

    // The choice as the settings file keeps it: gb18030, big5, shift-jis, or
    // empty for 自动判断 (also for any name not known).
    static QString choiceName(LegacyEncoding encoding);
    static LegacyEncoding choiceNamed(const QString &name);

    // How a repair came about, as the sample tells it: "（按 GB18030）".
    static QString howText(const Repair &repair);

    QComboBox *cbEncoding = nullptr;
    SampleLabel *lblSample = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

private:
    void updateSample();
    const RenameList &m_list;
};

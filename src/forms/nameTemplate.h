// The name-template dialog: the template with a menu of fields, the rows, and
// a sample of the first rows filled as the user types.
#pragma once

#include <QDialog>

#include <memory>

class FileFactsCache;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class RenameList;
class SampleLabel;

class TfrmTemplate : public QDialog
{
    Q_OBJECT
public:
    // facts keeps what the sample read, for the command to use again.
    TfrmTemplate(const RenameList &list, FileFactsCache &facts, QWidget *parent = nullptr);
    ~TfrmTemplate() override;

    // The rows chosen, in order (either order typed).
    int firstRow() const;
    int lastRow() const;

    QLineEdit *leTemplate = nullptr;
    QToolButton *tbInsert = nullptr;
    QSpinBox *sedtB = nullptr;
    QSpinBox *sedtE = nullptr;
    QCheckBox *ckbNumberCollisions = nullptr;
    SampleLabel *lblSample = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    void done(int result) override;

private:
    struct SampleRead;

    void updateSample();
    void startRead(const QStringList &paths, quint8 groups);
    void readFinished(SampleRead *read);
    void stopRead();

    const RenameList &m_list;
    FileFactsCache &m_facts;
    // The sample's files are read on a thread of their own, so typing goes on.
    std::unique_ptr<SampleRead> m_read;
    QString m_readError;
};

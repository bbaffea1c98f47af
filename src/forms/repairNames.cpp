#include "forms/repairNames.h"

#include "core/renamelist.h"
#include "forms/fonts.h"
#include "forms/okcancel.h"
#include "forms/samplelabel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const int kSampleRows = 5;
const int kSampleScan = 20000;  // rows looked at for the sample: weighing a name takes microseconds

} // namespace

TfrmRepair::TfrmRepair(const RenameList &list, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_list(list)
{
    setObjectName(QStringLiteral("frmRepair"));
    setWindowTitle(QStringLiteral("乱码修复"));
    setFont(songti());

    auto *note = new QLabel(QStringLiteral("把在 Windows 下写成、到这里变成乱码的文件名"
                                           "（如 ÕÅÈý、╒┼╚² 或 \\xd5\\xc5）还原成原来的文字，"
                                           "填入新名称。无法确定的文件名不改动。"),
                            this);
    note->setWordWrap(true);
    auto *form = new QFormLayout;
    cbEncoding = new QComboBox(this);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    cbEncoding->addItem(QStringLiteral("GB18030（简体中文，GBK）"), int(LegacyEncoding::GB18030));
    cbEncoding->addItem(QStringLiteral("Big5（繁体中文）"), int(LegacyEncoding::Big5));
    cbEncoding->addItem(QStringLiteral("Shift-JIS（日文）"), int(LegacyEncoding::ShiftJIS));
    form->addRow(QStringLiteral("原来的编码"), cbEncoding);

    auto *gbSample = new QGroupBox(QStringLiteral("示例（旧名称 → 新名称）"), this);
    auto *sampleLayout = new QVBoxLayout(gbSample);
    lblSample = new SampleLabel(gbSample);
    lblSample->setObjectName(QStringLiteral("lblSample"));
    lblSample->setMinimumHeight(5 * 16);
    sampleLayout->addWidget(lblSample);

    auto *left = new QVBoxLayout;
    left->addWidget(note);
    left->addLayout(form);
    left->addWidget(gbSample, 1);
    layOutBesideOkCancel(this, left, &BitBtn1, &BitBtn2);

    connect(cbEncoding, &QComboBox::currentIndexChanged, this, &TfrmRepair::updateSample);
    resize(420, 260);
    updateSample();
}

LegacyEncoding TfrmRepair::encoding() const
{
    return LegacyEncoding(cbEncoding->currentData().toInt());
}

void TfrmRepair::updateSample()
{
    // The first rows that the repair changes: the rows that need it are the
    // interesting ones, and a list may hold many fine names first.
    QList<QPair<QString, QString>> lines;
    const int end = std::min(m_list.RowCount(), kSampleScan + 1);
    for (int r = 1; r < end && lines.size() < kSampleRows; ++r) {
        const QString old = m_list.Cells(ColOldName, r);
        if (const auto repaired = repairName(old, encoding()))
            lines.append({old, *repaired});
    }
    if (lines.isEmpty())
        lblSample->setNote(QStringLiteral("（没有可修复的文件名）"));
    else
        lblSample->setPairs(lines);
}

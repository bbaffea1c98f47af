#include "forms/repairNames.h"

#include "core/renamelist.h"
#include "forms/fonts.h"
#include "forms/okcancel.h"

#include <QComboBox>
#include <QFontMetrics>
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
const int kSampleWidth = 380;  // pixels of one sample line: longer names are cut in the middle

// Bytes that are not UTF-8 as \xNN, never as a replacement glyph; a long
// name cut in the middle.
QString shownName(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            out += QStringLiteral("\\x%1").arg(c.unicode() - 0xDC00, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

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
    lblSample = new QLabel(gbSample);
    lblSample->setObjectName(QStringLiteral("lblSample"));
    lblSample->setTextFormat(Qt::PlainText);
    lblSample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
    QStringList lines;
    const int end = std::min(m_list.RowCount(), kSampleScan + 1);
    for (int r = 1; r < end && lines.size() < kSampleRows; ++r) {
        const QString old = m_list.Cells(ColOldName, r);
        if (const auto repaired = repairName(old, encoding())) {
            const QFontMetrics fm(lblSample->font());
            const QString arrow = QStringLiteral(" → ");
            const int half = (kSampleWidth - fm.horizontalAdvance(arrow)) / 2;
            lines << fm.elidedText(shownName(old), Qt::ElideMiddle, half) + arrow
                         + fm.elidedText(shownName(*repaired), Qt::ElideMiddle, half);
        }
    }
    lblSample->setText(lines.isEmpty() ? QStringLiteral("（没有可修复的文件名）")
                                       : lines.join(QLatin1Char('\n')));
}

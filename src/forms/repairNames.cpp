/*
 * A dialog for choosing the legacy encoding used to restore garbled old names, and for previewing
 * the result. The combo box stores each encoding's enum value as item data: encoding() reads it
 * back and setEncoding() selects it. Each change of choice rebuilds the sample from the list
 * passed in. choiceName and choiceNamed turn an encoding into a fixed lowercase word and back.
 * howText names the route a repair took, as a suffix to the repaired name.
 */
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

// The sample shows at most this many pairs, taken from the first kSampleScan data rows.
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
                                           "填入新名称。无法确定的文件名不改动。"
                                           "选“自动判断”时，每个文件名各按最合理的编码还原。"),
                            this);
    note->setWordWrap(true);
    auto *form = new QFormLayout;
    cbEncoding = new QComboBox(this);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    cbEncoding->addItem(QStringLiteral("自动判断"), int(LegacyEncoding::Auto));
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

    // The connection is made after the items are added, so filling the box never triggers it; the
    // call below supplies the first sample.
    connect(cbEncoding, &QComboBox::currentIndexChanged, this, &TfrmRepair::updateSample);
    resize(420, 260);
    updateSample();
}

LegacyEncoding TfrmRepair::encoding() const
{
    return LegacyEncoding(cbEncoding->currentData().toInt());
}

void TfrmRepair::setEncoding(LegacyEncoding encoding)
{
    // A value with no item leaves the current choice as it is.
    const int i = cbEncoding->findData(int(encoding));
    if (i >= 0)
        cbEncoding->setCurrentIndex(i);
}

QString TfrmRepair::choiceName(LegacyEncoding encoding)
{
    switch (encoding) {
    case LegacyEncoding::GB18030:
        return QStringLiteral("gb18030");
    case LegacyEncoding::Big5:
        return QStringLiteral("big5");
    case LegacyEncoding::ShiftJIS:
        return QStringLiteral("shift-jis");
    case LegacyEncoding::Auto:
        break;
    }
    // Auto has no word of its own, so it maps to an empty string.
    return {};
}

LegacyEncoding TfrmRepair::choiceNamed(const QString &name)
{
    for (LegacyEncoding e : {LegacyEncoding::GB18030, LegacyEncoding::Big5, LegacyEncoding::ShiftJIS})
        if (name == choiceName(e))
            return e;
    // Any word other than the three names, empty included, gives Auto, so
    // choiceNamed(choiceName(e)) returns e for all four values.
    return LegacyEncoding::Auto;
}

QString TfrmRepair::howText(const Repair &repair)
{
    // Any encoding other than Big5 and Shift-JIS is labelled GB18030.
    const QString legacy = repair.encoding == LegacyEncoding::Big5       ? QStringLiteral("Big5")
                           : repair.encoding == LegacyEncoding::ShiftJIS ? QStringLiteral("Shift-JIS")
                                                                         : QStringLiteral("GB18030");
    // What Windows read the UTF-8 bytes as: GBK is GB18030's two-byte part.
    const QString misread = repair.encoding == LegacyEncoding::GB18030 ? QStringLiteral("GBK") : legacy;
    // For example, a Utf8AsLegacy repair under GB18030 gives "（按 UTF-8，原被当作 GBK）".
    switch (repair.route) {
    case RepairRoute::LegacyBytes:
        return QStringLiteral("（按 %1）").arg(legacy);
    case RepairRoute::LegacyAsUtf8:
        return QStringLiteral("（按 %1，原被当作 UTF-8）").arg(legacy);
    case RepairRoute::Utf8AsCp437:
        return QStringLiteral("（按 UTF-8，原被当作 CP437）");
    case RepairRoute::Utf8AsLegacy:
        return QStringLiteral("（按 UTF-8，原被当作 %1）").arg(misread);
    case RepairRoute::Utf8AsLatin1:
        return QStringLiteral("（按 UTF-8，原被当作 Latin-1）");
    case RepairRoute::WesternBytes:
        return QStringLiteral("（按 Windows-1252）");
    }
    return {};
}

void TfrmRepair::updateSample()
{
    // The first rows that the repair changes: the rows that need it are the
    // interesting ones, and a list may hold many fine names first.
    QList<QPair<QString, QString>> lines;
    // Data rows start at 1. With 50 rows, end is 50 and rows 1 to 49 are read; with a million
    // rows, end is 20001 and only rows 1 to 20000 are read.
    const int end = std::min(m_list.RowCount(), kSampleScan + 1);
    // The scan stops as soon as five pairs are found.
    for (int r = 1; r < end && lines.size() < kSampleRows; ++r) {
        const QString old = m_list.Cells(ColOldName, r);
        // Rows for which the repair yields nothing under the current choice are skipped.
        if (const auto repaired = repairNameDetailed(old, encoding()))
            lines.append({old, repaired->name + howText(*repaired)});
    }
    // This also shows when the only repairable names come after the scanned rows.
    if (lines.isEmpty())
        lblSample->setNote(QStringLiteral("（没有可修复的文件名）"));
    else
        lblSample->setPairs(lines);
}

/*
 * Builds the find-and-replace dialog over a reference to the rename list, which it keeps, so the
 * list must outlive the dialog. Every edit to the two text fields, the three option boxes, the 全部
 * button or the row fields calls updateSample. updateSample builds a NameReplacer from rule() and
 * shows up to five old → new pairs from the chosen rows, or the regular-expression error instead.
 * Data rows run from 1 to RowCount() − 1, and firstRow() and lastRow() always report a range
 * inside those bounds when 全部 is chosen.
 */
#include "forms/findReplace.h"

#include "core/renamelist.h"
#include "forms/collidebox.h"
#include "forms/fonts.h"
#include "forms/okcancel.h"
#include "forms/samplelabel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const int kSampleRows = 5;

} // namespace

TfrmReplace::TfrmReplace(const RenameList &list, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_list(list)
{
    setObjectName(QStringLiteral("frmReplace"));
    setWindowTitle(QStringLiteral("查找替换"));
    setFont(songti());
    // The last data row number; with no data rows it is 0.
    const int rows = list.RowCount() - 1;

    auto *gbText = new QGroupBox(QStringLiteral("查找内容"), this);
    auto *form = new QFormLayout(gbText);
    leFind = new QLineEdit(gbText);
    leFind->setObjectName(QStringLiteral("leFind"));
    leReplace = new QLineEdit(gbText);
    leReplace->setObjectName(QStringLiteral("leReplace"));
    form->addRow(QStringLiteral("查找"), leFind);
    form->addRow(QStringLiteral("替换为"), leReplace);
    ckbCase = new QCheckBox(QStringLiteral("区分大小写"), gbText);
    ckbCase->setObjectName(QStringLiteral("ckbCase"));
    ckbRegex = new QCheckBox(QStringLiteral("正则表达式"), gbText);
    ckbRegex->setObjectName(QStringLiteral("ckbRegex"));
    ckbRegex->setToolTip(QStringLiteral("替换文字中 \\1 或 $1 代表第 1 个括号内匹配的内容"));
    ckbFirst = new QCheckBox(QStringLiteral("只替换第一处"), gbText);
    ckbFirst->setObjectName(QStringLiteral("ckbFirst"));
    auto *options = new QHBoxLayout;
    options->addWidget(ckbCase);
    options->addWidget(ckbRegex);
    options->addWidget(ckbFirst);
    form->addRow(options);

    auto *gbRange = new QGroupBox(QStringLiteral("替换范围"), this);
    auto *range = new QHBoxLayout(gbRange);
    rbAll = new QRadioButton(QStringLiteral("全部"), gbRange);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbAll->setChecked(true);
    rbRange = new QRadioButton(QStringLiteral("范围"), gbRange);
    rbRange->setObjectName(QStringLiteral("rbRange"));
    sedtB = rowField("sedtB", 1, rows, gbRange);
    // std::max keeps the end field from getting a value below 1: with 5 data rows it gets 5, with
    // none it gets 1.
    sedtE = rowField("sedtE", std::max(rows, 1), rows, gbRange);
    range->addWidget(rbAll);
    range->addWidget(rbRange);
    // Each row field is read by its own label, not only by the group's title.
    for (auto [caption, field] : {std::pair{QStringLiteral("起始"), sedtB}, std::pair{QStringLiteral("终止"), sedtE}}) {
        auto *label = new QLabel(caption, gbRange);
        label->setBuddy(field);
        field->setAccessibleName(QStringLiteral("替换范围") + caption);
        range->addWidget(label);
        range->addWidget(field);
    }
    range->addStretch(1);
    // Touching a row number means a range.
    for (QSpinBox *s : {sedtB, sedtE})
        connect(s, &QSpinBox::valueChanged, this, [this] { rbRange->setChecked(true); });

    auto *gbSample = new QGroupBox(QStringLiteral("示例（旧名称 → 新名称）"), this);
    auto *sampleLayout = new QVBoxLayout(gbSample);
    lblSample = new SampleLabel(gbSample);
    lblSample->setObjectName(QStringLiteral("lblSample"));
    // Room for the five sample lines at about 16 pixels each.
    lblSample->setMinimumHeight(5 * 16);
    sampleLayout->addWidget(lblSample);

    auto *left = new QVBoxLayout;
    left->addWidget(gbText);
    left->addWidget(gbRange);
    // The collision box is not connected to updateSample, so ticking it leaves the sample as it
    // is.
    ckbNumberCollisions = numberCollisionsBox(this);
    left->addWidget(ckbNumberCollisions);
    left->addWidget(gbSample, 1);
    // BitBtn1 and BitBtn2 are created by layOutBesideOkCancel, which receives their addresses.
    layOutBesideOkCancel(this, left, &BitBtn1, &BitBtn2);

    for (QLineEdit *e : {leFind, leReplace})
        connect(e, &QLineEdit::textChanged, this, &TfrmReplace::updateSample);
    // Only rbAll is connected: the two radio buttons share gbRange and are exclusive, so checking
    // rbRange also toggles rbAll off, and a second connection would redraw twice.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{ckbCase, ckbRegex, ckbFirst, rbAll})
        connect(b, &QAbstractButton::toggled, this, &TfrmReplace::updateSample);
    for (QSpinBox *s : {sedtB, sedtE})
        connect(s, &QSpinBox::valueChanged, this, &TfrmReplace::updateSample);
    resize(440, 300);
    leFind->setFocus();
    // Fills the sample once by hand, since the starting values were set before any connection and
    // sent no signal.
    updateSample();
}

ReplaceRule TfrmReplace::rule() const
{
    return {leFind->text(), leReplace->text(), ckbCase->isChecked(), ckbRegex->isChecked(),
            ckbFirst->isChecked()};
}

int TfrmReplace::firstRow() const
{
    // A range typed backwards, say start 7 and end 3, still gives rows 3 to 7.
    return rbAll->isChecked() ? 1 : std::min(sedtB->value(), sedtE->value());
}

int TfrmReplace::lastRow() const
{
    // With RowCount() 11, 全部 ends at row 10.
    return rbAll->isChecked() ? m_list.RowCount() - 1 : std::max(sedtB->value(), sedtE->value());
}

void TfrmReplace::updateSample()
{
    const NameReplacer replacer(rule());
    // An invalid pattern replaces the whole sample with the error text.
    if (!replacer.isValid()) {
        lblSample->setNote(QStringLiteral("正则表达式有误：") + replacer.error());
        return;
    }
    QList<QPair<QString, QString>> lines;
    // At most kSampleRows rows from the first chosen one: first 3 and last 20 give rows 3 to 7;
    // first 3 and last 4 give rows 3 and 4.
    const int last = std::min(lastRow(), firstRow() + kSampleRows - 1);
    // The RowCount() bound also stops the loop at the list's end, whatever the row fields hold.
    for (int r = firstRow(); r <= last && r < m_list.RowCount(); ++r) {
        const QString old = m_list.Cells(ColOldName, r);
        const auto replaced = replacer.apply(old);
        // When apply returns no value the row shows （不变） instead of an empty new name.
        lines.append({old, replaced ? *replaced : QStringLiteral("（不变）")});
    }
    lblSample->setPairs(lines);
}

#include "forms/nameTemplate.h"

#include "core/nametemplate.h"
#include "core/renamelist.h"
#include "forms/collidebox.h"
#include "forms/fonts.h"
#include "forms/offthread.h"
#include "forms/okcancel.h"
#include "platform/metadata/factreader.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const int kSampleRows = 5;

struct FieldEntry {
    const char16_t *field;
    const char16_t *meaning;
};

// The fields offered for insertion, in the order of the menu.
const FieldEntry kFields[] = {
    {u"{原名}", u"旧名称"},
    {u"{原名:1-4}", u"旧名称的第 1 到第 4 个字（-4- 为最后 4 个字）"},
    {u"{后缀}", u"后缀，不含点"},
    {u"{目录}", u"文件所在目录的名称"},
    {u"{编号:001}", u"编号：从 001 起，三位，补零；{编号:001,5} 每次加 5"},
    {u"{修改时间:yyyyMMdd}", u"文件的修改时间"},
    {u"{拍摄时间:yyyyMMdd}", u"照片的拍摄时间"},
    {u"{相机}", u"照片的相机型号"},
    {u"{宽}", u"图片宽度（像素）"},
    {u"{高}", u"图片高度（像素）"},
    {u"{样品名}", u"测序文件（.ab1）的样品名"},
    {u"{孔位}", u"测序文件的孔位"},
    {u"{测序日期:yyyyMMdd}", u"测序文件的测序日期"},
    {u"{仪器}", u"测序仪器的名称"},
    {u"{序列名}", u"序列文件第一行 > 后的名称"},
};

} // namespace

TfrmTemplate::TfrmTemplate(const RenameList &list, FileFactsCache &facts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_list(list), m_facts(facts)
{
    setObjectName(QStringLiteral("frmTemplate"));
    setWindowTitle(QStringLiteral("命名模板"));
    setFont(songti());
    const int rows = list.RowCount() - 1;

    auto *gbText = new QGroupBox(QStringLiteral("新名称"), this);
    auto *textRow = new QHBoxLayout(gbText);
    auto *label = new QLabel(QStringLiteral("模板"), gbText);
    leTemplate = new QLineEdit(QStringLiteral("{原名}"), gbText);
    leTemplate->setObjectName(QStringLiteral("leTemplate"));
    leTemplate->setAccessibleName(QStringLiteral("模板"));
    leTemplate->setToolTip(QStringLiteral("大括号外的文字照写；{{ 和 }} 代表大括号本身。"
                                          "日期格式可用 yyyy MM dd HH mm ss"));
    label->setBuddy(leTemplate);
    tbInsert = new QToolButton(gbText);
    tbInsert->setObjectName(QStringLiteral("tbInsert"));
    tbInsert->setText(QStringLiteral("插入字段"));
    tbInsert->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(tbInsert);
    menu->setObjectName(QStringLiteral("menuFields"));
    for (const FieldEntry &f : kFields) {
        const QString field = QString::fromUtf16(f.field);
        QAction *a = menu->addAction(field + QStringLiteral("　") + QString::fromUtf16(f.meaning));
        a->setData(field);
        connect(a, &QAction::triggered, this, [this, field] {
            leTemplate->insert(field);
            leTemplate->setFocus();
        });
    }
    tbInsert->setMenu(menu);
    textRow->addWidget(label);
    textRow->addWidget(leTemplate, 1);
    textRow->addWidget(tbInsert);

    auto *gbRange = new QGroupBox(QStringLiteral("范围"), this);
    auto *range = new QHBoxLayout(gbRange);
    sedtB = rowField("sedtB", 1, rows, gbRange);
    sedtE = rowField("sedtE", std::max(rows, 1), rows, gbRange);
    auto *lblB = new QLabel(QStringLiteral("起始"), gbRange);
    lblB->setBuddy(sedtB);
    auto *lblE = new QLabel(QStringLiteral("终止"), gbRange);
    lblE->setBuddy(sedtE);
    range->addWidget(lblB);
    range->addWidget(sedtB);
    range->addWidget(lblE);
    range->addWidget(sedtE);
    range->addStretch(1);

    auto *gbSample = new QGroupBox(QStringLiteral("示例（旧名称 → 新名称）"), this);
    auto *sampleLayout = new QVBoxLayout(gbSample);
    lblSample = new QLabel(gbSample);
    lblSample->setObjectName(QStringLiteral("lblSample"));
    lblSample->setTextFormat(Qt::PlainText);
    lblSample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSample->setMinimumHeight(kSampleRows * 16);
    lblSample->setWordWrap(true);
    sampleLayout->addWidget(lblSample);

    auto *left = new QVBoxLayout;
    left->addWidget(gbText);
    left->addWidget(gbRange);
    ckbNumberCollisions = numberCollisionsBox(this);
    left->addWidget(ckbNumberCollisions);
    left->addWidget(gbSample, 1);
    layOutBesideOkCancel(this, left, &BitBtn1, &BitBtn2);
    // Enter presses 确定 wherever the focus is.
    BitBtn2->setAutoDefault(false);

    connect(leTemplate, &QLineEdit::textChanged, this, &TfrmTemplate::updateSample);
    for (QSpinBox *s : {sedtB, sedtE})
        connect(s, &QSpinBox::valueChanged, this, &TfrmTemplate::updateSample);
    resize(480, 300);
    leTemplate->setFocus();
    leTemplate->selectAll();
    updateSample();
}

int TfrmTemplate::firstRow() const
{
    return std::min(sedtB->value(), sedtE->value());
}

int TfrmTemplate::lastRow() const
{
    return std::max(sedtB->value(), sedtE->value());
}

void TfrmTemplate::updateSample()
{
    const NameTemplate t(leTemplate->text());
    if (!t.isValid()) {
        lblSample->setText(QStringLiteral("模板有误：") + t.error());
        return;
    }
    const int rows = m_list.RowCount() - 1;
    if (rows < 1) {
        lblSample->clear();
        return;
    }
    int first = firstRow();
    int last = lastRow();
    clampRowRange(m_list, first, last);
    last = std::min(last, first + kSampleRows - 1);
    QStringList paths;
    for (int r = first; r <= last; ++r)
        paths << m_list.OldPath(r);
    std::vector<const FileFacts *> facts;
    if (t.groups()) {
        // Read once; the command finds these files in the cache again.
        try {
            runOffThread([&] { m_facts.fetch(paths, t.groups()); });
        } catch (const std::exception &e) {
            lblSample->setText(QString::fromStdString(e.what()));
            return;
        }
        for (const QString &p : paths)
            facts.push_back(m_facts.find(p));
    }
    const std::vector<std::optional<QString>> names = templateNames(m_list, t, first, last, facts);
    QStringList lines;
    for (size_t i = 0; i < names.size(); ++i) {
        const int r = first + int(i);
        const QString old = m_list.Cells(ColOldName, r) + m_list.Cells(ColExt, r);
        lines << old + QStringLiteral(" → ")
                     + (names[i] ? *names[i] + m_list.Cells(ColExt, r) : QStringLiteral("（缺少所需信息，不变）"));
    }
    lblSample->setText(lines.join(QLatin1Char('\n')));
}

/*
 * Builds the name-template dialog: a template line with a menu of fields, a row range, the
 * collision box and a sample of the first rows. Every edit of the template or the range runs
 * updateSample, which parses the template, enables 确定 only when it is valid and fills the sample
 * from the list. When the template needs file facts the cache lacks, one background thread reads
 * them (startRead) and queues its result to readFinished, which stores it in the shared cache and
 * redraws. Only one read runs at a time; stopRead cancels and joins it, and done and the
 * destructor both call it.
 */
#include "forms/nameTemplate.h"

#include "core/nametemplate.h"
#include "core/renamelist.h"
#include "forms/collidebox.h"
#include "forms/fonts.h"
#include "forms/okcancel.h"
#include "forms/samplelabel.h"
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

#include <atomic>
#include <limits>
#include <thread>

namespace {

// The sample shows at most this many rows, from the first row chosen; the label is also given 16
// pixels of height per row, 80 in all.
const int kSampleRows = 5;

// field is the text put into the template; meaning is shown beside it in the menu only.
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
    {u"{拍摄时间:yyyyMMdd}", u"照片或视频的拍摄时间"},
    {u"{相机}", u"照片或视频的相机型号"},
    {u"{宽}", u"图片或视频的宽度（像素）"},
    {u"{高}", u"图片或视频的高度（像素）"},
    {u"{样品名}", u"测序文件（.ab1）的样品名"},
    {u"{孔位}", u"测序文件的孔位"},
    {u"{测序日期:yyyyMMdd}", u"测序文件的测序日期"},
    {u"{仪器}", u"测序仪器的名称"},
    {u"{序列名}", u"序列文件第一个 > 后的名称（GenBank 取 LOCUS，EMBL 取 ID）"},
    {u"{时长}", u"视频或音乐的时长（秒）；{时长:mm:ss} 为分:秒，可用 hh mm ss"},
    {u"{标题}", u"音乐文件的标题"},
    {u"{艺术家}", u"音乐文件的艺术家"},
    {u"{专辑}", u"音乐文件的专辑"},
    {u"{音轨:00}", u"音乐文件的音轨号，补零到两位；{音轨} 不补零"},
    {u"{年份}", u"音乐文件的年份"},
};

} // namespace

// One background read. paths and groups are set before the thread starts; facts and error are
// written only by the thread and read by the dialog only after the join in readFinished. cancel is
// the one field both sides touch while the thread runs, hence atomic.
struct TfrmTemplate::SampleRead {
    QStringList paths;
    quint8 groups = 0;
    std::atomic<bool> cancel{false};
    std::vector<FileFacts> facts;
    QString error;
    std::thread thread;
};

TfrmTemplate::TfrmTemplate(const RenameList &list, FileFactsCache &facts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_list(list), m_facts(facts)
{
    setObjectName(QStringLiteral("frmTemplate"));
    setWindowTitle(QStringLiteral("命名模板"));
    setFont(songti());
    // Rows are numbered from 1 up to RowCount() - 1 here, so row 0 is never offered; an empty list
    // gives 0.
    const int rows = list.RowCount() - 1;

    auto *gbText = new QGroupBox(QStringLiteral("新名称"), this);
    auto *textRow = new QHBoxLayout(gbText);
    auto *label = new QLabel(QStringLiteral("模板"), gbText);
    leTemplate = new QLineEdit(QStringLiteral("{原名}"), gbText);
    leTemplate->setObjectName(QStringLiteral("leTemplate"));
    leTemplate->setAccessibleName(QStringLiteral("模板"));
    leTemplate->setToolTip(QStringLiteral("大括号外的文字照写；{{ 和 }} 代表大括号本身。"
                                          "日期格式可用 yyyy MM dd HH mm ss"));
    // Never cut: a cut template reads as another one. One too long is said so.
    leTemplate->setMaxLength(std::numeric_limits<int>::max());
    label->setBuddy(leTemplate);
    tbInsert = new QToolButton(gbText);
    tbInsert->setObjectName(QStringLiteral("tbInsert"));
    // Alt+I opens the field menu from the template field; the name read out
    // stays the caption without its key.
    tbInsert->setText(QStringLiteral("插入字段(&I)"));
    tbInsert->setAccessibleName(QStringLiteral("插入字段"));
    tbInsert->setToolTip(QStringLiteral("把字段插到模板的光标处（Alt+I）"));
    tbInsert->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(tbInsert);
    menu->setObjectName(QStringLiteral("menuFields"));
    // Each action puts its bare field at the cursor and gives the focus back to the line; the
    // insert fires textChanged, so the sample follows at once.
    for (const FieldEntry &f : kFields) {
        const QString field = QString::fromUtf16(f.field);
        // A full-width space separates the field from its meaning in the menu text.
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
    // The range starts as the whole list, row 1 to the last row; with no rows both fields are held
    // to 1 by rowField.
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
    // Long names are shortened in the middle: the dialog keeps its width.
    lblSample = new SampleLabel(gbSample);
    lblSample->setObjectName(QStringLiteral("lblSample"));
    lblSample->setMinimumHeight(kSampleRows * 16);
    sampleLayout->addWidget(lblSample);

    auto *left = new QVBoxLayout;
    left->addWidget(gbText);
    left->addWidget(gbRange);
    ckbNumberCollisions = numberCollisionsBox(this);
    left->addWidget(ckbNumberCollisions);
    left->addWidget(gbSample, 1);
    // The helper creates BitBtn1 and BitBtn2, wires them to accept and reject, and makes this
    // dialog's whole layout.
    layOutBesideOkCancel(this, left, &BitBtn1, &BitBtn2);
    // Enter presses 确定 wherever the focus is.
    BitBtn2->setAutoDefault(false);

    // The template line and both range fields all redraw the sample on every change.
    connect(leTemplate, &QLineEdit::textChanged, this, &TfrmTemplate::updateSample);
    for (QSpinBox *s : {sedtB, sedtE})
        connect(s, &QSpinBox::valueChanged, this, &TfrmTemplate::updateSample);
    resize(480, 300);
    leTemplate->setFocus();
    leTemplate->selectAll();
    // The first sample is drawn for the starting template {原名}, which also sets whether 确定 is
    // enabled.
    updateSample();
}

TfrmTemplate::~TfrmTemplate()
{
    // The read's thread uses this dialog and its SampleRead, so it must be joined before they are
    // destroyed.
    stopRead();
}

void TfrmTemplate::done(int result)
{
    // The command reads for itself what the sample has not read yet.
    stopRead();
    QDialog::done(result);
}

void TfrmTemplate::stopRead()
{
    // No read running makes this a no-op. Setting cancel asks readFileFacts to stop through
    // FactReadControl, and the join waits for it; a readFinished the thread has already queued
    // then finds m_read changed and returns, so nothing from a stopped read reaches the cache.
    if (!m_read)
        return;
    m_read->cancel = true;
    m_read->thread.join();
    m_read.reset();
}

void TfrmTemplate::startRead(const QStringList &paths, quint8 groups)
{
    // updateSample calls this only while no read exists, so no running thread is replaced here.
    m_read = std::make_unique<SampleRead>();
    SampleRead *read = m_read.get();
    read->paths = paths;
    read->groups = groups;
    read->thread = std::thread([this, read] {
        FactReadControl control;
        control.cancel = &read->cancel;
        try {
            read->facts = readFileFacts(read->paths, read->groups, nullptr, {}, control);
        } catch (const std::exception &e) {
            // Only std::exception is caught; its message becomes the text the sample shows in
            // place of names.
            read->error = QString::fromStdString(e.what());
        }
        // Queued to the dialog, which drops it when it is gone first.
        QMetaObject::invokeMethod(this, [this, read] { readFinished(read); }, Qt::QueuedConnection);
    });
}

void TfrmTemplate::readFinished(SampleRead *read)
{
    // A finish from a read that was stopped or replaced is ignored.
    if (m_read.get() != read)
        return;
    m_read->thread.join();
    // An error is kept for the rest of the dialog's life: while any sample fact is lacking,
    // updateSample shows it and starts no new read. A cancelled read stores nothing.
    if (!read->error.isEmpty())
        m_readError = read->error;
    else if (!read->cancel)
        m_facts.store(read->paths, read->facts);
    // m_read is cleared before the redraw so that updateSample can start a new read for files
    // still lacking, such as rows added by a range change made during the read.
    m_read.reset();
    updateSample();
}

int TfrmTemplate::firstRow() const
{
    // Either order typed gives the same rows: 起始 7 and 终止 3 give 3 to 7.
    return std::min(sedtB->value(), sedtE->value());
}

int TfrmTemplate::lastRow() const
{
    return std::max(sedtB->value(), sedtE->value());
}

void TfrmTemplate::updateSample()
{
    const NameTemplate t(leTemplate->text());
    // An error stays in the dialog, with the user's text, until mended.
    BitBtn1->setEnabled(t.isValid());
    if (!t.isValid()) {
        lblSample->setMessage(QStringLiteral("模板有误：") + t.error());
        return;
    }
    const int rows = m_list.RowCount() - 1;
    // With an empty list the sample is blank, while 确定 still follows the template's validity.
    if (rows < 1) {
        lblSample->setNote(QString());
        return;
    }
    int first = firstRow();
    int last = lastRow();
    clampRowRange(m_list, first, last);
    // The sample covers at most kSampleRows rows from the first one: a range of 3 to 20 samples
    // rows 3 to 7.
    last = std::min(last, first + kSampleRows - 1);
    QStringList paths;
    for (int r = first; r <= last; ++r)
        paths << m_list.OldPath(r);
    std::vector<const FileFacts *> facts;
    std::vector<bool> reading;
    // Only a template whose fields need file facts (non-zero groups) reads anything; otherwise
    // facts and reading stay empty.
    if (t.groups()) {
        // Read once, off this thread; the command finds these files in the
        // cache again. Rows still being read say so until their facts come.
        const QStringList lacking = m_facts.lacking(paths, t.groups());
        // A read that failed once is not retried; its message replaces the sample.
        if (!lacking.isEmpty() && !m_readError.isEmpty()) {
            lblSample->setMessage(m_readError);
            return;
        }
        // A read already running is left alone; when it finishes, its redraw starts a read for
        // whatever is still lacking.
        if (!lacking.isEmpty() && !m_read)
            startRead(lacking, t.groups());
        // facts and reading run parallel to paths: a null entry and a true flag for each file not
        // yet in the cache.
        for (const QString &p : paths) {
            const bool known = m_facts.has(p, t.groups());
            facts.push_back(known ? m_facts.find(p) : nullptr);
            reading.push_back(!known);
        }
    }
    const std::vector<std::optional<QString>> names = templateNames(m_list, t, first, last, facts);
    // A name with "/" shows the folders it goes into, as the run makes them.
    QList<QPair<QString, QString>> pairs;
    for (size_t i = 0; i < names.size(); ++i) {
        const int r = first + int(i);
        const QString old = m_list.Cells(ColOldName, r) + m_list.Cells(ColExt, r);
        // The size check covers a template needing no facts, where reading is empty and every row
        // gets a name.
        if (i < reading.size() && reading[i]) {
            pairs.append({old, QStringLiteral("（正在读取…）")});
            continue;
        }
        // The template yields the name without its extension; the old extension is appended. An
        // empty result means the row keeps its name.
        pairs.append({old, names[i] ? *names[i] + m_list.Cells(ColExt, r) : QStringLiteral("（缺少所需信息，不变）")});
    }
    lblSample->setPairs(pairs);
}

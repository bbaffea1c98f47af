/*
 * Builds the 对应表 dialog that ties a table file to the rename list: pick a file, then a sheet, then
 * the old-name and new-name columns, with an optional lookup template and matching options. The
 * steps run in order: opening a file refills the sheet list and clears both column lists; choosing
 * a sheet, or changing the header row while a sheet is chosen, refills both column lists from that
 * sheet's field names; 确定 is enabled only once two different columns are chosen. ADOCon holds the
 * open file and sheet across those steps and is closed before another file is opened and when the
 * dialog is destroyed. Errors in a step go through runGuarded and leave the dialog open.
 */
#include "forms/linkExcel.h"

#include "forms/busycursor.h"
#include "forms/collidebox.h"
#include "forms/errorbox.h"
#include "forms/fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>

namespace {

// Every kind of table file the readers take; a new reader adds its line here.
struct TableFileKind {
    // The label shown for this kind in the file filter.
    const char *name;
    const char *masks;  // ";" between masks
};
// The order here is the order of the single-kind entries after the combined 表格文件 entry.
const TableFileKind kTableFileKinds[] = {
    {"Excel", "*.xls"},
    {"Excel 2007+", "*.xlsx;*.xlsm;*.xltx;*.xltm"},
    {"Excel 二进制工作簿", "*.xlsb"},
    {"OpenDocument", "*.ods;*.fods"},
    {"CSV", "*.csv"},
    {"制表符分隔文本", "*.tsv;*.tab"},
    {"Unicode 文本", "*.txt"},
    {"Excel 2003 XML", "*.xml"},
    {"网页表格", "*.htm;*.html"},
};

// A non-editable combo box with the given object name, used for the sheet list and both column
// lists.
QComboBox *dropDownList(const char *name, QWidget *parent)
{
    auto *cb = new QComboBox(parent);
    cb->setObjectName(QLatin1String(name));
    cb->setEditable(false);
    return cb;
}

} // namespace

// With only the first two kinds the result would read
// 表格文件|*.xls;*.xlsx;*.xlsm;*.xltx;*.xltm|Excel|*.xls|Excel 2007+|*.xlsx;*.xlsm;*.xltx;*.xltm, the
// combined entry first.
QString tableFileFilter()
{
    QStringList all;
    QStringList single;
    for (const TableFileKind &k : kTableFileKinds) {
        all << QLatin1String(k.masks);
        single << QString::fromUtf8(k.name) + QLatin1Char('|') + QLatin1String(k.masks);
    }
    return QStringLiteral("表格文件|") + all.join(QLatin1Char(';')) + QLatin1Char('|')
        + single.join(QLatin1Char('|'));
}

TfrmLinkExcel::TfrmLinkExcel(Dialogs *dialogs, QWidget *parent)
    : QDialog(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmLinkExcel"));
    setWindowTitle(QStringLiteral("对应表"));
    setFont(songti());
    // Every child below is placed by fixed geometry, not by a layout, so this size must hold them
    // all.
    setFixedSize(310, 320);

    // odFile is what bbtnGetFileClick hands to m_dialogs for the open-file dialog.
    odFile.filter = tableFileFilter();
    odFile.defaultSuffix = QStringLiteral("xls");

    auto *GroupBox1 = new QGroupBox(QStringLiteral("第一步:获取数据"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 201, 105);
    bbtnGetFile = new QPushButton(QIcon(QStringLiteral(":/icons/sheet.svg")),
                                  QStringLiteral("选择Excel表"), GroupBox1);
    bbtnGetFile->setObjectName(QStringLiteral("bbtnGetFile"));
    // Not auto-default, so focus on this button never takes the default role from 确定.
    bbtnGetFile->setAutoDefault(false);
    bbtnGetFile->setGeometry(12, 20, 110, 25);
    auto *GroupBox3 = new QGroupBox(QStringLiteral("选择表页(sheet)"), GroupBox1);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setGeometry(8, 52, 185, 45);
    cbSheet = dropDownList("cbSheet", GroupBox3);
    cbSheet->setGeometry(8, 16, 169, 21);

    auto *GroupBox2 = new QGroupBox(QStringLiteral("第二步:对应关系"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 118, 201, 108);
    Label1 = new QLabel(QStringLiteral("原文件名"), GroupBox2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 24, 54, 14);
    cbOldName = dropDownList("cbOldName", GroupBox2);
    cbOldName->setGeometry(72, 20, 121, 21);
    Label1->setBuddy(cbOldName);
    Label2 = new QLabel(QStringLiteral("新文件名"), GroupBox2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(12, 52, 54, 14);
    cbNewName = dropDownList("cbNewName", GroupBox2);
    cbNewName->setGeometry(72, 48, 121, 21);
    Label2->setBuddy(cbNewName);
    lblLookup = new QLabel(QStringLiteral("用什么查找"), GroupBox2);
    lblLookup->setObjectName(QStringLiteral("lblLookup"));
    lblLookup->setGeometry(6, 80, 66, 14);
    cbLookup = new QComboBox(GroupBox2);
    cbLookup->setObjectName(QStringLiteral("cbLookup"));
    // Editable so that a template can be typed; NoInsert keeps typed text out of the item list.
    cbLookup->setEditable(true);
    cbLookup->setInsertPolicy(QComboBox::NoInsert);
    cbLookup->addItems({QStringLiteral("旧名称"), QStringLiteral("{孔位}"), QStringLiteral("{样品名}")});
    cbLookup->setAccessibleName(QStringLiteral("用什么查找"));
    cbLookup->setToolTip(QStringLiteral("旧名称：按文件的旧名称查找；或一个模板（如 {孔位}），"
                                        "按它从每个文件中取出的文字在表的原文件名一列中查找"));
    cbLookup->setGeometry(72, 76, 121, 21);
    lblLookup->setBuddy(cbLookup);
    // Enter in the typed field presses 确定, as everywhere in the dialog.
    cbLookup->installEventFilter(this);
    // Both the combo and its line edit are filtered, since key presses reach whichever has focus.
    cbLookup->lineEdit()->installEventFilter(this);

    ckbContains = new QCheckBox(QStringLiteral("旧名称中包含表中的名称即可"), this);
    ckbContains->setObjectName(QStringLiteral("ckbContains"));
    ckbContains->setAccessibleName(ckbContains->text());
    ckbContains->move(12, 232);
    ckbContains->resize(ckbContains->sizeHint());
    ckbReplacePart = new QCheckBox(QStringLiteral("只替换找到的部分"), this);
    ckbReplacePart->setObjectName(QStringLiteral("ckbReplacePart"));
    ckbReplacePart->setAccessibleName(ckbReplacePart->text());
    ckbReplacePart->move(30, 254);
    ckbReplacePart->resize(ckbReplacePart->sizeHint());
    // Off until the contains box is ticked with no template; partEnabled keeps it in step after
    // that.
    ckbReplacePart->setEnabled(false);
    // Only the old name has a part to replace.
    const auto partEnabled = [this] {
        // A typed template such as {孔位} switches the box off even when ckbContains is ticked.
        ckbReplacePart->setEnabled(ckbContains->isChecked() && lookupTemplate().isEmpty());
    };
    connect(ckbContains, &QCheckBox::toggled, this, partEnabled);
    connect(cbLookup, &QComboBox::currentTextChanged, this, partEnabled);
    ckbNumberCollisions = numberCollisionsBox(this);
    ckbNumberCollisions->move(12, 276);
    ckbNumberCollisions->resize(ckbNumberCollisions->sizeHint());

    bbtnOk = new QPushButton(QIcon(QStringLiteral(":/icons/ok.svg")), QStringLiteral("确定"), this);
    bbtnOk->setObjectName(QStringLiteral("bbtnOk"));
    bbtnOk->setGeometry(224, 16, 75, 25);
    bbtnOk->setDefault(true);
    // Disabled until cbOldNameChange sees two different columns chosen.
    bbtnOk->setEnabled(false);
    BitBtn3 = new QPushButton(QIcon(QStringLiteral(":/icons/cancel.svg")), QStringLiteral("取消"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setAutoDefault(false);
    BitBtn3->setGeometry(224, 52, 75, 25);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Sits at the bottom edge: 298 + 22 is the fixed height of 320.
    StatusBar1->setGeometry(0, 298, 310, 22);
    // A label rather than a message: nothing may ever replace this text.
    auto *notice = new QLabel(QStringLiteral("仅对Excel97/2000进行测试,更高版本未经测试"), StatusBar1);
    notice->setObjectName(QStringLiteral("StatusBar1Text"));
    StatusBar1->addWidget(notice, 1);

    // Below the buttons: which row holds the field names.
    lblHeaderRow = new QLabel(QStringLiteral("标题行"), this);
    lblHeaderRow->setObjectName(QStringLiteral("lblHeaderRow"));
    lblHeaderRow->setGeometry(224, 150, 75, 14);
    sedHeaderRow = new QSpinBox(this);
    sedHeaderRow->setObjectName(QStringLiteral("sedHeaderRow"));
    sedHeaderRow->setAccessibleName(QStringLiteral("标题行"));
    sedHeaderRow->setRange(1, 1048576);
    sedHeaderRow->setValue(1);
    // Each change reads the sheet again: not for every digit typed.
    sedHeaderRow->setKeyboardTracking(false);
    sedHeaderRow->setGeometry(224, 166, 75, 21);
    lblHeaderRow->setBuddy(sedHeaderRow);
    // With keyboard tracking off, valueChanged fires when typing ends or an arrow is used, not on
    // every digit.
    connect(sedHeaderRow, &QSpinBox::valueChanged, this,
            [this] { runGuarded(this, [this] { sedHeaderRowChange(); }); });

    connect(bbtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    // Errors inside the dialog end the one step in the error box; the dialog stays.
    connect(bbtnGetFile, &QPushButton::clicked, this, [this] {
        runGuarded(this, [this] {
            try {
                // UnknownTextEncoding is caught here before runGuarded sees it, so it shows as a
                // hint box instead of the error box.
                bbtnGetFileClick();
            } catch (const UnknownTextEncoding &e) {
                showHint(this, e.message());  // the file is sound, only to be saved anew
            }
        });
    });
    connect(cbSheet, &QComboBox::activated, this,
            [this] { runGuarded(this, [this] { cbSheetChange(); }); });
    // Column choices only recheck 确定, so they need no guard.
    connect(cbOldName, &QComboBox::activated, this, &TfrmLinkExcel::cbOldNameChange);
    connect(cbNewName, &QComboBox::activated, this, &TfrmLinkExcel::cbNewNameChange);

    // The window keeps painting while the helper reads.
    ADOCon.setWaitTick([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });

    // Centres the dialog on the primary screen's free area; with no primary screen the position is
    // left as it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmLinkExcel::~TfrmLinkExcel()
{
    // The file the helper holds stays open no longer than the dialog.
    ADOCon.close();
}

bool TfrmLinkExcel::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the lookup combo or its line edit are handled; every other object and
    // event goes to the base class.
    if (event->type() == QEvent::KeyPress && (watched == cbLookup || watched == cbLookup->lineEdit())) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (bbtnOk->isEnabled())
                bbtnOk->click();
            // Enter is consumed even while 确定 is disabled, so the combo never acts on it itself.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmLinkExcel::containsChosen() const
{
    return ckbContains->isChecked();
}

bool TfrmLinkExcel::replacePartChosen() const
{
    // Kept while switched off, so the choice comes back with the first box.
    return ckbReplacePart->isEnabled() && ckbReplacePart->isChecked();
}

QString TfrmLinkExcel::lookupTemplate() const
{
    const QString text = cbLookup->currentText().trimmed();
    // "  旧名称 " and blank text both mean no template; " {孔位} " gives {孔位}.
    return text.isEmpty() || text == QStringLiteral("旧名称") ? QString() : text;
}

void TfrmLinkExcel::clearFields()
{
    cbOldName->clear();
    cbNewName->clear();
    // With no columns there is nothing to confirm.
    bbtnOk->setEnabled(false);
}

void TfrmLinkExcel::bbtnGetFileClick()
{
    // An empty path leaves the dialog exactly as it was.
    const QString path = m_dialogs->openFileName(this, odFile);
    if (path.isEmpty())
        return;
    // The columns are cleared and the earlier file closed before opening, so if the open throws,
    // neither remains.
    clearFields();
    ADOCon.close();
    const BusyCursor busy;
    ADOCon.open(path);  // on failure the sheet list keeps the earlier names
    cbSheet->clear();
    cbSheet->addItems(ADOCon.sheetNames());
    // No sheet is selected, so the user's pick emits activated and runs cbSheetChange.
    cbSheet->setCurrentIndex(-1);
}

void TfrmLinkExcel::cbSheetChange()
{
    clearFields();
    const BusyCursor busy;
    // The header-row field decides which row of the sheet supplies the field names.
    ADOCon.openSheet(cbSheet->currentText(), sedHeaderRow->value());
    const QStringList fields = ADOCon.fieldNames();
    cbOldName->addItems(fields);
    // Both column lists start unselected, which keeps 确定 disabled until both are picked.
    cbOldName->setCurrentIndex(-1);
    cbNewName->addItems(fields);
    cbNewName->setCurrentIndex(-1);
}

void TfrmLinkExcel::cbOldNameChange()
{
    const QString oldName = cbOldName->currentText();
    const QString newName = cbNewName->currentText();
    // Exact comparison: names differing only in letter case are different.
    bbtnOk->setEnabled(!oldName.isEmpty() && !newName.isEmpty() && oldName != newName);
}

void TfrmLinkExcel::cbNewNameChange()
{
    // Either column changing needs the same check.
    cbOldNameChange();
}

void TfrmLinkExcel::sedHeaderRowChange()
{
    // Before a sheet is open and chosen, a header-row change only waits for the next sheet choice.
    if (ADOCon.isSheetOpen() && cbSheet->currentIndex() >= 0)
        cbSheetChange();
}

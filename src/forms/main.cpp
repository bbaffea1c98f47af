/*
 * Implements the main window around a RenameList shown by a RenameGrid, with commands as QActions
 * run through runGuarded, so a thrown error ends the command in the error box. Files come in from
 * a directory scan run on workers with a progress bar, from the file picker, from command-line
 * paths or from drops. Each new-name producer (table, numbering, replace, case, repair, template)
 * writes inside a NameChange, so its writes form one undo step. 换名 and 改名另存 go through
 * runBatchCommand, and 撤销换名 uses the in-memory LastRename or the shared journal. The window also
 * keeps the preview frame in step with the grid's cursor. The constructor must build commands
 * before the layout and the keyboard, and the remembered state is read by useSettings and written
 * on close.
 */
#include "forms/main.h"

#include "core/errors.h"
#include "core/listexport.h"
#include "core/lookup.h"
#include "core/lookuphint.h"
#include "core/lookupcontains.h"
#include "core/lookupkeys.h"
#include "core/namecollide.h"
#include "core/namerules.h"
#include "core/namingsteps.h"
#include "core/numbering.h"
#include "core/picture.h"
#include "core/namechecks.h"
#include "core/nametemplate.h"
#include "core/renamelist.h"
#include "core/renameundo.h"
#include "core/worker.h"
#include "forms/about.h"
#include "forms/batchcommand.h"
#include "forms/busycursor.h"
#include "forms/collidebox.h"
#include "forms/errorbox.h"
#include "forms/filtercombobox.h"
#include "forms/findReplace.h"
#include "forms/fonts.h"
#include "forms/letterCase.h"
#include "forms/linkExcel.h"
#include "forms/loadPicture.h"
#include "forms/nameTemplate.h"
#include "forms/offthread.h"
#include "forms/openDir.h"
#include "forms/previewloader.h"
#include "forms/renamegrid.h"
#include "forms/repairNames.h"
#include "forms/serialNub.h"
#include "forms/statustext.h"
#include "platform/dirscan.h"
#include "platform/metadata/factreader.h"
#include "platform/openpaths.h"
#include "platform/filepreview.h"
#include "platform/journalstore.h"
#include "platform/posixfileops.h"
#include "platform/textfile.h"
#include "platform/workbooksave.h"

#include <QAction>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMimeData>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <atomic>
#include <climits>

namespace {

// Help text shown in Memo1. Its shortcut list has to be kept in step with buildKeyboard by hand.
const char *const kHowTo =
    "<p><b>使用方法</b></p>"
    "<p>1. 用“目录”或“文件”调入要换名的文件。</p>"
    "<p>2. 在“新名称”一栏输入新名字，或用“自动编号”“对应表”生成。</p>"
    "<p>3. 点“换名”就地改名，或点“改名另存”复制到别的目录。</p>"
    "<p>每个文件的结果写在“处理结果”一栏，失败的文件列在下方，可保存。</p>"
    "<p>新名称不含后缀，后缀保持不变。</p>"
    "<p>新名称中的“/”表示文件夹，如 {拍摄时间:yyyy}/{原名} 把文件移进同处的年份文件夹：缺少的文件夹自动新建，"
    "“撤销换名”把文件移回后删去新建而已空的文件夹。</p>"
    "<p>对应表：勾选“旧名称中包含表中的名称即可”，名称中含有表中的编号即可对应；"
    "再勾选“只替换找到的部分”，只把编号换成新名称。</p>"
    "<p>右侧预览图片（包括手机的 HEIC、HEIF、AVIF 照片）、测序峰图（.ab1）以及序列和文本文件（.seq .fasta .fa .txt）的开头几行。</p>"
    "<p>“操作”菜单的“乱码修复”只在还原后的名称远比现在的名称可信时才修复（按真实文本的字频和字对频率判断），"
    "正常的外文名称（如 Größe）不动；“大小写”按 Unicode 规则转换（ΟΔΟΣ → οδος，ßa → Ssa）。</p>"
    "<p>键盘：回车移到下一行，Ctrl+V 粘贴一列新名称，Ctrl+Z 撤销修改，Ctrl+Y 或 Ctrl+Shift+Z 重做修改，F10 打开菜单。</p>"
    "<p>快捷键：目录 Ctrl+O，文件 Ctrl+Shift+O，保存列表 Ctrl+S，对应表 Ctrl+T，自动编号 Ctrl+Shift+N，"
    "查找替换 Ctrl+H，大小写 Ctrl+U，乱码修复 Ctrl+E，命名模板 Ctrl+M，换名 Ctrl+R，改名另存 Ctrl+Shift+S，"
    "撤销换名 Ctrl+Alt+Z，清空结果 Ctrl+Shift+Delete，使用方法 F1，关于 Shift+F1，退出 Ctrl+Q。</p>"
    "<p>“命名模板”（菜单“操作”）按模板生成新名称，如 {拍摄时间}_{原名}：大括号里是字段——原名、后缀、目录、编号、"
    "修改时间、照片（包括 HEIC、AVIF 和相机 RAW）或视频的拍摄时间、相机、宽、高，视频或音乐的时长，音乐的标题、艺术家、专辑、音轨、年份，"
    "测序文件的样品名、孔位、测序日期、仪器，序列文件的序列名（FASTA 第一个 > 后的名称，GenBank 的 LOCUS，EMBL 的 ID）；"
    "“插入字段”按钮（Alt+I）把字段插到光标处。缺少所需信息的文件新名称不变。</p>"
"<p>命名模板、查找替换和对应表中勾选“重名时依次加序号”，与别的行或目录中已有文件重名的新名称"
    "依次在后缀前加 _1、_2……</p>"
    "<p>对应表的“用什么查找”可填模板（如 {孔位}），按从每个文件中取出的文字查表，例如按板位图给测序文件改名。</p>";

} // namespace

// makeAction looks up its imageIndex here. For example, index 8 gives actOpenDir the opendir icon.
const QStringList &TfrmMain::ImageList1()
{
    // Command icons by index, as the actions refer to them.
    static const QStringList icons = {
        QStringLiteral(":/icons/hammer.svg"),   QStringLiteral(":/icons/book.svg"),
        QStringLiteral(":/icons/openfile.svg"), QStringLiteral(":/icons/exit.svg"),
        QStringLiteral(":/icons/sheet.svg"),    QStringLiteral(":/icons/numbering.svg"),
        QStringLiteral(":/icons/bin.svg"),      QStringLiteral(":/icons/floppy.svg"),
        QStringLiteral(":/icons/opendir.svg"),  QStringLiteral(":/icons/floppies.svg"),
    };
    return icons;
}

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("换名工坊 V2.5"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/namesmith.svg")));
    setFont(songti());
    setAttribute(Qt::WA_AlwaysShowToolTips);

    sdSaveFailFiles.filter = QStringLiteral("TXT|*.txt");
    sdSaveFailFiles.defaultSuffix = QStringLiteral("txt");
    sdlgExcel.filter = QStringLiteral("EXCEL|*.xls|EXCEL 2007+|*.xlsx");
    // The export defaults to the older xls suffix when the user types none.
    sdlgExcel.defaultSuffix = QStringLiteral("xls");

    m_list = new RenameList(this);
    // A header sort of a large list runs on workers; the window keeps painting.
    m_list->setIdle([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    m_lastRename = std::make_unique<LastRename>();
    // Facts read from files for templates. They are shared by 命名模板 and the table's template
    // lookup.
    m_facts = std::make_unique<FileFactsCache>();
    // Facts are kept while the list stands: a new list reads its files anew.
    connect(m_list, &RenameList::filled, this, [this] { m_facts->clear(); });
    // The order matters: buildKeyboard looks up the menus by the object names buildCommands gives
    // them, and uses Memo1 and advGrid from buildLayout.
    buildCommands();
    buildLayout();
    buildKeyboard();

    placeForFirstStart();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::placeForFirstStart()
{
    // Most of a modern screen, so that names show whole; never smaller than
    // the classic window, never beyond the screen.
    QSize size(575, 528);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize avail = screen->availableGeometry().size();
        // On a 1920×1040 usable area this gives 1344×780. On 800×600 the classic 575×528 wins, and
        // on 500×400 the size is cut to 500×400.
        size = size.expandedTo(QSize(avail.width() * 7 / 10, avail.height() * 3 / 4)).boundedTo(avail);
    }
    resize(size);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QAction *TfrmMain::makeAction(const char *name, const QString &caption, const QString &hint,
                              int imageIndex, void (TfrmMain::*handler)())
{
    auto *a = new QAction(QIcon(ImageList1().at(imageIndex)), caption, this);
    a->setObjectName(QLatin1String(name));
    // Commands without a hint show their caption as tooltip.
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setIconVisibleInMenu(true);
    // Whatever a command throws ends that command in the error box.
    connect(a, &QAction::triggered, this, [this, handler] { runGuarded(this, [&] { (this->*handler)(); }); });
    return a;
}

void TfrmMain::buildCommands()
{
    actOpenDir = makeAction("actOpenDir", QStringLiteral("目录"), {}, 8,
                            &TfrmMain::actOpenDirExecute);
    actOpenFile = makeAction("actOpenFile", QStringLiteral("文件"), QStringLiteral("选择文件"),
                             2, &TfrmMain::actOpenFileExecute);
    actSaveToExcel = makeAction("actSaveToExcel", QStringLiteral("保存列表"), {},
                                7, &TfrmMain::actSaveToExcelExecute);
    actExit = makeAction("actExit", QStringLiteral("退出"), {}, 3,
                         &TfrmMain::actExitExecute);
    actExcel = makeAction("actExcel", QStringLiteral("对应表"),
                          QStringLiteral("使用对应表填充新名称"), 4,
                          &TfrmMain::actExcelExecute);
    actBH = makeAction("actBH", QStringLiteral("自动编号"), QStringLiteral("自动编号"),
                       5, &TfrmMain::actBHExecute);
    actRename = makeAction("actRename", QStringLiteral("换名"), QStringLiteral("换名"),
                           0, &TfrmMain::actRenameExecute);
    actSaveto = makeAction("actSaveto", QStringLiteral("改名另存"), {},
                           9, &TfrmMain::actSavetoExecute);
    actUndo = makeAction("actUndo", QStringLiteral("撤销换名"),
                         QStringLiteral("把上一次换名的文件改回原名"), 0,
                         &TfrmMain::actUndoExecute);
    actUndo->setIcon(QIcon(QStringLiteral(":/icons/undo.svg")));  // a command the image list never had
    actClearResult = makeAction("actClearResult", QStringLiteral("清空结果"),
                                QStringLiteral("清除处理结果"), 6,
                                &TfrmMain::actClearResultExecute);
    actAbout = makeAction("actAbout", QStringLiteral("关于"), {}, 1,
                          &TfrmMain::actAboutExecute);

    ToolBar1 = addToolBar(QStringLiteral("工具栏"));  // the name a screen reader says
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // With the view action disabled and no window context menu, the toolbar cannot be hidden by
    // the user.
    ToolBar1->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    const auto addButton = [this](QAction *a) {
        auto *b = new QToolButton(ToolBar1);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(16, 16));
        b->setAutoRaise(true);
        // The 55×35 fixed size fits a 16-pixel icon over a two-character caption.
        b->setFixedSize(55, 35);
        b->setObjectName(QLatin1String("btn_") + a->objectName());
        return ToolBar1->addWidget(b);
    };
    addButton(actOpenDir);
    addButton(actOpenFile);
    ToolBar1->addSeparator();
    addButton(actSaveToExcel);
    addButton(actExcel);
    addButton(actBH);
    addButton(actRename);
    addButton(actSaveto);
    // Present on the toolbar but hidden: the command is reached from the menu.
    addButton(actClearResult)->setVisible(false);
    ToolBar1->addSeparator();
    addButton(actExit);

    QMenu *file = menuBar()->addMenu(QStringLiteral("文件"));
    file->setObjectName(QStringLiteral("menuFile"));
    file->addAction(actOpenDir);
    file->addAction(actOpenFile);
    file->addSeparator();
    file->addAction(actSaveToExcel);
    file->addSeparator();
    file->addAction(actExit);
    QMenu *doMenu = menuBar()->addMenu(QStringLiteral("操作"));
    doMenu->setObjectName(QStringLiteral("menuDo"));
    doMenu->addAction(actExcel);
    doMenu->addAction(actBH);
    // The rule commands land in the 操作 menu between 自动编号 and 换名.
    buildRuleCommands(doMenu);
    doMenu->addAction(actRename);
    doMenu->addAction(actSaveto);
    doMenu->addAction(actUndo);
    doMenu->addSeparator();
    doMenu->addAction(actClearResult);
    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("menuHelp"));
    help->addAction(actAbout);
}

void TfrmMain::buildLayout()
{
    auto *central = new QWidget(this);
    auto *outer = new QHBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);

    // Left column: the list, the failure list and its two buttons.
    auto *Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *left = new QVBoxLayout(Panel1);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    advGrid = new RenameGrid(Panel1);
    advGrid->setList(m_list);
    left->addWidget(advGrid, 1);

    auto *GroupBox2 = new QGroupBox(QStringLiteral("文件处理失败列表"), Panel1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    // The failure list and the button strip have fixed heights, so the grid takes all extra
    // height.
    GroupBox2->setFixedHeight(116);
    auto *gbLayout = new QVBoxLayout(GroupBox2);
    gbLayout->setContentsMargins(2, 2, 2, 2);
    memFile = new QPlainTextEdit(GroupBox2);
    memFile->setObjectName(QStringLiteral("memFile"));
    memFile->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memFile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memFile->setTabChangesFocus(true);
    memFile->setAccessibleName(GroupBox2->title());
    memFile->setAccessibleDescription(QStringLiteral("处理失败的文件，每行一个，附原因"));
    gbLayout->addWidget(memFile);
    left->addWidget(GroupBox2);

    auto *Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(20);
    auto *strip = new QHBoxLayout(Panel3);
    strip->setContentsMargins(4, 0, 4, 0);
    bbtnSaveFiles = new QPushButton(QIcon(QStringLiteral(":/icons/save-list.svg")),
                                    QStringLiteral("保存列表"), Panel3);
    bbtnSaveFiles->setObjectName(QStringLiteral("bbtnSaveFiles"));
    bbtnSaveFiles->setFixedSize(80, 20);
    bbtnClearList = new QPushButton(QIcon(QStringLiteral(":/icons/clear-list.svg")),
                                    QStringLiteral("清除列表"), Panel3);
    bbtnClearList->setObjectName(QStringLiteral("bbtnClearList"));
    bbtnClearList->setFixedSize(81, 20);
    strip->addWidget(bbtnSaveFiles);
    strip->addStretch(1);
    strip->addWidget(bbtnClearList);
    left->addWidget(Panel3);
    outer->addWidget(Panel1, 1);

    // Right column: preview frame, notice, progress bar.
    auto *Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(135);
    auto *right = new QVBoxLayout(Panel2);
    right->setContentsMargins(1, 0, 1, 0);
    right->setSpacing(2);
    Panel4 = new QLabel(QStringLiteral("空空如也"), Panel2);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedSize(133, 128);
    Panel4->setAlignment(Qt::AlignCenter);
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ImgView = new QLabel(Panel4);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    ImgView->setGeometry(Panel4->contentsRect().adjusted(1, 1, -1, -1));
    ImgView->setWordWrap(true);
    ImgView->setAlignment(Qt::AlignCenter);
    right->addWidget(Panel4);
    Memo1 = new QTextBrowser(Panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setFixedWidth(133);
    Memo1->setMinimumHeight(60);
    // The help text is stored as UTF-8 bytes.
    Memo1->setHtml(QString::fromUtf8(kHowTo));
    Memo1->setStyleSheet(QStringLiteral("background: transparent;"));
    Memo1->setAccessibleName(QStringLiteral("使用方法"));
    Memo1->setAccessibleDescription(QStringLiteral("各命令的用法和快捷键"));
    right->addWidget(Memo1, 1);
    pb = new QProgressBar(Panel2);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setFixedSize(133, 8);
    pb->setRange(0, 100);
    pb->setTextVisible(false);
    // The progress bar is shown only while a long command runs; each command hides it again
    // through a scope guard.
    pb->hide();
    right->addWidget(pb);
    outer->addWidget(Panel2);
    setCentralWidget(central);

    sbInfo = new QStatusBar(this);
    sbInfo->setObjectName(QStringLiteral("sbInfo"));
    sbInfo->setFixedHeight(26);
    sbInfo->setSizeGripEnabled(true);
    sbInfo->setAccessibleName(QStringLiteral("状态栏"));
    setStatusBar(sbInfo);
    addStatusText(sbInfo);

    // Saving the failure list can fail on disk, so it runs guarded; clearing the memo cannot.
    connect(bbtnSaveFiles, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { bbtnSaveFilesClick(); }); });
    connect(bbtnClearList, &QPushButton::clicked, this, &TfrmMain::bbtnClearListClick);
    connect(advGrid, &RenameGrid::rowChanging, this, &TfrmMain::advGridRowChanging);
    m_preview = new PreviewLoader(this);
    connect(m_preview, &PreviewLoader::ready, this, [this](const FilePreview &preview) {
        // A picture too large to preview says why, over the caption.
        ImgView->setAutoFillBackground(preview.surface.isNull() && !preview.refusal.isEmpty());
        if (preview.surface.isNull())
            ImgView->setText(preview.refusal);
        else
            ImgView->setPixmap(QPixmap::fromImage(preview.surface));
    });
    // Empties the frame while a drawing is still under way, so the caption shows instead of the
    // previous file.
    connect(m_preview, &PreviewLoader::stillDrawing, ImgView, &QLabel::clear);
    connect(advGrid, &RenameGrid::clickSort, this, &TfrmMain::advGridClickSort);
    // Files and folders dropped on the list fill it.
    advGrid->viewport()->setAcceptDrops(true);
    // The grid's viewport gets this window as event filter, so eventFilter below handles its drags
    // and drops.
    advGrid->viewport()->installEventFilter(this);
}

void TfrmMain::actExitExecute()
{
    close();
}

void TfrmMain::actAboutExecute()
{
    TAboutBox box(m_dialogs, this);
    box.exec();
}

void TfrmMain::actClearResultExecute()
{
    m_list->actClearResultExecute();
}

void TfrmMain::bbtnSaveFilesClick()
{
    // An empty name means the dialog was cancelled.
    const QString name = m_dialogs->saveFileName(this, sdSaveFailFiles);
    if (name.isEmpty())
        return;
    BusyCursor busy;
    // The file gets CR LF after every line the memo had. A long list is
    // gathered with the window painted, and written off its thread.
    QString text;
    int lines = 0;
    for (QTextBlock b = memFile->document()->begin(); b.isValid(); b = b.next()) {
        text += b.text();
        // Separators go between blocks. A memo ending in a newline has an empty last block, so its
        // text ends in CR LF.
        if (b.next().isValid())
            text += QLatin1String("\r\n");
        // Every 4096 lines the busy cursor ticks, so a long memo does not freeze the window.
        if (++lines % 4096 == 0)
            busy.tick();
    }
    // Line separators inside a block become CR LF too, so each one starts a new line in the file.
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    bool saved = false;
    QString why;
    // The text is turned into bytes on this thread and written on a worker. On failure, why
    // carries the reason into the error box.
    runOffThread([&] { saved = writeFileAtomically(name, localeTextBytes(text), &why); });
    if (!saved)
        showErrorBox(this, QStringLiteral("无法创建文件 %1：%2。").arg(name, why));
}

void TfrmMain::bbtnClearListClick()
{
    memFile->clear();
}

// The sorted column does not matter; the rows are numbered anew in their new order.
void TfrmMain::advGridClickSort(int)
{
    m_list->RenumberRows();
}

// Commands whose work lives in their own units.

void TfrmMain::actOpenDirExecute()
{
    TfrmDir dlg(dialogs(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString dir = dlg.ledtDir->text();
    // The typed directory is checked before any scan, so a missing one only gives a hint.
    if (!isDirectory(dir)) {
        showHint(this, QStringLiteral("目录不存在"));
        return;
    }
    fillFromScan(dir, dlg.fcbFilt->mask(), dlg.ckbSubDir->isChecked());
}

void TfrmMain::fillFromScan(const QString &dir, const QString &mask, bool subDirs)
{
    // The walk, the sort and the making of the rows run on workers while the
    // window keeps painting (input held back) and pb shows how far they got:
    // busy while the total is unknown, then the sort keys built.
    std::atomic<size_t> keysDone{0};
    // -1 means the count is not known yet. idle leaves the bar in busy mode until total turns
    // positive.
    qint64 total = -1;
    pb->setRange(0, 0);
    pb->show();
    const auto pbHidden = qScopeGuard([this] { pb->hide(); });
    const auto idle = [&] {
        if (total > 0)
            pb->setValue(int(std::min<qint64>(qint64(keysDone.load()), total)));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    ScannedFiles files;
    runWhileIdle([&] { files = scanFiles(dir, mask, subDirs); }, idle);
    total = qint64(files.size());
    // An empty scan gives a range of 0 to 1 rather than 0 to 0, which would be busy mode. Counts
    // above INT_MAX are cut to fit the bar.
    pb->setRange(0, int(std::clamp<qint64>(total, 1, INT_MAX)));
    pb->setValue(0);
    // Sorting keys are built here with idle called between batches. keysDone moves the bar through
    // the second phase.
    const std::vector<quint32> order = scanOrder(files, idle, &keysDone);
    RenameRows rows;
    // The scan result is cleared inside the worker, so its memory is freed off the window's
    // thread.
    runWhileIdle([&] { rows = RenameRows::fromScan(files, order); files = {}; }, idle);
    pb->setValue(pb->maximum());
    // Filling the view and the first check of the names take the next pass
    // almost to its limit at a million rows: start them right after a pass.
    idle();
    // The view takes in the new rows in one pass and paints them (with the
    // first look at their names) in the next, not both in one.
    RenameRows replaced;
    {
        advGrid->setUpdatesEnabled(false);
        const auto painted = qScopeGuard([this] { advGrid->setUpdatesEnabled(true); });
        // fillRows hands back the rows it replaced, so they can be freed on a worker below instead
        // of here.
        replaced = m_list->fillRows(std::move(rows));
        idle();
    }
    // A million old rows take a while to free, too.
    runWhileIdle([&] { replaced = RenameRows(); }, idle);
    // Forced, because the current row's path may equal the old list's row while being a different
    // file.
    previewCurrentRow(true);
}

void TfrmMain::actOpenFileExecute()
{
    TfrmLoadPic dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_list->fillGrid(dlg.selectedPaths());
    // Rows made from a list of paths need their file numbers before a run; a scan fills them
    // itself.
    identifyListedFiles();
    previewCurrentRow(true);
}

void TfrmMain::actSaveToExcelExecute()
{
    const QString name = m_dialogs->saveFileName(this, sdlgExcel);
    if (name.isEmpty())
        return;
    BusyCursor busy;
    const int rows = m_list->RowCount();
    pb->setRange(0, rows);
    pb->setValue(0);
    pb->show();
    const auto pbHidden = qScopeGuard([this] { pb->hide(); });
    // The cells are gathered on this thread, the list's own, with the busy cursor ticking.
    TextBlock block = exportBlock(*m_list, [&busy] { busy.tick(); });
    // The writer works on its own thread, so that the window paints also while
    // the library compresses the workbook (then the bar just shows it is busy).
    // An existing file is replaced only once the new workbook is complete.
    std::atomic<int> done{0};
    QString why;
    bool saved = false;
    runOffThread(
        [&] {
            // The block goes with the worker: a million rows take a while to free.
            const TextBlock cells = std::move(block);
            saved = saveWorkbook(name, cells, &why, [&done](int n) { done = n; });
        },
        [&] {
            // Once every row is written, the remaining time is compression, shown as busy mode.
            if (done >= rows)
                pb->setRange(0, 0);
            else
                pb->setValue(done);
        });
    if (!saved)
        throw CommandError(why);
}

void TfrmMain::actExcelExecute()
{
    // The dialog holds the workbook; leaving this scope by any path closes both.
    TfrmLinkExcel dlg(m_dialogs, this);
    // The file dialog starts in the folder the last table came from.
    dlg.odFile.directory = tableDir;
    dlg.ckbNumberCollisions->setChecked(collisionsNumbered);
    const int answer = dlg.exec();
    // The folder is remembered even when the dialog is cancelled, as long as a file was picked.
    if (!dlg.odFile.fileName.isEmpty())
        tableDir = QFileInfo(dlg.odFile.fileName).absolutePath();
    if (answer != QDialog::Accepted)
        return;
    collisionsNumbered = dlg.ckbNumberCollisions->isChecked();
    // Looked up by a template: each file's text is filled first, read as
    // 命名模板 reads it (and from the same cache).
    const QString keyText = dlg.lookupTemplate();
    std::vector<std::optional<QString>> keys;
    if (!keyText.isEmpty()) {
        const NameTemplate t(keyText);
        if (!t.isValid()) {
            showHint(this, QStringLiteral("模板有误：") + t.error());
            return;
        }
        // Rows 1 to RowCount()-1 hold files, so last is 0 for an empty list.
        const int last = m_list->RowCount() - 1;
        std::atomic<qsizetype> done{0};
        pb->setRange(0, std::max(last, 0));
        pb->setValue(0);
        pb->show();
        const auto pbHidden = qScopeGuard([this] { pb->hide(); });
        runOffThread(
            [&] {
                std::vector<const FileFacts *> facts;
                // Facts are fetched only when the template uses a field group that needs them;
                // otherwise facts stays empty.
                if (t.groups()) {
                    QStringList paths;
                    paths.reserve(std::max(last, 0));
                    for (int r = 1; r <= last; ++r)
                        paths << m_list->OldPath(r);
                    // fetch counts the files it reads into done, which the second callback shows
                    // on the bar.
                    m_facts->fetch(paths, t.groups(), &done);
                    facts.reserve(size_t(paths.size()));
                    for (const QString &p : std::as_const(paths))
                        facts.push_back(m_facts->find(p));
                }
                // With no file rows, keys stays empty.
                if (last >= 1)
                    keys = templateNames(*m_list, t, 1, last, facts);
            },
            [&] { pb->setValue(int(std::min<qsizetype>(done.load(), last))); });
    }
    int count = 0;
    int ambiguous = 0;
    int repeated = 0;
    int uncomputed = 0;
    int lacking = 0;
    int collided = 0;
    {
        BusyCursor busy;
        // Every write below, including collision numbering, forms one 撤销修改 step.
        const NameChange step(*m_list);
        std::vector<int> written;
        // Written rows are collected only when collisions are to be numbered; a null pointer tells
        // the fill not to collect them.
        std::vector<int> *rows = collisionsNumbered ? &written : nullptr;
        // A template lookup has its own keys. Otherwise the table is matched by containment or by
        // whole old names.
        if (!keyText.isEmpty()) {
            const KeyFillCount filled = fillFromTableByKeys(
                *m_list, dlg.ADOCon, dlg.cbOldName->currentText(), dlg.cbNewName->currentText(), keys,
                dlg.containsChosen(), rows, [&busy] { busy.tick(); });
            count = filled.written;
            ambiguous = filled.ambiguous;
            lacking = filled.lacking;
        } else if (dlg.containsChosen()) {
            const TableFillCount filled = fillFromTableContains(
                *m_list, dlg.ADOCon, dlg.cbOldName->currentText(), dlg.cbNewName->currentText(),
                ContainsOptions{dlg.replacePartChosen()}, [&busy] { busy.tick(); }, rows);
            count = filled.written;
            ambiguous = filled.ambiguous;
        } else {
            count = fillFromTable(*m_list, dlg.ADOCon, dlg.cbOldName->currentText(),
                                  dlg.cbNewName->currentText(), [&busy] { busy.tick(); }, rows);
        }
        if (collisionsNumbered)
            collided = numberWrittenCollisions(*m_list, written, diskFolderNames());
        const FieldPair cols =
            tableFields(dlg.ADOCon, dlg.cbOldName->currentText(), dlg.cbNewName->currentText());
        repeated = dlg.ADOCon.repeatedCount(cols.oldCol);
        // Formula cells without a stored result are counted in both chosen columns, and the user
        // is told below.
        uncomputed = dlg.ADOCon.uncomputedCount(cols.oldCol) + dlg.ADOCon.uncomputedCount(cols.newCol);
    }
    QString status = QStringLiteral("使用对应表对应 %1 个文件").arg(count);
    // The reasons look at the old names; a lookup by a file's inside has its own keys.
    if (count == 0 && ambiguous == 0 && dlg.lookupTemplate().isEmpty())
        status += noMatchReason(*m_list, dlg.ADOCon, dlg.cbOldName->currentText(), dlg.cbNewName->currentText());
    if (ambiguous > 0)
        status += QStringLiteral("，%1 个文件含有多个同样长的名称，未填写").arg(ambiguous);
    if (lacking > 0)
        status += QStringLiteral("，%1 个缺少所需信息").arg(lacking);
    if (repeated > 0)
        status += QStringLiteral("，%1 个旧名称在表中出现多次").arg(repeated);
    setStatusText(sbInfo, status + collisionsNote(collided));
    if (uncomputed > 0) {
        showHint(this, QStringLiteral("对应表的这两列中有 %1 个单元格是没有计算结果的公式，它们按空白处理。"
                                      "在表格程序中打开并保存这个文件，即可算出这些公式的结果。")
                           .arg(uncomputed));
    }
}

void TfrmMain::actBHExecute()
{
    // Rows 1 to rows hold files, so both spin boxes run over them, with the end defaulting to the
    // last file.
    const int rows = m_list->RowCount() - 1;
    TfrmSerial dlg(this);
    dlg.sedtB->setRange(1, rows);
    dlg.sedtE->setRange(1, rows);
    dlg.sedtE->setValue(rows);
    if (dlg.exec() != QDialog::Accepted)
        return;
    NumberingRule rule;
    rule.prefix = dlg.leBC->text();
    rule.startText = dlg.leBN->text();
    rule.increment = dlg.sedInc->value();
    rule.firstRow = dlg.sedtB->value();
    rule.lastRow = dlg.sedtE->value();
    NumberingResult result;
    {
        BusyCursor busy;
        // The numbering is one 撤销修改 step.
        const NameChange step(*m_list);
        result = applyNumbering(*m_list, rule, [&busy] { busy.tick(); });
    }
    // Numbering stops on a start text that is not all digits and says so.
    if (result == NumberingResult::BadStartText)
        showHint(this, QStringLiteral("起始编号只允许数字"));
}

void TfrmMain::identifyListedFiles()
{
    // A scan knows each file's number; a list of paths learns it here, so that
    // a run moves only the files that were listed.
    PosixFileOps probe;
    m_list->identifyListed(probe);
}

void TfrmMain::actRenameExecute()
{
    PosixFileOps ops;
    PlatformJournalStore journal;
    BatchOutcome out = runBatchCommand(*this, BatchKind::Rename, QString(), ops, &journal);
    // The journal holds the run; only a run it could not record is kept here,
    // and a run that moved nothing replaces nothing.
    std::vector<RenameRecord> previous;
    // A run the journal could not record is kept in memory for 撤销换名. A recorded run clears the
    // memory, so 撤销换名 goes to the journal. A run that moved nothing leaves the memory alone.
    if (!out.journalError.isEmpty() && !out.renamed.empty())
        previous = m_lastRename->remember(std::move(out.renamed));
    else if (!out.renamed.empty())
        previous = m_lastRename->remember({});
    // A million records take a while to free.
    if (!previous.empty() || !out.renamed.empty()) {
        // Old and new records are freed on a worker; a million records would stall the window.
        runOffThread([&previous, &out] {
            previous = {};
            out.renamed = {};
        });
    }
    if (!out.journalError.isEmpty())
        showHint(this, journalWriteFailedText(out.journalError));
}

void TfrmMain::actSavetoExecute()
{
    const QString dir = dialogs().browseFolder(this, QStringLiteral("选择照片存放位置"));
    if (dir.isEmpty())
        return;
    const QString target = AddTrailingBackslash(dir);
    PosixFileOps ops;
    // Copies replace what is there; say so before anything is touched.
    commitTypedName(advGrid);
    OverwriteCount count;
    {
        BusyCursor busy;
        // Counts the copies that would replace existing files, before asking.
        count = countCopyOverwrites(*m_list, target, ops, [&busy] { busy.tick(); });
    }
    if (count.files > 0) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), overwriteQuestion(count),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("overwriteBox"));
        // No is the default, so Enter does not overwrite.
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    runBatchCommand(*this, BatchKind::CopyAs, target, ops);
}

void TfrmMain::actUndoExecute()
{
    PosixFileOps ops;
    // A run kept in memory is taken back first, as the journal never got it.
    if (m_lastRename->available()) {
        runUndoCommand(*this, *m_lastRename, ops);
        return;
    }
    // The journal knows the runs of every window and command line, also
    // those before the window was opened.
    PlatformJournalStore journal;
    PendingUndo pending = findLastRun(journal);
    // Anything but Undone comes with a message, which is shown instead of running.
    if (pending.state != UndoState::Undone) {
        showHint(this, pending.message);
        return;
    }
    const UndoOutcome out = runUndoCommand(*this, pending, journal, ops);
    if (out.state != UndoState::Undone)
        showHint(this, out.message);
}

void TfrmMain::advGridRowChanging(int, int)
{
    // Raised before the cursor moves, and also by a click on a cell that
    // cannot take the cursor: the frame shows the row the cursor ends on.
    m_previewQueued = true;
    // Queued, so the current row is read after the cursor has moved.
    QMetaObject::invokeMethod(this, [this] { previewCurrentRow(false); }, Qt::QueuedConnection);
}

void TfrmMain::previewCurrentRow(bool force)
{
    m_previewQueued = false;
    const int row = advGrid->currentRow();
    // A cursor outside the file rows, such as row 0 or an empty list, gives an empty path.
    const QString path = row >= 1 && row < m_list->RowCount() ? m_list->OldPath(row) : QString();
    // Moving within the same file does not restart the drawing unless forced.
    if (!force && path == m_previewPath)
        return;
    if (previewKindOf(path) == PreviewKind::None) {
        m_previewPath = path;
        // A file without a preview kind hides the frame and drops any drawing in flight, so the
        // caption shows.
        m_preview->cancel();
        ImgView->clear();
        ImgView->hide();
        return;
    }
    if (force) {
        // Forced previews, after a fill, empty the frame at once rather than keeping the previous
        // file.
        viewPic(path);
        return;
    }
    // Moving within the list: the previous file stays until the next one is
    // drawn, or for a blink at most, so quick previews do not flash the caption.
    if (ImgView->isHidden())
        ImgView->clear();
    ImgView->show();
    m_previewPath = path;
    m_preview->request(path, ImgView->size());
}

void TfrmMain::viewPic(const QString &path)
{
    ImgView->show();
    // The size is taken before clearing, and the loader draws to it.
    const QSize frame = ImgView->size();
    ImgView->clear();  // the caption shows until something is drawn
    m_previewPath = path;
    m_preview->request(path, frame);
}

bool TfrmMain::previewPending() const
{
    // A queued row change counts as pending even before the loader has a request.
    return m_previewQueued || m_preview->pending();
}

// New names from rules.

void TfrmMain::buildRuleCommands(QMenu *doMenu)
{
    const auto ruleAction = [this, doMenu](const char *name, const QString &caption,
                                           const QString &hint, const char *icon,
                                           void (TfrmMain::*handler)()) {
        // Index 0 is only a placeholder; each rule command gets its own icon next.
        QAction *a = makeAction(name, caption, hint, 0, handler);
        a->setIcon(QIcon(QLatin1String(icon)));  // beside the toolbar's image list
        doMenu->addAction(a);
        return a;
    };
    actReplace = ruleAction("actReplace", QStringLiteral("查找替换"),
                            QStringLiteral("在旧名称中查找并替换，填充新名称"), ":/icons/replace.svg",
                            &TfrmMain::actReplaceExecute);
    actCase = ruleAction("actCase", QStringLiteral("大小写"),
                         QStringLiteral("新名称改为大写、小写或首字母大写"), ":/icons/case.svg",
                         &TfrmMain::actCaseExecute);
    actRepair = ruleAction("actRepair", QStringLiteral("乱码修复"),
                           QStringLiteral("还原乱码的中文文件名"), ":/icons/repair.svg",
                           &TfrmMain::actRepairExecute);
    actTemplate = ruleAction("actTemplate", QStringLiteral("命名模板"),
                             QStringLiteral("用模板生成新名称：原名、编号、日期、照片和测序文件里的信息"),
                             ":/icons/template.svg", &TfrmMain::actTemplateExecute);
}

void TfrmMain::actReplaceExecute()
{
    TfrmReplace dlg(*m_list, this);
    dlg.ckbNumberCollisions->setChecked(collisionsNumbered);
    if (dlg.exec() != QDialog::Accepted)
        return;
    collisionsNumbered = dlg.ckbNumberCollisions->isChecked();
    NamingStep step;
    step.kind = NamingStep::Replace;
    step.replace = dlg.rule();
    step.firstRow = dlg.firstRow();
    step.lastRow = dlg.lastRow();
    // An invalid rule, for example an empty row range, only gives a hint and changes nothing.
    const QString problem = namingStepProblem(step);
    if (!problem.isEmpty()) {
        showHint(this, problem);
        return;
    }
    applyStep(step, collisionsNumbered);
}

void TfrmMain::applyStep(const NamingStep &step, bool numberCollisions)
{
    // The same engine as the command line: one step, its status text.
    NamingServices services;
    // Folder names let collision numbering avoid names already on disk.
    services.folderNames = diskFolderNames();
    int collided = 0;
    std::vector<StepReport> reports;
    {
        // The step's writes and collision numbering form one 撤销修改 step.
        const NameChange change(*m_list);
        reports = applyNamingSteps(*m_list, {step}, numberCollisions, services, &collided);
    }
    // One step in gives one report back; its status and the collision note go to the status bar.
    setStatusText(sbInfo, reports.front().status + collisionsNote(collided));
}

void TfrmMain::actCaseExecute()
{
    TfrmCase dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    NamingStep step;
    step.kind = NamingStep::Case;
    step.caseMode = dlg.mode();
    // Case changes never number collisions.
    applyStep(step, false);
}

void TfrmMain::actRepairExecute()
{
    TfrmRepair dlg(*m_list, this);
    dlg.setEncoding(TfrmRepair::choiceNamed(repairChoice));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The chosen encoding is remembered by name across runs.
    repairChoice = TfrmRepair::choiceName(dlg.encoding());
    NamingStep step;
    step.kind = NamingStep::Repair;
    step.encoding = dlg.encoding();
    applyStep(step, false);
}

void TfrmMain::actTemplateExecute()
{
    TfrmTemplate dlg(*m_list, *m_facts, this);
    dlg.ckbNumberCollisions->setChecked(collisionsNumbered);
    if (dlg.exec() != QDialog::Accepted)
        return;
    collisionsNumbered = dlg.ckbNumberCollisions->isChecked();
    const NameTemplate t(dlg.leTemplate->text());
    if (!t.isValid()) {
        showHint(this, QStringLiteral("模板有误：") + t.error());
        return;
    }
    // Fewer than two rows means no file rows, so there is nothing to name.
    if (m_list->RowCount() < 2)
        return;
    int first = dlg.firstRow();
    int last = dlg.lastRow();
    // Keeps first and last inside the file rows. For first 1 and last 10, n is 10.
    clampRowRange(*m_list, first, last);
    // Reading the files and making the names run on a worker; the bar counts
    // the files read.
    const qsizetype n = last - first + 1;
    std::atomic<qsizetype> done{0};
    pb->setRange(0, int(n));
    pb->setValue(0);
    pb->show();
    const auto pbHidden = qScopeGuard([this] { pb->hide(); });
    std::vector<std::optional<QString>> names;
    int collided = 0;
    runOffThread(
        [&] {
            std::vector<const FileFacts *> facts;
            // Facts are read only for templates that use a field group; the cache keeps them for
            // later runs.
            if (t.groups()) {
                QStringList paths;
                paths.reserve(n);
                for (int r = first; r <= last; ++r)
                    paths << m_list->OldPath(r);
                m_facts->fetch(paths, t.groups(), &done);
                facts.reserve(size_t(n));
                for (const QString &p : std::as_const(paths))
                    facts.push_back(m_facts->find(p));
            }
            names = templateNames(*m_list, t, first, last, facts);
            // Collision numbering runs on the worker too, on the names before they are written.
            if (collisionsNumbered)
                collided = numberCollisions(*m_list, first, names, diskFolderNames());
        },
        [&] { pb->setValue(int(std::min(done.load(), n))); });
    // Written on this thread, the list's own; a pass of the window's events
    // every 15 ms or so keeps it painting through a long list.
    QElapsedTimer sincePass;
    sincePass.start();
    // Held in an optional so the step can be ended explicitly once writing is done, before the
    // names are freed.
    std::optional<NameChange> step;
    step.emplace(*m_list);
    const TemplateCount count = writeTemplateNames(*m_list, first, names, [&sincePass] {
        // Events run at most about every 15 ms, so painting keeps up without slowing the writes.
        if (sincePass.elapsed() >= 15) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sincePass.restart();
        }
    });
    step.reset();  // one step for 撤销修改
    // Freeing a long name list happens on a worker.
    runOffThread([&names] { names = {}; });
    setStatusText(sbInfo, templateStatus(count.written, count.lacking) + collisionsNote(collided));
}

// Paths from the command line and from drops.

void TfrmMain::openPaths(const QStringList &paths)
{
    OpenedPaths opened;
    {
        PaintTicker painter;
        // Paths are collected with the window painting; directories are walked and missing paths
        // set aside.
        opened = collectPaths(paths, [&painter] { painter.tick(); });
    }
    m_list->fillGrid(opened.files);
    identifyListedFiles();
    previewCurrentRow(true);
    // Missing paths are reported after the list is filled, one per line.
    if (!opened.missing.isEmpty())
        showHint(this, QStringLiteral("以下路径不存在：\n") + opened.missing.join(QLatin1Char('\n')));
}

void TfrmMain::dropUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    QStringList foreign;
    for (const QUrl &url : urls) {
        const QString path = localPathOfUrl(url);
        // URLs with no local path, such as remote ones, are listed back rather than opened.
        if (path.isEmpty())
            foreign << url.toDisplayString();
        else
            paths << path;
    }
    if (!paths.isEmpty())
        openPaths(paths);
    if (!foreign.isEmpty())
        showHint(this, QStringLiteral("只能调入本机的文件和目录，以下地址已忽略：\n")
                           + foreign.join(QLatin1Char('\n')));
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != advGrid->viewport())
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDropEvent *>(event);
        // Drags without URLs pass on to the viewport unhandled.
        if (!e->mimeData()->hasUrls())
            return false;
        // A copy action tells the source the files stay where they are.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        if (!e->mimeData()->hasUrls())
            return false;
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // Filled after the drop has ended: the hint box must not hold up the
        // file manager that is still waiting for the drop's answer.
        const QList<QUrl> urls = e->mimeData()->urls();
        QMetaObject::invokeMethod(
            this, [this, urls] { runGuarded(this, [&] { dropUrls(urls); }); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return QMainWindow::eventFilter(watched, event);
    }
}

// Keys, the how-to panel, taking back new names.

void TfrmMain::buildKeyboard()
{
    // The desktop's common shortcuts, shown beside the menu items; 换名 and
    // 改名另存 touch files, so they never lie on a single key.
    actOpenDir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actOpenFile->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    actSaveToExcel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    actExcel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    actBH->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    actReplace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    actRename->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    actSaveto->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    actTemplate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    actCase->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    actRepair->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // Taking back a run moves files again: never a plain key either.
    actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
    actClearResult->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    actAbout->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));

    // Taking back name edits only changes the list, not files, so it may use plain Ctrl+Z.
    actUndoNames = makeAction("actUndoNames", QStringLiteral("撤销修改"),
                              QStringLiteral("撤销对新名称的上一次修改"), 0,
                              &TfrmMain::actUndoNamesExecute);
    actUndoNames->setIcon(QIcon());
    actUndoNames->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    actRedoNames = makeAction("actRedoNames", QStringLiteral("重做修改"),
                              QStringLiteral("重做撤销了的新名称修改"), 0,
                              &TfrmMain::actRedoNamesExecute);
    actRedoNames->setIcon(QIcon());
    actRedoNames->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Found by the object names set in buildCommands; without the menu, the actions still work
    // through their shortcuts.
    if (auto *doMenu = menuBar()->findChild<QMenu *>(QStringLiteral("menuDo"))) {
        doMenu->addSeparator();
        doMenu->addAction(actUndoNames);
        doMenu->addAction(actRedoNames);
    }

    actHowTo = makeAction("actHowTo", QStringLiteral("使用方法"), {}, 1, &TfrmMain::actHowToExecute);
    actHowTo->setShortcut(QKeySequence(Qt::Key_F1));
    // 使用方法 goes above 关于 in the help menu.
    if (auto *help = menuBar()->findChild<QMenu *>(QStringLiteral("menuHelp")))
        help->insertAction(actAbout, actHowTo);
    // The panel shows where the keyboard is, like every other place.
    Memo1->setFocusPolicy(Qt::StrongFocus);
    // A transparent border keeps the layout still when the focus border appears.
    Memo1->setStyleSheet(QStringLiteral(
        "QTextBrowser { background: transparent; border: 1px solid transparent; }"
        "QTextBrowser:focus { border: 1px solid palette(highlight); }"));

    actMenuBar = new QAction(this);
    actMenuBar->setObjectName(QStringLiteral("actMenuBar"));
    actMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
    connect(actMenuBar, &QAction::triggered, this, [this] {
        const QList<QAction *> menus = menuBar()->actions();
        // F10 opens the first menu, as on other desktops.
        if (!menus.isEmpty())
            menuBar()->setActiveAction(menus.first());
    });
    // Shortcuts act wherever the focus is in the window, also for commands
    // that only a menu shows.
    for (QAction *a : findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
        if (!a->shortcut().isEmpty())
            addAction(a);
    }

    connect(advGrid, &RenameGrid::namesPasted, this, [this](int count) {
        setStatusText(sbInfo, QStringLiteral("粘贴 %1 个新名称").arg(count));
    });
    // After a fill the keyboard is on the first new name, ready to type.
    connect(m_list, &RenameList::filled, this, [this] {
        // Row 1 is the first file row.
        advGrid->setCurrentRow(1);
        advGrid->scrollToTop();
        advGrid->setFocus(Qt::OtherFocusReason);
    });
}

void TfrmMain::actUndoNamesExecute()
{
    commitTypedName(advGrid);
    // undoNames returns 0 when nothing was taken back; otherwise the grid moves to the changed
    // row.
    if (const int row = m_list->undoNames())
        advGrid->moveToRow(row);
}

void TfrmMain::actRedoNamesExecute()
{
    commitTypedName(advGrid);
    if (const int row = m_list->redoNames())
        advGrid->moveToRow(row);
}

void TfrmMain::actHowToExecute()
{
    Memo1->show();
    Memo1->setFocus(Qt::ShortcutFocusReason);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // A name being typed counts as unapplied too.
    commitTypedName(advGrid);
    if (const int n = m_list->unappliedNames()) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"),
                        QStringLiteral("有 %1 个新名称尚未应用，仍要退出吗？").arg(n),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("exitBox"));
        // The buttons get Chinese captions whatever the Qt translation.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            // Ignoring the event keeps the window open, and no settings are written.
            event->ignore();
            return;
        }
    }
    // Settings are written only when the window really closes.
    if (m_settings)
        m_settings->write(rememberedState());
    QMainWindow::closeEvent(event);
}

// What the window remembers between runs.

namespace {

// A remembered place counts when enough of it lies on a screen to be taken
// hold of there.
bool onSomeScreen(const QRect &r)
{
    for (const QScreen *s : QGuiApplication::screens()) {
        const QRect in = s->availableGeometry().intersected(r);
        // At least 64×32 pixels must lie on one screen. A window with a 50-pixel strip showing
        // counts as off-screen and is placed anew.
        if (in.width() >= 64 && in.height() >= 32)
            return true;
    }
    return false;
}

QString folderOf(const FileDialogSettings &s)
{
    // The folder of the last file chosen, or the dialog's starting folder if none was chosen.
    return s.fileName.isEmpty() ? s.directory : QFileInfo(s.fileName).absolutePath();
}

QString existingDir(const QString &dir)
{
    // A remembered folder that no longer exists becomes empty, so the dialog falls back to its own
    // default.
    return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QString();
}

} // namespace

void TfrmMain::useSettings(SettingsFile *settings)
{
    // With no settings file, nothing is read and closing writes nothing.
    m_settings = settings;
    if (settings) {
        restoreState(settings->read());
        if (!settings->problem().isEmpty())
            setStatusText(sbInfo, settings->problem());
    }
}

RememberedState TfrmMain::rememberedState() const
{
    RememberedState st;
    // The normal geometry is kept when maximized, so restoring and then unmaximizing returns to a
    // real size.
    st.geometry = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    st.maximized = isMaximized();
    st.columnWidths = advGrid->columnWidths();
    st.tableDir = tableDir;
    st.exportDir = folderOf(sdlgExcel);
    st.failuresDir = folderOf(sdSaveFailFiles);
    st.numberCollisions = collisionsNumbered;
    st.repairEncoding = repairChoice;
    return st;
}

void TfrmMain::restoreState(const RememberedState &st)
{
    QRect place = st.geometry;
    if (!place.isNull() && onSomeScreen(place)) {
        // The size is cut to the screen under the window's centre. With no screen there, the size
        // stays.
        if (const QScreen *screen = QGuiApplication::screenAt(place.center()))
            place.setSize(place.size().boundedTo(screen->availableGeometry().size()));
        setGeometry(place);
    } else {
        placeForFirstStart();
    }
    if (st.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    advGrid->setColumnWidths(st.columnWidths);
    tableDir = existingDir(st.tableDir);
    sdlgExcel.directory = existingDir(st.exportDir);
    sdSaveFailFiles.directory = existingDir(st.failuresDir);
    collisionsNumbered = st.numberCollisions;
    repairChoice = st.repairEncoding;
}

/*
 * Implements the file-picker dialog used to choose the files to list. DirectoryListBox shows the
 * open directory with its ancestors and subdirectories. FileListBox rereads the directory on every
 * change of directory, mask or selection mode, and raises userSelectionChanged only for selections
 * made by mouse or keyboard. TfrmLoadPic wires both lists to a roots combo box, a filter combo box
 * and an asynchronous PreviewLoader. A directory change runs setDirectory: normalise, rebuild the
 * tree, reread the files, remember the directory in g_lastDirectory (shared by every picker in the
 * process), sync the drive box, then reset the Ok state. A user selection runs flbFileListClick,
 * which updates the count and the preview.
 */
#include "forms/loadPicture.h"

#include "core/filemask.h"
#include "core/filenamebytes.h"
#include "core/global.h"
#include "core/picture.h"
#include "forms/filtercombobox.h"
#include "forms/fonts.h"
#include "platform/direnum.h"
#include "forms/previewloader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The directory the last picker showed; the program keeps it for the next one
// instead of changing the process's working directory.
QString g_lastDirectory;

// Depth of a directory item in the tree, with the root at 0. TreeIndentDelegate reads it to indent
// by 10 pixels per level.
const int kLevelRole = Qt::UserRole + 1;
// A directory item's full path. Enter and double-click pass this path on through openRequested.
const int kPathRole = Qt::UserRole;
// A file's name as on disk; the item shows it with stray bytes spelled out.
const int kNameRole = Qt::UserRole + 2;

// A file item's name as it is on disk. An item without kNameRole, such as a directory item, falls
// back to its shown text.
QString nameOf(const QListWidgetItem *item)
{
    const QVariant name = item->data(kNameRole);
    return name.isValid() ? name.toString() : item->text();
}

// No trailing separator except for the root itself.
QString normalDir(const QString &dir)
{
    // cleanPath drops a trailing separator and resolves "." and "..", so "/home/a/../b/" becomes
    // "/home/b". An empty input would stay empty, so it is turned into the root.
    QString d = QDir::cleanPath(dir);
    if (d.isEmpty())
        d = QStringLiteral("/");
    return d;
}

// Indents each directory by its depth in the tree.
class TreeIndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        // Shifts the item's whole drawing area right by its depth. A level-3 directory starts 30
        // pixels in.
        opt.rect.setLeft(opt.rect.left() + 10 * index.data(kLevelRole).toInt());
        QStyledItemDelegate::paint(p, opt, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Widens the hint by the same indent, so the horizontal scroll range covers deep entries.
        s.rwidth() += 10 * index.data(kLevelRole).toInt();
        return s;
    }
};

} // namespace

// ---------------------------------------------------------------- DirectoryListBox

DirectoryListBox::DirectoryListBox(QWidget *parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("dlbFoldList"));
    setItemDelegate(new TreeIndentDelegate(this));
    // Only one directory is highlighted at a time, because Enter and double-click open a single
    // path.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

void DirectoryListBox::showDirectory(const QString &dir)
{
    m_dir = dir;
    clear();
    const QIcon openIcon(QStringLiteral(":/icons/folder-open.svg"));
    const QIcon closedIcon(QStringLiteral(":/icons/folder.svg"));
    // Ancestors from the root down, the open directory last.
    QStringList parts = dir.split(kSep, Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    // The root item is always present at level 0, whatever dir is.
    auto *root = new QListWidgetItem(openIcon, QStringLiteral("/"), this);
    root->setData(kPathRole, path);
    root->setData(kLevelRole, 0);
    QListWidgetItem *current = root;
    int level = 0;
    for (const QString &part : std::as_const(parts)) {
        // Builds each ancestor's path from the previous one with one separator between them: "/"
        // then "/home" then "/home/ann". The last item becomes current at the deepest level.
        path = AddTrailingBackslash(path) + part;
        // The shown text spells out stray bytes, but kPathRole keeps the raw part, so opening an
        // item uses the real path.
        current = new QListWidgetItem(openIcon, displayFileName(part), this);
        current->setData(kPathRole, path);
        current->setData(kLevelRole, ++level);
    }
    std::vector<DirEntry> entries;
    // A directory that cannot be read gives no entries, so the tree then shows only the path down
    // to it.
    listDirectory(dir, entries);
    QStringList subdirs;
    for (const DirEntry &e : entries) {
        // Directories and links to directories both count. Names starting with '.' are left out of
        // the tree.
        if ((e.kind == DirEntry::Directory || e.kind == DirEntry::DirLink)
            && !e.name.startsWith(QLatin1Char('.')))
            subdirs.append(e.name);
    }
    sortPaths(subdirs);
    const QString base = AddTrailingBackslash(dir);
    for (const QString &name : std::as_const(subdirs)) {
        auto *item = new QListWidgetItem(closedIcon, displayFileName(name), this);
        item->setData(kPathRole, base + name);
        // Subdirectories sit one level below the open directory, whose level is the number of path
        // parts.
        item->setData(kLevelRole, level + 1);
    }
    // Highlights the open directory itself, not its first subdirectory.
    setCurrentItem(current);
}

void DirectoryListBox::keyPressEvent(QKeyEvent *e)
{
    // With no current item the key is still swallowed, so Enter never reaches the dialog's default
    // Ok button from here.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (QListWidgetItem *item = currentItem())
            emit openRequested(item->data(kPathRole).toString());
        e->accept();  // Enter opens a directory here, it does not close the dialog
        return;
    }
    QListWidget::keyPressEvent(e);
}

void DirectoryListBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A double-click on empty space falls through to the base class and opens nothing.
    if (QListWidgetItem *item = itemAt(e->position().toPoint())) {
        e->accept();
        emit openRequested(item->data(kPathRole).toString());
        return;
    }
    QListWidget::mouseDoubleClickEvent(e);
}

// ---------------------------------------------------------------- FileListBox

FileListBox::FileListBox(QWidget *parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("flbFileList"));
    // Starts in extended mode to match ckbSelType, which the dialog creates checked.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
}

void FileListBox::setDirectory(const QString &dir)
{
    m_dir = dir;
    // Rereading clears the list, so any selection is lost on a directory change.
    reread();
}

void FileListBox::setMask(const QString &mask)
{
    m_mask = mask;
    reread();
}

void FileListBox::setExtendedSelect(bool extended)
{
    // Unchecked means MultiSelection, where each click toggles one item without Shift or Ctrl.
    setSelectionMode(extended ? QAbstractItemView::ExtendedSelection
                              : QAbstractItemView::MultiSelection);
    reread();
}

void FileListBox::reread()
{
    clear();
    if (m_dir.isEmpty())
        return;  // no directory yet
    std::vector<DirEntry> entries;
    // Only regular files are listed below; directories and other kinds are skipped.
    listDirectory(m_dir, entries);  // an unreadable directory lists nothing
    QStringList files;
    files.reserve(qsizetype(entries.size()));
    for (const DirEntry &e : entries) {
        if (e.kind == DirEntry::File)
            files.append(e.name);
    }
    // Each name FileListNames returns for the mask becomes an item. The item shows displayFileName
    // and stores the raw name under kNameRole, so pathOf and selectedPaths rebuild the real path.
    for (const QString &name : FileListNames(files, m_mask))
        (new QListWidgetItem(displayFileName(name), this))->setData(kNameRole, name);
}

QString FileListBox::pathOf(const QListWidgetItem *item) const
{
    return AddTrailingBackslash(m_dir) + nameOf(item);
}

template <class F>
void FileListBox::asUser(F &&handler)
{
    // The depth counter lets a handler nest inside another without resetting the flag midway. Only
    // the outermost entry clears the flag.
    if (m_userDepth++ == 0)
        m_changedByUser = false;
    handler();
    // Emits once, after the base handler has finished, so the slot sees the final selection. A
    // drag that changes the selection several times in one move event still raises one signal.
    if (--m_userDepth == 0 && m_changedByUser) {
        m_changedByUser = false;
        emit userSelectionChanged();
    }
}

void FileListBox::mousePressEvent(QMouseEvent *e)
{
    // Every mouse and key handler runs inside asUser, so selection changes they cause count as the
    // user's.
    asUser([&] { QListWidget::mousePressEvent(e); });
}

void FileListBox::mouseMoveEvent(QMouseEvent *e)
{
    asUser([&] { QListWidget::mouseMoveEvent(e); });
}

void FileListBox::mouseReleaseEvent(QMouseEvent *e)
{
    asUser([&] { QListWidget::mouseReleaseEvent(e); });
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    asUser([&] { QListWidget::mouseDoubleClickEvent(e); });
}

void FileListBox::keyPressEvent(QKeyEvent *e)
{
    asUser([&] { QListWidget::keyPressEvent(e); });
}

void FileListBox::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListWidget::selectionChanged(selected, deselected);
    // Changes made outside these handlers, such as reread's clear or selectAll, happen at depth 0
    // and raise nothing.
    if (m_userDepth > 0)
        m_changedByUser = true;
}

// ---------------------------------------------------------------- TfrmLoadPic

const QString &TfrmLoadPic::pictureFilter()
{
    // Entries are caption|patterns pairs, with patterns inside one entry separated by ';'. The
    // first entry combines all picture types. The later ones also cover non-picture types and
    // every file.
    static const QString filter = QStringLiteral(
        "图片文件|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif|JPEG Image File (*.jpg)|*.jpg"
        "|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico"
        "|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|photoshop(*.png)|*.png"
        "|Tiff(*.tif)|*.tif|Gif(*.gif)|*.gif|测序图谱文件(*.ab1)|*.ab1|序列文件(*.seq)|*.seq"
        "|文本文件(*.txt)|*.txt|MP3(*.mp3)|*.mp3|全部文件(*.*)|*.*");
    return filter;
}

QString TfrmLoadPic::startDirectory()
{
    // Before any picker has shown a directory, the picker opens at the normalised home directory.
    return g_lastDirectory.isEmpty() ? normalDir(QDir::homePath()) : g_lastDirectory;
}

void TfrmLoadPic::forgetLastDirectory()
{
    // The next picker then opens at the home directory again.
    g_lastDirectory.clear();
}

TfrmLoadPic::TfrmLoadPic(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLoadPic"));
    setWindowTitle(QStringLiteral("调入图像"));
    setFont(songti());
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setSizeGripEnabled(false);
    buildLayout();
    m_preview = new PreviewLoader(this);
    // lbInfo is set only for a picture. A null surface clears the frame, so Panel3's caption shows
    // through.
    connect(m_preview, &PreviewLoader::ready, this, [this](const FilePreview &preview) {
        if (preview.kind == PreviewKind::Picture)
            lbInfo->setText(QStringLiteral("宽:%1 高:%2")
                                .arg(preview.pictureSize.width())
                                .arg(preview.pictureSize.height()));
        if (preview.surface.isNull())
            ImgView->clear();
        else
            ImgView->setPixmap(QPixmap::fromImage(preview.surface));
    });
    // While the loader is still drawing, the frame is emptied rather than showing a stale picture.
    connect(m_preview, &PreviewLoader::stillDrawing, ImgView, &QLabel::clear);
    resize(497, 469);
    // Centres the dialog on the primary screen's usable area. Without a primary screen it stays
    // where Qt puts it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The filter is set before the mask is read, so the mask comes from its first entry.
    fcbFilt->setFilter(pictureFilter());
    // The file list has no directory yet, so this reread returns at once. The directory is read
    // only once, by setDirectory below.
    flbFileList->setMask(fcbFilt->mask());
    setDirectory(startDirectory());
}

TfrmLoadPic::~TfrmLoadPic() = default;

void TfrmLoadPic::buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(2, 2, 2, 2);
    body->setSpacing(3);
    outer->addLayout(body, 1);

    // Left: the drive box over the directory tree.
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    // The left and right columns have fixed widths, so resizing the window only widens the file
    // list.
    Panel4->setFixedWidth(150);
    auto *left = new QVBoxLayout(Panel4);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    Panel5 = new QWidget(Panel4);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto *driveStrip = new QHBoxLayout(Panel5);
    driveStrip->setContentsMargins(0, 0, 0, 0);
    dcbDirver = new QComboBox(Panel5);
    dcbDirver->setObjectName(QStringLiteral("dcbDirver"));
    // Long paths and entry names must not widen the window.
    dcbDirver->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    dcbDirver->setMinimumContentsLength(8);
    driveStrip->addWidget(dcbDirver);
    left->addWidget(Panel5);
    dlbFoldList = new DirectoryListBox(Panel4);
    dlbFoldList->setToolTip(QStringLiteral("双击打开目录"));
    left->addWidget(dlbFoldList, 1);
    body->addWidget(Panel4);

    // Middle: the file list and the filter.
    GroupBox1 = new QGroupBox(QStringLiteral("当前图片"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *mid = new QVBoxLayout(GroupBox1);
    mid->setContentsMargins(3, 3, 3, 3);
    mid->setSpacing(2);
    flbFileList = new FileListBox(GroupBox1);
    mid->addWidget(flbFileList, 1);
    Panel6 = new QWidget(GroupBox1);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto *selStrip = new QHBoxLayout(Panel6);
    selStrip->setContentsMargins(2, 0, 2, 0);
    ckbSelType = new QCheckBox(QStringLiteral("增强方式"), Panel6);
    ckbSelType->setObjectName(QStringLiteral("ckbSelType"));
    // Checked matches the FileListBox's initial extended selection mode.
    ckbSelType->setChecked(true);
    ckbSelType->setToolTip(QStringLiteral("使用Shift或Ctrl快速选择"));
    selStrip->addWidget(ckbSelType);
    mid->addWidget(Panel6);
    GroupBox4 = new QGroupBox(QStringLiteral("格式选择"), GroupBox1);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    auto *fmt = new QVBoxLayout(GroupBox4);
    fmt->setContentsMargins(3, 3, 3, 3);
    fmt->setSpacing(2);
    fcbFilt = new FilterComboBox(GroupBox4);
    fcbFilt->setObjectName(QStringLiteral("fcbFilt"));
    fcbFilt->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fcbFilt->setMinimumContentsLength(8);
    fmt->addWidget(fcbFilt);
    lbUser = new QLabel(QStringLiteral("自定义"), GroupBox4);
    lbUser->setObjectName(QStringLiteral("lbUser"));
    QFont userFont = songti();
    userFont.setBold(true);
    userFont.setItalic(true);
    lbUser->setFont(userFont);
    lbUser->setStyleSheet(QStringLiteral("color: red;"));
    fmt->addWidget(lbUser);
    auto *userRow = new QHBoxLayout;
    userRow->setSpacing(2);
    ledtUser = new QLineEdit(QStringLiteral("*.*"), GroupBox4);
    ledtUser->setObjectName(QStringLiteral("ledtUser"));
    lbUser->setBuddy(ledtUser);
    userRow->addWidget(ledtUser, 1);
    sbtAddEx = new QToolButton(GroupBox4);
    sbtAddEx->setObjectName(QStringLiteral("sbtAddEx"));
    sbtAddEx->setText(QStringLiteral("增加"));
    sbtAddEx->setIcon(QIcon(QStringLiteral(":/icons/add.svg")));
    sbtAddEx->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sbtAddEx->setAutoRaise(true);
    userRow->addWidget(sbtAddEx);
    fmt->addLayout(userRow);
    mid->addWidget(GroupBox4);
    body->addWidget(GroupBox1, 1);

    // Right: the preview and the buttons.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(137);
    auto *right = new QVBoxLayout(Panel2);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(4);
    GroupBox3 = new QGroupBox(QStringLiteral("预览"), Panel2);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto *pv = new QVBoxLayout(GroupBox3);
    pv->setContentsMargins(4, 4, 4, 4);
    pv->setSpacing(3);
    Panel3 = new QLabel(QStringLiteral("空空如也"), GroupBox3);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedSize(125, 124);
    Panel3->setAlignment(Qt::AlignCenter);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ImgView = new QLabel(Panel3);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    // ImgView fills Panel3's contents inset by one pixel. It hides the caption only while it holds
    // a picture or is shown non-empty.
    ImgView->setGeometry(Panel3->contentsRect().adjusted(1, 1, -1, -1));
    pv->addWidget(Panel3, 0, Qt::AlignHCenter);
    lbInfo = new QLabel(GroupBox3);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    pv->addWidget(lbInfo);
    ckbViewPic = new QCheckBox(QStringLiteral("预览"), GroupBox3);
    ckbViewPic->setObjectName(QStringLiteral("ckbViewPic"));
    ckbViewPic->setChecked(true);
    pv->addWidget(ckbViewPic);
    right->addWidget(GroupBox3);
    sbtAddAll = new QToolButton(Panel2);
    sbtAddAll->setObjectName(QStringLiteral("sbtAddAll"));
    sbtAddAll->setText(QStringLiteral("全部选中"));
    sbtAddAll->setFixedSize(120, 24);
    right->addWidget(sbtAddAll, 0, Qt::AlignHCenter);
    right->addStretch(1);
    bbtnOk = new QPushButton(QIcon(QStringLiteral(":/icons/ok.svg")), QStringLiteral("确定"), Panel2);
    bbtnOk->setObjectName(QStringLiteral("bbtnOk"));
    bbtnOk->setFixedSize(90, 25);
    // Ok is the default button but stays disabled until AllowDoOK sees a selection.
    bbtnOk->setDefault(true);
    bbtnOk->setEnabled(false);
    right->addWidget(bbtnOk, 0, Qt::AlignHCenter);
    bbtnCancel = new QPushButton(QIcon(QStringLiteral(":/icons/cancel.svg")), QStringLiteral("取消"), Panel2);
    bbtnCancel->setObjectName(QStringLiteral("bbtnCancel"));
    bbtnCancel->setFixedSize(90, 25);
    // Cancel never becomes the default, so Enter in the dialog goes to Ok.
    bbtnCancel->setAutoDefault(false);
    right->addWidget(bbtnCancel, 0, Qt::AlignHCenter);
    right->addSpacing(6);
    body->addWidget(Panel2);

    sbInfo = new QStatusBar(this);
    sbInfo->setObjectName(QStringLiteral("sbInfo"));
    sbInfo->setSizeGripEnabled(true);
    outer->addWidget(sbInfo);

    // Each root's path is the combo box item's data. The item indices match m_roots, which
    // dcbDirverChange indexes.
    m_roots = fileSystemRoots();
    for (const FileSystemRoot &r : std::as_const(m_roots))
        dcbDirver->addItem(QIcon(QStringLiteral(":/icons/folder.svg")), r.label, r.path);

    // activated fires only for a choice by the user, so syncDriveBox setting the index does not
    // reopen a root.
    connect(dcbDirver, &QComboBox::activated, this, &TfrmLoadPic::dcbDirverChange);
    connect(dlbFoldList, &DirectoryListBox::openRequested, this, &TfrmLoadPic::setDirectory);
    connect(flbFileList, &FileListBox::userSelectionChanged, this, &TfrmLoadPic::flbFileListClick);
    connect(ckbSelType, &QCheckBox::clicked, this, &TfrmLoadPic::ckbSelTypeClick);
    // The entry list is rebuilt with signals blocked: only a choice by hand gets here.
    connect(fcbFilt, &QComboBox::currentIndexChanged, this, [this] {
        // The mask is applied before fcbFiltChange, so the reread has already emptied the list
        // when Ok is disabled.
        flbFileList->setMask(fcbFilt->mask());
        fcbFiltChange();
    });
    connect(sbtAddEx, &QToolButton::clicked, this, &TfrmLoadPic::sbtAddExClick);
    connect(sbtAddAll, &QToolButton::clicked, this, &TfrmLoadPic::sbtAddAllClick);
    connect(bbtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmLoadPic::directory() const
{
    return flbFileList->directory();
}

void TfrmLoadPic::setDirectory(const QString &dir)
{
    const QString d = normalDir(dir);
    if (d == directory())
        return;  // opening the shown directory again is no change: the selection stays
    dlbFoldList->showDirectory(d);
    flbFileList->setDirectory(d);
    // Remembered for the next picker in this process through startDirectory.
    g_lastDirectory = d;
    syncDriveBox();
    // The new directory has no selection, so Ok is disabled and the preview cleared.
    dlbFoldListChange();
}

void TfrmLoadPic::syncDriveBox()
{
    // Blocked so matching the box to the directory is not taken as a choice.
    const QSignalBlocker block(dcbDirver);
    dcbDirver->setCurrentIndex(rootIndexOf(m_roots, directory()));
}

void TfrmLoadPic::dcbDirverChange(int index)
{
    // An index of -1 or beyond the roots is ignored.
    if (index >= 0 && index < m_roots.size())
        setDirectory(m_roots.at(index).path);
}

QStringList TfrmLoadPic::selectedPaths() const
{
    // Items are walked by row rather than through selectedItems, so the paths keep the list's
    // order.
    const QString dir = AddTrailingBackslash(directory());
    QStringList paths;
    for (int i = 0; i < flbFileList->count(); ++i) {
        const QListWidgetItem *item = flbFileList->item(i);
        if (item->isSelected())
            paths.append(dir + nameOf(item));
    }
    return paths;
}

void TfrmLoadPic::AllowDoOK()
{
    const qsizetype n = flbFileList->selectedItems().size();
    sbInfo->showMessage(QStringLiteral("共选中:%1个图片").arg(n));
    // AllowDoOK only ever enables Ok. The count is shown even when it is 0.
    if (n > 0)
        bbtnOk->setEnabled(true);
}

void TfrmLoadPic::NotAllowDoOK()
{
    bbtnOk->setEnabled(false);
    sbInfo->clearMessage();
    // Cancels a pending preview so a late result cannot redraw the frame after it has been
    // cleared.
    m_preview->cancel();
    ImgView->clear();
    lbInfo->clear();
}

void TfrmLoadPic::viewPic(const QString &path)
{
    // The previous picture stays until this one is drawn, or for a blink at
    // most, so quick previews do not flash the caption.
    if (ImgView->isHidden())
        ImgView->clear();
    ImgView->show();
    // The loader draws to the frame's size and answers through ready or stillDrawing.
    m_preview->request(path, ImgView->size());
}

bool TfrmLoadPic::previewPending() const
{
    return m_preview->pending();
}

void TfrmLoadPic::flbFileListClick()
{
    AllowDoOK();
    const QListWidgetItem *focused = flbFileList->currentItem();
    // The preview follows the focused item only while it is selected. Ctrl+clicking it off leaves
    // the frame as it was.
    if (!focused || !focused->isSelected())
        return;
    const QString p = flbFileList->pathOf(focused);
    if (previewKindOf(p) != PreviewKind::None) {
        if (ckbViewPic->isChecked())
            viewPic(p);
    } else {
        // A file with no preview kind hides the frame, so the caption shows and any drawing in
        // flight is dropped.
        m_preview->cancel();
        ImgView->hide();
    }
}

void TfrmLoadPic::ckbSelTypeClick()
{
    // Changing the mode rereads the list, clearing the selection, so Ok is disabled too.
    flbFileList->setExtendedSelect(ckbSelType->isChecked());
    NotAllowDoOK();
}

void TfrmLoadPic::sbtAddAllClick()
{
    // selectAll runs outside the user handlers and raises no signal, so the count and Ok are
    // updated here. The preview is left unchanged.
    flbFileList->selectAll();
    AllowDoOK();
}

void TfrmLoadPic::fcbFiltChange()
{
    NotAllowDoOK();
}

void TfrmLoadPic::dlbFoldListChange()
{
    NotAllowDoOK();
}

void TfrmLoadPic::sbtAddExClick()
{
    const QString t = trimLow(ledtUser->text());
    // Appends one entry whose caption and pattern are both the typed text, for example
    // "自定义(*.raw)|*.raw".
    fcbFilt->setFilter(fcbFilt->filter() + QStringLiteral("|自定义(") + t + QStringLiteral(")|") + t);
    // setFilter rebuilds the entries without the index signal, so the list's mask and the Ok state
    // are reset here by hand.
    flbFileList->setMask(fcbFilt->mask());
    fcbFiltChange();
    {
        const QSignalBlocker block(fcbFilt);
        // Blocked so selecting the new last entry does not run the index handler again. The mask
        // is set directly just after.
        fcbFilt->setCurrentIndex(fcbFilt->count() - 1);
    }
    flbFileList->setMask(t);
}

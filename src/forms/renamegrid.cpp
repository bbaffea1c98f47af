#include "forms/renamegrid.h"

#include <QItemSelectionModel>

#include "core/filenamebytes.h"
#include "core/namechecks.h"
#include "core/namepaste.h"
#include "core/renamelist.h"
#include "forms/fonts.h"
#include "platform/posixfileops.h"

#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QPointer>
#include <QToolTip>
#include <QWindow>
#include <limits>

namespace {

const int kWidths[ColCount] = {10, 36, 71, 70, 30, 130, 70};
// The grid's width in the classic 575-pixel window, which kWidths fill.
const int kClassicWidth = 438;
// The columns that share the window's growth, and their shares of it: names
// are what the user reads and types, the folder is the same for many rows.
const int kGrowing[3] = {ColOldName, ColNewName, ColDir};
const int kShare[3] = {2, 2, 1};
const int kMinWidth[3] = {40, 40, 30};

// New names read in the face of the old names beside them.
QFont editFont()
{
    return songti();
}

// Marked new names: a tint, a bar down the left edge, and a sign of its own
// shape at the right (a round cross for what will fail, a triangle with "!"
// for a warning), so the kind of mark reads without colour too.
const QColor kErrorSign(0xD3, 0x2F, 0x2F);
const QColor kWarningSign(0xF2, 0xA0, 0x00);
const int kSignSize = 11;

void drawMarkSign(QPainter *p, const QRect &cell, bool error)
{
    const QColor colour = error ? kErrorSign : kWarningSign;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(QRect(cell.left(), cell.top(), 2, cell.height()), colour);
    const QRectF box(cell.right() - kSignSize - 1.5, cell.center().y() - kSignSize / 2.0 + 0.5,
                     kSignSize, kSignSize);
    if (error) {
        p->setPen(Qt::NoPen);
        p->setBrush(colour);
        p->drawEllipse(box);
        p->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QRectF x = box.adjusted(3.2, 3.2, -3.2, -3.2);
        p->drawLine(x.topLeft(), x.bottomRight());
        p->drawLine(x.topRight(), x.bottomLeft());
    } else {
        const QPointF tri[3] = {QPointF(box.center().x(), box.top()), box.bottomRight(),
                                box.bottomLeft()};
        p->setPen(QPen(colour.darker(130), 0.8));
        p->setBrush(colour);
        p->drawPolygon(tri, 3);
        p->setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::FlatCap));
        const qreal cx = box.center().x();
        p->drawLine(QPointF(cx, box.top() + 3.5), QPointF(cx, box.bottom() - 3.5));
        p->drawPoint(QPointF(cx, box.bottom() - 1.8));
    }
    p->restore();
}

// The cell the keyboard is on, while the grid has the focus: a frame in the
// text colour inside the highlight.
void drawFocusFrame(QPainter *p, const QStyleOptionViewItem &option)
{
    p->save();
    p->setPen(QPen(option.palette.color(QPalette::Text), 2));
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    p->restore();
}

// Where a fixed cell's text goes.
QRect fixedTextRect(const QRect &cell)
{
    return cell.adjusted(2, 0, -2, 0);
}

class GridStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *opt, const QWidget *w,
                  QStyleHintReturn *ret) const override
    {
        if (hint == SH_Table_GridLineColor)
            return int(QColor(Qt::lightGray).rgb());  // silver
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }
};

// Fixed-cell look for every column but the new name, and the current-row marker.
class GridDelegate : public QStyledItemDelegate
{
public:
    explicit GridDelegate(RenameGrid *grid)
        : QStyledItemDelegate(grid), m_grid(grid)
    {
        QImage marker(QStringLiteral(":/images/PICrec.bmp"));
        m_marker = QPixmap::fromImage(marker);
        // The top-left pixel's colour (white) is transparent.
        m_marker.setMask(QBitmap::fromImage(
            marker.createMaskFromColor(marker.pixel(0, 0), Qt::MaskInColor)));
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        if (index.column() == ColNewName) {
            QStyleOptionViewItem opt(option);
            opt.font = editFont();
            const bool current = m_grid->currentIndex() == index;
            if (current)
                opt.state |= QStyle::State_Selected;  // the focused cell is drawn selected
            NameChecks *checks = m_grid->nameChecks();
            const quint8 marks = checks ? checks->marks(index.row() + 1) : 0;
            if (!marks) {
                QStyledItemDelegate::paint(p, opt, index);
            } else {
                const bool error = marks & kErrorMarks;
                QColor tint = error ? kErrorSign : kWarningSign;
                tint.setAlpha(error ? 64 : 80);
                p->fillRect(option.rect, tint);
                opt.rect.adjust(2, 0, -(kSignSize + 2), 0);  // the text leaves the sign free
                QStyledItemDelegate::paint(p, opt, index);
                drawMarkSign(p, option.rect, error);
            }
            if (current && m_grid->hasFocus())
                drawFocusFrame(p, option);
            return;
        }
        p->save();
        p->fillRect(option.rect, option.palette.button());
        p->setPen(option.palette.buttonText().color());
        p->setFont(songti());
        const QRect textRect = fixedTextRect(option.rect);
        const QString text = index.data().toString();
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        if (index.column() == ColIndicator && m_grid->list() && m_grid->list()->markerLoaded()
            && index.row() == m_grid->currentIndex().row())
            p->drawPixmap(option.rect.topLeft(), m_marker);
        p->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // A new name may be as long as the user likes; the file system judges it.
        // Only what a paste takes is bounded (pasteInto).
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setMaxLength(std::numeric_limits<int>::max());
            // The menu's 粘贴 pastes as Ctrl+V does.
            line->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(line, &QWidget::customContextMenuRequested, line, [this, line](const QPoint &at) {
                QMenu *menu = line->createStandardContextMenu();
                if (QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
                    disconnect(paste, &QAction::triggered, nullptr, nullptr);
                    connect(paste, &QAction::triggered, line, [this, line] { pasteInto(line); });
                }
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(line->mapToGlobal(at));
            });
        }
        return editor;
    }

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == ColNewName)
            option->font = editFont();
    }

protected:
    // Enter leaves the editor for the next row (Shift: the one above), Tab
    // and Shift+Tab leave the grid; both keep what was typed.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const auto *ke = static_cast<QKeyEvent *>(event);
            const bool shift = ke->modifiers() & Qt::ShiftModifier;
            if (ke->matches(QKeySequence::Paste)) {
                if (auto *line = qobject_cast<QLineEdit *>(editor)) {
                    pasteInto(line);
                    return true;
                }
            }
            switch (ke->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                m_grid->stepRow(shift ? -1 : 1);
                return true;
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                m_grid->leaveGrid(ke->key() == Qt::Key_Tab && !shift);
                return true;
            default:
                break;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Several lines are a column of names: they go down the column from this
    // row, as a paste on the grid puts them, and the editor closes. One line
    // goes into the editor, without its line break.
    void pasteInto(QLineEdit *line) const
    {
        const QString text = QGuiApplication::clipboard()->text();
        if (severalLines(text)) {
            emit const_cast<GridDelegate *>(this)->closeEditor(line, QAbstractItemDelegate::RevertModelCache);
            m_grid->pasteNames();
            return;
        }
        const QStringList one = namesFromClipboard(text, 1);
        if (!one.isEmpty())
            line->insert(one.first());
    }

    RenameGrid *m_grid;
    QPixmap m_marker;
};

// Whether a cell shows less than its whole text.
bool cutOff(const QTableView *view, const QModelIndex &index)
{
    const QString text = index.data().toString();
    if (text.isEmpty())
        return false;
    const QRect cell = view->visualRect(index);
    if (index.column() == ColNewName) {
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        return QFontMetrics(editFont()).horizontalAdvance(text) > cell.width() - 2 * margin;
    }
    return QFontMetrics(songti()).horizontalAdvance(text) > fixedTextRect(cell).width();
}

} // namespace

namespace {

// Files come and go outside the program: the rows on screen ask the disk
// again, and repaint where a mark changed.
void recheckShown(RenameGrid *grid)
{
    NameChecks *checks = grid->nameChecks();
    if (!checks || !grid->isVisible() || !grid->model())
        return;
    const int first = grid->rowAt(0);
    if (first < 0)
        return;
    int last = grid->rowAt(grid->viewport()->height() - 1);
    if (last < 0)
        last = grid->model()->rowCount() - 1;
    if (checks->recheck(first + 1, last + 1))
        grid->viewport()->update();
}

} // namespace

RenameGrid::RenameGrid(QWidget *parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("advGrid"));
    setAccessibleName(QStringLiteral("换名列表"));
    auto *style = new GridStyle;
    style->setParent(this);
    setStyle(style);
    setItemDelegate(new GridDelegate(this));
    // Shift with the arrows or a click selects a run of new names to copy or empty.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(21);
    verticalHeader()->setMinimumSectionSize(21);
    horizontalHeader()->setFixedHeight(21);
    horizontalHeader()->setFont(songti());
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    horizontalHeader()->setMinimumSectionSize(4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &RenameGrid::headerClicked);

    // While the window is active, twice a second; and as soon as it becomes
    // active again (the user may have made or removed files elsewhere).
    auto *diskTimer = new QTimer(this);
    diskTimer->setInterval(500);
    connect(diskTimer, &QTimer::timeout, this, [this] {
        if (isActiveWindow())
            recheckShown(this);
    });
    diskTimer->start();
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
        if (w && window()->windowHandle() == w)
            recheckShown(this);
    });
    // A header click sorts; it never selects the column nor moves the cursor.
    disconnect(horizontalHeader(), SIGNAL(sectionPressed(int)), this, SLOT(selectColumn(int)));
    disconnect(horizontalHeader(), SIGNAL(sectionEntered(int)), this, SLOT(_q_selectColumn(int)));
    // A dragged column keeps its new width as the base the window's growth adds to.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int, int, int) {
        if (!m_fitting && m_widthAtBase >= 0)
            takeBase();
    });
}

RenameGrid::~RenameGrid() = default;


void RenameGrid::setList(RenameList *list)
{
    m_list = list;
    setModel(list);
    // The header highlights nothing, yet with the view's selection model it
    // asks every row of each column whether it is selected on every paint: a
    // pause of tens of milliseconds at a million rows, after every click.
    horizontalHeader()->setSelectionModel(new QItemSelectionModel(list, horizontalHeader()));
    delete m_checks;
    if (!m_disk)
        m_disk = std::make_unique<PosixFileOps>();
    m_checks = new NameChecks(list, m_disk.get(), this);
    list->setNameNotes([checks = QPointer<NameChecks>(m_checks)](int row) {
        return checks ? checks->tip(row) : QString();
    });
    connect(m_checks, &NameChecks::marksChanged, viewport(), qOverload<>(&QWidget::update));
    // One new name can mark or clear others (a duplicate): repaint what shows.
    connect(list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                if (from.column() <= ColNewName && ColNewName <= to.column())
                    viewport()->update();
            });
    for (int c = 0; c < ColCount; ++c)
        setColumnWidth(c, kWidths[c]);
    // A fill resets the model; keep the cursor's row where it can be kept.
    connect(list, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_rowBeforeReset = std::max(1, currentRow()); });
    connect(list, &QAbstractItemModel::modelReset, this,
            [this] { setCurrentRow(std::min(m_rowBeforeReset, m_list->RowCount() - 1)); });
    setCurrentRow(1);
}

int RenameGrid::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void RenameGrid::setCurrentRow(int row)
{
    if (!m_list || row < 1 || row >= m_list->RowCount())
        return;
    setCurrentIndex(m_list->index(row - 1, ColNewName));
}

void RenameGrid::headerClicked(int section)
{
    if (!m_list)
        return;
    const bool sorted = m_list->clickSort(section);
    // The header has already turned its arrow by itself; it shows the list's state.
    horizontalHeader()->setSortIndicator(m_list->sortColumn(), m_list->sortDirection());
    if (!sorted)
        return;
    viewport()->update();
    emit clickSort(section);
}

void RenameGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The marker moves with the cursor; the view repaints only the two cursor cells.
    for (const QModelIndex &i : {previous, current}) {
        if (i.isValid())
            viewport()->update(visualRect(i.siblingAtColumn(ColIndicator)));
    }
}

bool RenameGrid::viewportEvent(QEvent *e)
{
    if (e->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(e);
    const auto *help = static_cast<QHelpEvent *>(e);
    const QModelIndex idx = indexAt(help->pos());
    QString tip;
    if (idx.isValid() && idx.column() == ColNewName && m_checks) {
        // Why the name is marked, and the whole new file name (it may hold
        // "<": always plain text).
        tip = displayFileName(m_checks->tip(idx.row() + 1));
        if (!tip.isEmpty())
            tip = Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap);
    } else {
        tip = idx.data(Qt::ToolTipRole).toString();
        // A cell too narrow for its text shows the whole text on hover.
        if (idx.isValid() && cutOff(this, idx))
            tip = tip.isEmpty() ? idx.data().toString() : idx.data().toString() + QLatin1Char('\n') + tip;
    }
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(idx));
    return true;
}

void RenameGrid::mousePressEvent(QMouseEvent *e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid()) {
        const int newRow = idx.row() + 1;
        if (newRow != currentRow())
            emit rowChanging(currentRow(), newRow);
        if (idx.column() != ColNewName) {
            setFocus(Qt::MouseFocusReason);
            e->accept();
            return;  // a fixed cell never takes the cursor
        }
    }
    QTableView::mousePressEvent(e);
}

void RenameGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid() && idx.column() != ColNewName) {
        e->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(e);
}

void RenameGrid::mouseMoveEvent(QMouseEvent *e)
{
    if (!(e->buttons() & Qt::LeftButton)) {
        QTableView::mouseMoveEvent(e);
        return;
    }
    // A drag takes the cursor along new-name cells only, announcing each row first.
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid() && idx.column() == ColNewName && idx.row() + 1 != currentRow()) {
        emit rowChanging(currentRow(), idx.row() + 1);
        setCurrentIndex(idx);
    }
    e->accept();
}

QModelIndex RenameGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QModelIndex next = QTableView::moveCursor(action, modifiers);
    if (!next.isValid() || !m_list)
        return next;
    next = m_list->index(next.row(), ColNewName);
    if (next.row() + 1 != currentRow())
        emit rowChanging(currentRow(), next.row() + 1);
    return next;
}

void RenameGrid::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                             const QList<int> &roles)
{
    // A long run announces its rows in large ranges, and the view repaints
    // all of itself for any range: rows above or below the shown ones change
    // nothing on the screen. An open editor is always told.
    if (state() != EditingState && topLeft.isValid() && bottomRight.isValid()) {
        const int first = rowAt(0);
        const int last = rowAt(viewport()->height() - 1);
        if (first >= 0 && (bottomRight.row() < first || (last >= 0 && topLeft.row() > last)))
            return;
    }
    QTableView::dataChanged(topLeft, bottomRight, roles);
}

void RenameGrid::moveToRow(int row)
{
    if (!m_list || row < 1 || row >= m_list->RowCount())
        return;
    if (row != currentRow())
        emit rowChanging(currentRow(), row);
    setCurrentRow(row);
    scrollTo(currentIndex());
}

void RenameGrid::stepRow(int delta)
{
    moveToRow(currentRow() + delta);
}

void RenameGrid::leaveGrid(bool next)
{
    focusNextPrevChild(next);
}

std::vector<int> RenameGrid::selectedNameRows() const
{
    std::vector<int> rows;
    if (selectionModel()) {
        for (const QModelIndex &i : selectionModel()->selectedIndexes()) {
            if (i.column() == ColNewName)
                rows.push_back(i.row() + 1);
        }
    }
    std::sort(rows.begin(), rows.end());
    if (rows.size() <= 1 && currentRow() >= 1)
        rows = {currentRow()};
    return rows;
}

void RenameGrid::pasteNames()
{
    if (!m_list || currentRow() < 1)
        return;
    // No more names than rows below: a huge clipboard costs one pass.
    const QStringList names = namesFromClipboard(QGuiApplication::clipboard()->text(),
                                                 m_list->RowCount() - currentRow());
    if (names.isEmpty())
        return;
    emit namesPasted(pasteNewNames(*m_list, currentRow(), names));
}

void RenameGrid::copyNames()
{
    if (!m_list)
        return;
    const std::vector<int> rows = selectedNameRows();
    if (!rows.empty())
        QGuiApplication::clipboard()->setText(newNamesText(*m_list, rows));
}

void RenameGrid::clearNames()
{
    if (!m_list)
        return;
    const std::vector<int> rows = selectedNameRows();
    if (rows.empty())
        return;
    NameChange step(*m_list);
    for (int r : rows)
        m_list->setCellQuiet(ColNewName, r, QString());
    m_list->cellsChanged(rows.front(), rows.back(), ColNewName, ColNewName);
}

void RenameGrid::keyPressEvent(QKeyEvent *e)
{
    if (m_list && state() != EditingState) {
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            stepRow(mods == Qt::ShiftModifier ? -1 : 1);
            e->accept();
            return;
        }
        if (e->matches(QKeySequence::Paste)) {
            pasteNames();
            e->accept();
            return;
        }
        if (e->matches(QKeySequence::Copy)) {
            copyNames();
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
            clearNames();
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

void RenameGrid::focusInEvent(QFocusEvent *e)
{
    QTableView::focusInEvent(e);
    viewport()->update(visualRect(currentIndex()));
}

void RenameGrid::focusOutEvent(QFocusEvent *e)
{
    QTableView::focusOutEvent(e);
    viewport()->update(visualRect(currentIndex()));
}

QList<int> RenameGrid::columnWidths() const
{
    QList<int> widths;
    for (int c = 0; c < ColCount; ++c)
        widths << columnWidth(c);
    return widths;
}

void RenameGrid::setColumnWidths(const QList<int> &widths)
{
    if (widths.size() != ColCount)
        return;
    for (int c = 0; c < ColCount; ++c)
        setColumnWidth(c, std::max(widths.at(c), horizontalHeader()->minimumSectionSize()));
    m_widthsGiven = true;
    if (m_widthAtBase >= 0)
        takeBase();
}

void RenameGrid::showEvent(QShowEvent *e)
{
    QTableView::showEvent(e);
    if (m_widthAtBase >= 0)
        return;
    if (m_widthsGiven) {
        takeBase();
        return;
    }
    // The columns' first widths suit the classic small window; a larger first
    // window shares what it adds as a later growth would.
    for (int i = 0; i < 3; ++i)
        m_base[i] = kWidths[kGrowing[i]];
    m_widthAtBase = kClassicWidth;
    fitDirColumn();
}


void RenameGrid::takeBase()
{
    for (int i = 0; i < 3; ++i)
        m_base[i] = columnWidth(kGrowing[i]);
    m_widthAtBase = width();
}

void RenameGrid::resizeEvent(QResizeEvent *e)
{
    QTableView::resizeEvent(e);
    fitDirColumn();
}

void RenameGrid::fitDirColumn()
{
    if (m_widthAtBase < 0)
        return;
    const int extra = width() - m_widthAtBase;
    int given = 0;
    m_fitting = true;
    for (int i = 0; i < 3; ++i) {
        // The last column takes what rounding left, so the shares add up.
        const int part = i == 2 ? extra - given : extra * kShare[i] / 5;
        given += part;
        setColumnWidth(kGrowing[i], std::max(kMinWidth[i], m_base[i] + part));
    }
    m_fitting = false;
}

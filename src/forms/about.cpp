/*
 * Builds the about dialog: a fixed-size window with its own light palette, its children placed by
 * absolute geometry, and three keyboard-reachable link labels. Each link's handler turns a
 * documentation path, or the configured mail address, into a URL and passes it to
 * Dialogs::openUrl. docDir chooses among the installed, relocated and source-tree documentation
 * directories by checking for a README.md in each. The constructor and showEvent both put the
 * focus on the OK button so that Enter closes the dialog.
 */
#include "forms/about.h"

#include "forms/fonts.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <functional>

namespace {

// A label that looks and acts like a link: clicked, or focused with Tab and
// pressed with Enter or Space, it calls its handler.
class LinkLabel : public QLabel
{
public:
    LinkLabel(const QString &text, std::function<void()> onClick, QWidget *parent)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
        // StrongFocus lets both Tab and a click give the label focus, which a plain QLabel does
        // not take; the accessible name and description let screen readers announce it as a link.
        setFocusPolicy(Qt::StrongFocus);
        setProperty("link", true);
        setAccessibleName(text);
        setAccessibleDescription(QStringLiteral("链接"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The handler fires only when the left button is released inside the label, so a press
        // that is dragged off the label does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onClick();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            m_onClick();
            return;
        default:
            // Other keys go to QLabel so that Tab and the rest of the focus handling keep working.
            QLabel::keyPressEvent(e);
        }
    }
    void paintEvent(QPaintEvent *e) override
    {
        QLabel::paintEvent(e);
        if (!hasFocus())
            return;
        // A dotted frame around the text marks the link the keyboard is on.
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // The frame hugs the text rather than the whole label: text 120 px wide in a 200 px label
        // gives w = 123, a rectangle from x 0 to 122; longer text is clamped to the label's width.
        const int w = std::min(width(), fontMetrics().horizontalAdvance(text()) + 3);
        p.drawRect(QRect(0, 0, w - 1, height() - 1));
    }

private:
    std::function<void()> m_onClick;
};

QLabel *linkLabel(const QString &name, const QString &text, std::function<void()> onClick,
                  QWidget *parent)
{
    // The label belongs to parent, which deletes it.
    auto *l = new LinkLabel(text, std::move(onClick), parent);
    l->setObjectName(name);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(13);
    f.setUnderline(true);
    l->setFont(f);
    // Only WindowText is changed, so the label otherwise keeps the palette it inherits.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));  // navy
    l->setPalette(pal);
    // Word wrap lets a long mail address break onto more lines instead of being cut off.
    l->setWordWrap(true);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// The dialog keeps its own light colours: its navy, blue and red texts must stay
// readable under a dark desktop palette.
QPalette lightPalette()
{
    // A default QPalette is the starting point; roles not set below keep whatever it holds.
    QPalette pal;
    const QColor face(240, 240, 240);
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::ButtonText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Midlight, QColor(227, 227, 227));
    pal.setColor(QPalette::Mid, QColor(160, 160, 160));
    pal.setColor(QPalette::Dark, QColor(105, 105, 105));
    pal.setColor(QPalette::Shadow, Qt::black);
    pal.setColor(QPalette::Highlight, QColor(0, 120, 215));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    return pal;
}

QLabel *colouredLabel(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// The documentation directory: the installed one (where the build meant to
// install it, or beside the program when a package moved the prefix), or the
// source tree when the program runs from its build directory.
QString docDir()
{
    const QString readme = QStringLiteral("/README.md");
    // Each candidate is accepted only if README.md exists in it; the source directory at the end
    // is returned without any check.
    const QString installed = QStringLiteral(NAMESMITH_DOCDIR);
    if (QFileInfo::exists(installed + readme))
        return installed;
    // The relative path is resolved against the program's folder, and cleanPath removes the "..".
    const QString besideProgram = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                                  + QStringLiteral("/../" NAMESMITH_DOCDIR_RELATIVE));
    if (QFileInfo::exists(besideProgram + readme))
        return besideProgram;
    return QStringLiteral(NAMESMITH_SOURCEDIR);
}

} // namespace

QString TAboutBox::homePage()
{
    // Chinese readers get the guide in Chinese.
    const QString dir = docDir();
    const QString chinese = dir + QStringLiteral("/README.zh-CN.md");
    // README.zh-CN.md is used only when the locale is Chinese and the file exists; otherwise
    // README.md is used whether it exists or not.
    if (QLocale().language() == QLocale::Chinese && QFileInfo::exists(chinese))
        return QUrl::fromLocalFile(chinese).toString();
    return QUrl::fromLocalFile(dir + QStringLiteral("/README.md")).toString();
}

QString TAboutBox::secondPage()
{
    // The link opens the documentation directory itself as a file URL.
    return QUrl::fromLocalFile(docDir()).toString();
}

QString TAboutBox::mailAddress()
{
    // The address is fixed at build time and may be empty; the constructor and Label4Click both
    // check for that.
    return QStringLiteral(NAMESMITH_MAIL);
}

TAboutBox::TAboutBox(Dialogs *dialogs, QWidget *parent)
    : QDialog(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于"));
    setFont(songti(13));
    // The size is fixed because every child below is placed by absolute coordinates inside 288 by
    // 214.
    setFixedSize(288, 214);
    setPalette(lightPalette());
    // The Window colour of the palette is painted only when auto-fill is on.
    setAutoFillBackground(true);

    auto *Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(4, 4, 281, 145);

    auto *ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 41, 41);
    // The icon is rendered once at 41 by 41 pixels, so the label has no scaling to do.
    ProgramIcon->setPixmap(QIcon(QStringLiteral(":/icons/namesmith.svg")).pixmap(41, 41));
    ProgramIcon->setScaledContents(false);

    auto *Label6 = colouredLabel(QStringLiteral("换名工坊"), Qt::blue, Panel1);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setFont(songti(16, true));
    Label6->setGeometry(64, 10, 120, 20);

    auto *Version = colouredLabel(QStringLiteral("V2.5"), Qt::red, Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setGeometry(190, 12, 60, 18);

    auto *Label5 = new QLabel(QStringLiteral("曾用名: 批量换名助手"), Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(64, 34, 200, 18);

    auto *Label1 = new QLabel(QStringLiteral("主页:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 62, 48, 18);
    // Comments, Label2 and Label4 are members and their handlers capture this; the labels belong
    // to Panel1 and so to the dialog, which keeps them from outliving it.
    Comments = linkLabel(QStringLiteral("Comments"), QStringLiteral("使用说明 (README)"),
                         [this] { CommentsClick(); }, Panel1);
    Comments->setGeometry(64, 62, 200, 18);
    Label2 = linkLabel(QStringLiteral("Label2"), QStringLiteral("文档目录"),
                       [this] { Label2Click(); }, Panel1);
    Label2->setGeometry(64, 84, 200, 18);

    auto *Label3 = new QLabel(QStringLiteral("Email:"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(8, 112, 48, 18);
    // Label4 is created even when the address is empty and then just hidden.
    Label4 = linkLabel(QStringLiteral("Label4"), mailAddress(), [this] { Label4Click(); }, Panel1);
    Label4->setGeometry(64, 112, 200, 18);
    // Without a real address configured there is no mail link at all.
    Label3->setVisible(!mailAddress().isEmpty());
    Label4->setVisible(!mailAddress().isEmpty());

    auto *OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setGeometry(106, 156, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 190, 288, 24);
    StatusBar1->showMessage(QStringLiteral("换名之前，请先备份重要文件。"));

    // Tab then moves from OK to the README link, then the documentation directory, then the mail
    // link.
    setTabOrder(OKButton, Comments);
    setTabOrder(Comments, Label2);
    setTabOrder(Label2, Label4);
    // Opened, the dialog is on its button: Enter closes it.
    OKButton->setFocus(Qt::OtherFocusReason);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Showing may hand the focus to the first link; Enter belongs to the button.
    if (auto *ok = findChild<QPushButton *>(QStringLiteral("OKButton")))
        ok->setFocus(Qt::OtherFocusReason);
}

void TAboutBox::CommentsClick()
{
    m_dialogs->openUrl(QUrl(homePage()));
}

void TAboutBox::Label2Click()
{
    m_dialogs->openUrl(QUrl(secondPage()));
}

void TAboutBox::Label4Click()
{
    // An empty address would yield a bare mailto: URL, so nothing is opened.
    if (mailAddress().isEmpty())
        return;
    m_dialogs->openUrl(QUrl(QStringLiteral("mailto:") + mailAddress()));
}

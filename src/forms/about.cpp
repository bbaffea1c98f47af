#include "forms/about.h"

#include "forms/fonts.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

namespace {

// A label that looks and acts like a link and reports clicks.
QLabel *linkLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(13);
    f.setUnderline(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: navy;"));
    l->setWordWrap(true);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// The documentation directory: the installed one, or the source tree when the
// program runs from its build directory.
QString docDir()
{
    const QString installed = QStringLiteral(NAMESMITH_DOCDIR);
    if (QFileInfo::exists(installed + QStringLiteral("/README.md")))
        return installed;
    return QStringLiteral(NAMESMITH_SOURCEDIR);
}

class ClickFilter : public QObject
{
public:
    ClickFilter(QObject *parent, std::function<void()> f) : QObject(parent), m_f(std::move(f)) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonRelease) {
            m_f();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_f;
};

} // namespace

QString TAboutBox::homePage()
{
    return QUrl::fromLocalFile(docDir() + QStringLiteral("/README.md")).toString();
}

QString TAboutBox::secondPage()
{
    return QUrl::fromLocalFile(docDir()).toString();
}

QString TAboutBox::mailAddress()
{
    return QStringLiteral(NAMESMITH_MAIL);
}

TAboutBox::TAboutBox(Dialogs *dialogs, QWidget *parent)
    : QDialog(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于"));
    setFont(songti(13));
    setFixedSize(288, 214);

    auto *Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(4, 4, 281, 145);

    auto *ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 41, 41);
    ProgramIcon->setPixmap(QIcon(QStringLiteral(":/icons/namesmith.svg")).pixmap(41, 41));
    ProgramIcon->setScaledContents(false);

    auto *Label6 = new QLabel(QStringLiteral("换名工坊"), Panel1);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setFont(songti(16, true));
    Label6->setStyleSheet(QStringLiteral("color: blue;"));
    Label6->setGeometry(64, 10, 120, 20);

    auto *Version = new QLabel(QStringLiteral("V2.5"), Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setStyleSheet(QStringLiteral("color: red;"));
    Version->setGeometry(190, 12, 60, 18);

    auto *Label5 = new QLabel(QStringLiteral("曾用名: 批量换名助手"), Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(64, 34, 200, 18);

    auto *Label1 = new QLabel(QStringLiteral("主页:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 62, 48, 18);
    Comments = linkLabel(QStringLiteral("Comments"), QStringLiteral("使用说明 (README)"), Panel1);
    Comments->setGeometry(64, 62, 200, 18);
    Label2 = linkLabel(QStringLiteral("Label2"), QStringLiteral("文档目录"), Panel1);
    Label2->setGeometry(64, 84, 200, 18);

    auto *Label3 = new QLabel(QStringLiteral("Email:"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(8, 112, 48, 18);
    Label4 = linkLabel(QStringLiteral("Label4"), mailAddress(), Panel1);
    Label4->setGeometry(64, 112, 200, 18);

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

    Comments->installEventFilter(new ClickFilter(this, [this] { CommentsClick(); }));
    Label2->installEventFilter(new ClickFilter(this, [this] { Label2Click(); }));
    Label4->installEventFilter(new ClickFilter(this, [this] { Label4Click(); }));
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
    m_dialogs->openUrl(QUrl(QStringLiteral("mailto:") + mailAddress()));
}

/*
 * Builds the fixed-size 选择目录 dialog, every control placed at absolute coordinates: a directory
 * line filled from a folder browser, a file-type list with a custom mask that can be added to it,
 * and the subdirectory box. OK starts disabled and only a folder picked through the browse button
 * enables it; typing in the directory line does not. The caller reads the fields after the dialog
 * is accepted.
 */
#include "forms/openDir.h"

#include "core/commandline.h"
#include "forms/filtercombobox.h"
#include "forms/fonts.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

QString TfrmDir::defaultFilter()
{
    // The command line's --type takes the same names.
    return directoryTypeFilter();
}

TfrmDir::TfrmDir(Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmDir"));
    setWindowTitle(QStringLiteral("选择目录"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFont(songti());
    // Every child's geometry below is given in pixels inside this 275 by 166 area.
    setFixedSize(275, 166);

    ledtDirLabel = new QLabel(QStringLiteral("选择目录"), this);
    ledtDirLabel->setObjectName(QStringLiteral("ledtDirLabel"));
    ledtDirLabel->setGeometry(8, 6, 160, 14);
    ledtDir = new QLineEdit(this);
    ledtDir->setObjectName(QStringLiteral("ledtDir"));
    ledtDir->setGeometry(8, 21, 170, 21);
    ledtDirLabel->setBuddy(ledtDir);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/icons/folder.svg")));
    SpeedButton1->setIconSize(QSize(16, 16));
    SpeedButton1->setGeometry(180, 20, 23, 23);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(QStringLiteral("选择目录"));
    SpeedButton1->setAccessibleName(QStringLiteral("选择目录"));

    bbtnOk = new QPushButton(QIcon(QStringLiteral(":/icons/ok.svg")), QStringLiteral("OK"), this);
    bbtnOk->setObjectName(QStringLiteral("bbtnOk"));
    bbtnOk->setGeometry(210, 8, 58, 25);
    bbtnOk->setEnabled(false);
    bbtnOk->setDefault(true);
    BitBtn2 = new QPushButton(QIcon(QStringLiteral(":/icons/cancel.svg")),
                              QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Is an existing comment; the default set on OK just above is what Enter presses.
    BitBtn2->setAutoDefault(false);  // Enter stays with OK even when Cancel has the focus
    BitBtn2->setGeometry(210, 40, 58, 25);

    GroupBox4 = new QGroupBox(QStringLiteral("格式选择"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    GroupBox4->setGeometry(8, 48, 195, 92);
    fcbFilt = new FilterComboBox(GroupBox4);
    fcbFilt->setObjectName(QStringLiteral("fcbFilt"));
    fcbFilt->setGeometry(8, 18, 179, 21);
    // The type list starts from the same filter string the command line's --type uses.
    fcbFilt->setFilter(defaultFilter());
    ledtUserLabel = new QLabel(QStringLiteral("自定义"), GroupBox4);
    ledtUserLabel->setObjectName(QStringLiteral("ledtUserLabel"));
    ledtUserLabel->setFont(songti(12, true, true));
    ledtUserLabel->setStyleSheet(QStringLiteral("color: red;"));
    ledtUserLabel->setGeometry(8, 43, 120, 14);
    // The custom mask starts as *.*, which sbtAddExClick adds to the type list as typed.
    ledtUser = new QLineEdit(QStringLiteral("*.*"), GroupBox4);
    ledtUser->setObjectName(QStringLiteral("ledtUser"));
    ledtUser->setGeometry(8, 59, 118, 21);
    ledtUserLabel->setBuddy(ledtUser);
    sbtAddEx = new QToolButton(GroupBox4);
    sbtAddEx->setObjectName(QStringLiteral("sbtAddEx"));
    sbtAddEx->setText(QStringLiteral("增加"));
    sbtAddEx->setIcon(QIcon(QStringLiteral(":/icons/add.svg")));
    sbtAddEx->setIconSize(QSize(16, 16));
    sbtAddEx->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sbtAddEx->setGeometry(130, 58, 57, 23);

    ckbSubDir = new QCheckBox(QStringLiteral("包含子目录"), this);
    ckbSubDir->setObjectName(QStringLiteral("ckbSubDir"));
    ckbSubDir->setGeometry(8, 144, 150, 17);

    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmDir::SpeedButton1Click);
    connect(sbtAddEx, &QToolButton::clicked, this, &TfrmDir::sbtAddExClick);
    connect(bbtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog is centred on the primary screen's free area; with no primary screen it stays
    // where Qt places it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmDir::SpeedButton1Click()
{
    // An empty result means the browse was cancelled: the line and OK keep their state.
    QString dir = m_dialogs.browseFolder(this, QStringLiteral("选择照片存放位置"));
    if (dir.isEmpty())
        return;
    // The folder is kept with a trailing slash, so C:/Photos becomes C:/Photos/.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    ledtDir->setText(dir);
    bbtnOk->setEnabled(true);
}

void TfrmDir::sbtAddExClick()
{
    const QString t = trimLow(ledtUser->text());
    // The filter string is a run of caption|mask pairs; each click appends one more pair,
    // captioned 自定义(mask) with the trimLow form of the typed mask, even when the same mask was
    // added before.
    fcbFilt->setFilter(fcbFilt->filter() + QStringLiteral("|自定义(") + t + QStringLiteral(")|") + t);
    // The new entry is the last one, and it is selected at once.
    fcbFilt->setCurrentIndex(fcbFilt->count() - 1);
}

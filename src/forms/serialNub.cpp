#include "forms/serialNub.h"

#include "forms/fonts.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>

namespace {

// An integer field whose entry may pass its limits while typed: "20" on the way
// to a maximum of 16 is kept and brought back to 16 when the field is stepped
// or left, instead of being refused at its second digit.
class SpinEdit : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString &text, int &pos) const override
    {
        const QValidator::State state = QSpinBox::validate(text, pos);
        if (state == QValidator::Invalid && outOfRange(text) != 0)
            return QValidator::Intermediate;
        return state;
    }

    void fixup(QString &text) const override
    {
        if (const int side = outOfRange(text))
            text = QString::number(side > 0 ? maximum() : minimum());
        else
            QSpinBox::fixup(text);
    }

private:
    // 1 for a whole number above the maximum, -1 below the minimum, else 0.
    int outOfRange(const QString &text) const
    {
        const QString digits = text.trimmed();
        static const QRegularExpression number(QStringLiteral("^-?[0-9]+$"));
        if (!number.match(digits).hasMatch())
            return 0;
        bool ok = false;
        const qlonglong n = digits.toLongLong(&ok);
        if (!ok)  // too many digits for any limit
            return digits.startsWith(QLatin1Char('-')) ? -1 : 1;
        return n > maximum() ? 1 : n < minimum() ? -1 : 0;
    }
};

QSpinBox *spinField(const char *name, int value, int min, int max, QWidget *parent)
{
    auto *s = new SpinEdit(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    s->setValue(value);
    // An entry out of range is brought back within the limits on leaving it.
    s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return s;
}

// The caption of a field, standing to its left.
QLabel *labelFor(const char *name, const QString &text, QWidget *field, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(field);
    return l;
}

} // namespace

TfrmSerial::TfrmSerial(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSerial"));
    setWindowTitle(QStringLiteral("自动编号"));
    setFont(songti());
    // 301 x 221 outside: the client area left inside a usual window frame.
    setFixedSize(293, 187);

    GroupBox2 = new QGroupBox(QStringLiteral("编号规则"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 8, 145, 89);
    leBC = new QLineEdit(QStringLiteral("B"), GroupBox2);
    leBC->setObjectName(QStringLiteral("leBC"));
    leBC->setGeometry(64, 16, 73, 20);
    labelFor("lblBC", QStringLiteral("打头字符"), leBC, GroupBox2)->setGeometry(8, 18, 54, 16);
    leBN = new QLineEdit(QStringLiteral("01"), GroupBox2);
    leBN->setObjectName(QStringLiteral("leBN"));
    leBN->setGeometry(64, 38, 73, 20);
    labelFor("lblBN", QStringLiteral("起始编号"), leBN, GroupBox2)->setGeometry(8, 40, 54, 16);
    sedInc = spinField("sedInc", 1, 1, 10000, GroupBox2);
    sedInc->setGeometry(64, 61, 73, 21);
    Label3 = labelFor("Label3", QStringLiteral("递增量"), sedInc, GroupBox2);
    Label3->setGeometry(12, 66, 48, 12);

    GroupBox1 = new QGroupBox(QStringLiteral("编号范围"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 105, 145, 80);
    // The command sets the row limits; 1 .. 1 until then.
    sedtB = spinField("sedtB", 1, 1, 1, GroupBox1);
    sedtB->setGeometry(48, 16, 73, 21);
    Label1 = labelFor("Label1", QStringLiteral("起始"), sedtB, GroupBox1);
    Label1->setGeometry(16, 22, 30, 12);
    sedtE = spinField("sedtE", 1, 1, 1, GroupBox1);
    sedtE->setGeometry(48, 48, 73, 21);
    Label2 = labelFor("Label2", QStringLiteral("终止"), sedtE, GroupBox1);
    Label2->setGeometry(16, 48, 30, 12);

    BitBtn1 = new QPushButton(QIcon(QStringLiteral(":/icons/ok.svg")), QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(192, 16, 75, 25);
    BitBtn2 = new QPushButton(QIcon(QStringLiteral(":/icons/cancel.svg")), QStringLiteral("放弃"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(192, 56, 75, 25);
    // Enter presses 确定 wherever the focus is; 放弃 only by click, Space or Esc.
    BitBtn1->setDefault(true);
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, sedtB);
    setTabOrder(sedtB, sedtE);
    setTabOrder(sedtE, leBC);
    setTabOrder(leBC, leBN);
    setTabOrder(leBN, sedInc);
    BitBtn1->setFocus();

    // Centred on the desktop, not on the owner.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The keyboard in every dialog: Enter presses the OK button wherever the focus
// is, Esc cancels; the about dialog's links are reached and opened by keys and
// stay readable on a dark desktop palette.
#include "forms/about.h"
#include "forms/linkExcel.h"
#include "forms/loadPicture.h"
#include "forms/openDir.h"
#include "forms/serialNub.h"
#include "stubdialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <functional>
#include <memory>

namespace {

using DialogMaker = std::function<QDialog *(Dialogs *)>;

// A factory that builds the dialog from the test's stub, and the object name of its OK button.
struct DialogCase
{
    DialogMaker make;
    QString okButton;
};

// WCAG relative luminance and contrast of two colours.
double luminance(const QColor &c)
{
    const auto lin = [](double v) {
        // Converts an sRGB channel in 0 to 1 to linear light: values up to 0.03928 are divided by
        // 12.92, and larger ones go through the power curve.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours up to 21 for white on black: (1 + 0.05) / (0 + 0.05)
    // = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast between a label's background (its corner) and the pixel of its
// text that stands out most.
double paintedContrast(QLabel *label)
{
    const QImage img = label->grab().toImage();
    // The top-left pixel is taken as the background; the label's text is not expected to reach
    // that corner.
    const QColor bg = img.pixelColor(0, 0);
    // The search starts at 1, the ratio of a colour with itself, so a label painted in one colour
    // scores 1.
    double best = 1.0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            best = std::max(best, contrast(bg, img.pixelColor(x, y)));
    return best;
}

} // namespace

// Lets DialogCase be used as a QTest data column.
Q_DECLARE_METATYPE(DialogCase)

class TestDialogKeys : public QObject
{
    Q_OBJECT
private slots:
    void enterPressesOk_data();
    void enterPressesOk();
    void aboutLinksByKeyboard();
    void aboutReadableOnDarkPalette();
    void folderButtonHasAName();

private:
    StubDialogs m_dialogs;
};

void TestDialogKeys::enterPressesOk_data()
{
    QTest::addColumn<DialogCase>("dialog");
    QTest::newRow("TfrmSerial") << DialogCase{[](Dialogs *) { return new TfrmSerial; },
                                              QStringLiteral("BitBtn1")};
    QTest::newRow("TfrmDir") << DialogCase{[](Dialogs *d) { return new TfrmDir(*d); },
                                           QStringLiteral("bbtnOk")};
    QTest::newRow("TfrmLoadPic") << DialogCase{[](Dialogs *) { return new TfrmLoadPic; },
                                               QStringLiteral("bbtnOk")};
    QTest::newRow("TfrmLinkExcel") << DialogCase{[](Dialogs *d) { return new TfrmLinkExcel(d); },
                                                 QStringLiteral("bbtnOk")};
    QTest::newRow("TAboutBox") << DialogCase{[](Dialogs *d) { return new TAboutBox(d); },
                                             QStringLiteral("OKButton")};
}

void TestDialogKeys::enterPressesOk()
{
    QFETCH(DialogCase, dialog);
    std::unique_ptr<QDialog> d(dialog.make(&m_dialogs));
    auto *ok = d->findChild<QPushButton *>(dialog.okButton);
    QVERIFY(ok);
    // Some OK buttons start disabled until their input is complete; enabling it here lets Enter
    // press it.
    ok->setEnabled(true);  // as once the dialog's input is complete
    d->show();
    QVERIFY(QTest::qWaitForWindowActive(d.get()));

    // Every place the focus can go, except those that take Enter for themselves
    // (the directory list opens a directory, a link opens its address).
    QList<QWidget *> places;
    for (QWidget *w : d->findChildren<QWidget *>()) {
        // A widget with a focus proxy is skipped because its proxy is the one that takes focus.
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy() && w->objectName() != QLatin1String("dlbFoldList")
            && !w->property("link").toBool())
            places << w;
    }
    QVERIFY(places.size() >= 1);
    for (QWidget *w : std::as_const(places)) {
        // -1 matches neither Accepted nor Rejected, so a result left by the previous round cannot
        // pass for this one.
        d->setResult(-1);
        // Enter closed the dialog in the previous round, so it is shown again each time.
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        w->setFocus(Qt::TabFocusReason);
        QVERIFY2(QApplication::focusWidget() == w, qPrintable(w->objectName()));
        QTest::keyClick(w, Qt::Key_Return);
        QVERIFY2(!d->isVisible(), qPrintable(w->objectName()));
        QVERIFY2(d->result() == QDialog::Accepted, qPrintable(w->objectName()));
    }

    // Esc cancels from any field.
    d->setResult(-1);
    d->show();
    QVERIFY(QTest::qWaitForWindowActive(d.get()));
    places.last()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(places.last(), Qt::Key_Escape);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Rejected));
}

void TestDialogKeys::aboutLinksByKeyboard()
{
    TAboutBox box(&m_dialogs);
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    // The mail link is there only when an address was configured.
    QList<QLabel *> links{box.Comments, box.Label2};
    QList<QUrl> expected{QUrl(TAboutBox::homePage()), QUrl(TAboutBox::secondPage())};
    if (!TAboutBox::mailAddress().isEmpty()) {
        links << box.Label4;
        expected << QUrl(QStringLiteral("mailto:") + TAboutBox::mailAddress());
    }
    for (QLabel *l : links) {
        QVERIFY(!l->accessibleName().isEmpty());
        QVERIFY(l->property("link").toBool());
    }
    // Tab is pressed one time more than there are links, starting from OK. reached must equal
    // links in order, so every link has to be reached within those presses.
    box.findChild<QPushButton *>(QStringLiteral("OKButton"))->setFocus(Qt::TabFocusReason);
    QList<QLabel *> reached;
    for (int i = 0; i <= links.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto *l = qobject_cast<QLabel *>(QApplication::focusWidget());
        if (links.contains(l)) {
            reached << l;
            // The link under the keyboard is marked on screen.
            const QImage focused = l->grab().toImage();
            l->clearFocus();
            const QImage plain = l->grab().toImage();
            l->setFocus(Qt::TabFocusReason);
            // Rendering with and without focus must differ, which shows a focus mark is painted.
            QVERIFY(focused != plain);
            // The link reached by the first press is opened with Space and the others with Return,
            // so both keys are covered.
            QTest::keyClick(l, i == 0 ? Qt::Key_Space : Qt::Key_Return);
        }
    }
    QCOMPARE(reached, links);
    // The stub records each URL it is asked to open, in order.
    QCOMPARE(m_dialogs.opened, expected);
    QVERIFY(box.isVisible());  // a link leaves the dialog open
}

void TestDialogKeys::aboutReadableOnDarkPalette()
{
    // The palette is restored at the end; the inner block destroys the box first.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x28));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x38));
    dark.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::Base, QColor(0x18, 0x18, 0x20));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    QApplication::setPalette(dark);
    {
        TAboutBox box(&m_dialogs);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (const char *name : {"Label6", "Version", "Label5", "Comments", "Label2", "Label4"}) {
            auto *l = box.findChild<QLabel *>(QLatin1String(name));
            QVERIFY(l);
            if (l->isHidden())  // the mail link, without a configured address
                continue;
            const double c = paintedContrast(l);
            // Every shown label needs a ratio of at least 3; on failure the message gives the
            // label's name and its measured value.
            QVERIFY2(c >= 3.0, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(c)));
        }
    }
    QApplication::setPalette(saved);
}

void TestDialogKeys::folderButtonHasAName()
{
    TfrmDir dlg(m_dialogs);
    // A button with no text still needs a name that a screen reader can read.
    QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(dlg.SpeedButton1);
    QVERIFY(ai);
    QCOMPARE(ai->text(QAccessible::Name), QStringLiteral("选择目录"));
}

QTEST_MAIN(TestDialogKeys)
#include "tst_dialogkeys.moc"

// Dialogs that show names fit the screen, whatever the names: a sample line
// is shortened in the middle, never widens its dialog, and 确定 and 取消
// stay where the user can reach them.
#include "core/renamelist.h"
#include "forms/findReplace.h"
#include "forms/letterCase.h"
#include "forms/linkExcel.h"
#include "forms/nameTemplate.h"
#include "forms/repairNames.h"
#include "forms/samplelabel.h"
#include "platform/metadata/factreader.h"
#include "stubdialogs.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Old names far longer than any screen is wide, in Latin and Chinese letters.
QStringList longPaths()
{
    return {QStringLiteral("/p/") + QString(300, QLatin1Char('w')) + QStringLiteral(".jpg"),
            QStringLiteral("/p/") + QString(300, QChar(0x540d)) + QStringLiteral("_end.jpg"),
            QStringLiteral("/p/short.jpg")};
}

QString manyFields()
{
    QString t;
    for (int i = 0; i < 10000; ++i)
        t += QStringLiteral("{原名}");
    return t;
}

} // namespace

class TestDialogWidths : public QObject
{
    Q_OBJECT
private slots:
    void fitsTheScreen_data();
    void fitsTheScreen();
};

void TestDialogWidths::fitsTheScreen_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("templateText");  // typed into 命名模板
    QTest::newRow("查找替换") << QStringLiteral("replace") << QString();
    QTest::newRow("大小写") << QStringLiteral("case") << QString();
    QTest::newRow("乱码修复") << QStringLiteral("repair") << QString();
    QTest::newRow("命名模板") << QStringLiteral("template") << QStringLiteral("{原名}");
    QTest::newRow("命名模板, long names") << QStringLiteral("template") << QStringLiteral("{原名}{原名}{原名}");
    QTest::newRow("命名模板, 10,000 fields") << QStringLiteral("template") << manyFields();
    QTest::newRow("命名模板, long error") << QStringLiteral("template")
                                       << QLatin1Char('{') + QString(5000, QLatin1Char('x')) + QLatin1Char('}');
    QTest::newRow("对应表") << QStringLiteral("table") << QString();
}

void TestDialogWidths::fitsTheScreen()
{
    QFETCH(QString, dialog);
    QFETCH(QString, templateText);
    RenameList list;
    list.fillGrid(longPaths());
    FileFactsCache facts;
    StubDialogs stub;
    // dlg owns the dialog, so it is deleted when the function returns, also when a failed QVERIFY
    // returns early.
    std::unique_ptr<QDialog> dlg;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    SampleLabel *sample = nullptr;
    if (dialog == QLatin1String("replace")) {
        auto *d = new TfrmReplace(list);
        // Finding "w" gives the replace dialog a sample to show, drawn from the 300-letter Latin
        // name.
        d->leFind->setText(QStringLiteral("w"));
        ok = d->BitBtn1, cancel = d->BitBtn2, sample = d->lblSample;
        dlg.reset(d);
    } else if (dialog == QLatin1String("case")) {
        auto *d = new TfrmCase;
        // The case dialog takes no list and has no sample label, so sample stays null and only the
        // size and button checks run for it.
        ok = d->BitBtn1, cancel = d->BitBtn2;
        dlg.reset(d);
    } else if (dialog == QLatin1String("repair")) {
        auto *d = new TfrmRepair(list);
        ok = d->BitBtn1, cancel = d->BitBtn2, sample = d->lblSample;
        dlg.reset(d);
    } else if (dialog == QLatin1String("template")) {
        auto *d = new TfrmTemplate(list, facts);
        d->leTemplate->setText(templateText);
        ok = d->BitBtn1, cancel = d->BitBtn2, sample = d->lblSample;
        dlg.reset(d);
    } else {
        // The table dialog is built on the stub dialogs and has no sample label either.
        auto *d = new TfrmLinkExcel(&stub);
        ok = d->bbtnOk, cancel = d->BitBtn3;
        dlg.reset(d);
    }
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    // Lets pending layout and resize events run, so the geometry read below is the settled one.
    QCoreApplication::processEvents();

    // availableGeometry leaves out the parts of the screen that panels and docks take.
    const QRect avail = dlg->screen()->availableGeometry();
    QVERIFY2(dlg->frameGeometry().width() <= avail.width(),
             qPrintable(QStringLiteral("%1 px wide on a screen of %2 px")
                            .arg(dlg->frameGeometry().width())
                            .arg(avail.width())));
    QVERIFY(dlg->frameGeometry().height() <= avail.height());
    // Both buttons whole inside the dialog, and the dialog on the screen.
    for (QPushButton *b : {ok, cancel}) {
        QVERIFY(b->isVisible());
        // The button's rectangle in dialog coordinates: its top-left corner mapped into dlg, with
        // its own size.
        const QRect r(b->mapTo(dlg.get(), QPoint(0, 0)), b->size());
        QVERIFY2(dlg->rect().contains(r), qPrintable(b->text()));
        QVERIFY(avail.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())));
    }
    if (!sample)
        return;
    // Each line of the sample fits its label; a long name is shortened in
    // the middle, its whole text in the tooltip.
    QVERIFY(sample->isVisible());
    const QFontMetrics fm(sample->font());
    const QStringList lines = sample->text().split(QLatin1Char('\n'));
    // With word wrap on, one line may take several rows, so the per-line width check is made only
    // when wrap is off.
    if (!sample->wordWrap()) {
        for (const QString &line : lines)
            QVERIFY2(fm.horizontalAdvance(line) <= sample->contentsRect().width(), qPrintable(line.left(80)));
    }
    QVERIFY(sample->rect().right() < dlg->width());
    // Only templates that begin with {原名} give a known sample: one line per row, old name → new
    // name, in the order of longPaths().
    if (templateText.startsWith(QLatin1String("{原名}"))) {
        // For example 3 for "{原名}{原名}{原名}" and 10,000 for manyFields().
        const qsizetype n = templateText.count(QStringLiteral("{原名}"));
        QCOMPARE(lines.size(), 3);
        // U+2026 is the ellipsis character the shortened line must hold; the line keeps the start
        // "www" and the end ".jpg" around it.
        QVERIFY(lines.first().contains(QChar(0x2026)));
        QVERIFY(lines.first().startsWith(QStringLiteral("www")));
        QVERIFY(lines.first().endsWith(QStringLiteral(".jpg")));
        // The tooltip carries the whole 300-letter name unshortened.
        QVERIFY(sample->toolTip().contains(QString(300, QLatin1Char('w')) + QStringLiteral(".jpg → ")));
        // With n up to 3 the short row fits whole: n = 3 gives "short.jpg → shortshortshort.jpg".
        // With 10,000 fields that line must be cut as well.
        if (n <= 3) {
            QCOMPARE(lines.last(), QStringLiteral("short.jpg → ") + QStringLiteral("short").repeated(n) + ".jpg");
        } else {
            QVERIFY(lines.last().startsWith(QStringLiteral("short.jpg → shortshort")));
            QVERIFY(lines.last().contains(QChar(0x2026)));
        }
    }
    dlg->close();
}

QTEST_MAIN(TestDialogWidths)
#include "tst_dialogwidths.moc"

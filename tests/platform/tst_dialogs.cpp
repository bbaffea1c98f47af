/*
 * Tests two platform dialog helpers. qtFilterFromPipes turns a "name|mask|name|mask" list into Qt
 * filter entries, and suffixOfFilter picks each entry's file suffix. opensInItsFolder checks which
 * folder a file dialog starts in. For that, look() hands whenModal a handler that records the
 * QFileDialog's directory and then rejects it. look() is called again before each dialog call.
 */
#include "modal.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void filters_data();
    void filters();
    void opensInItsFolder();
};

void TestDialogs::filters_data()
{
    QTest::addColumn<QString>("pipes");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("suffixes");  // per entry, fallback "xls"
    QTest::newRow("export") << "EXCEL|*.xls|EXCEL 2007+|*.xlsx"
                            << QStringList{"EXCEL (*.xls)", "EXCEL 2007+ (*.xlsx)"}
                            << QStringList{"xls", "xlsx"};
    // An entry with more than one mask gets the fallback suffix. Semicolons between masks become
    // spaces in the Qt entry.
    QTest::newRow("several masks keep the fallback")
        << "图片文件|*.jpg;*.png|全部文件(*.*)|*.*"
        << QStringList{"图片文件 (*.jpg *.png)", "全部文件(*.*) (*.*)"} << QStringList{"xls", "xls"};
    // A trailing name with no mask after it yields no entry.
    QTest::newRow("dangling name ignored") << "TXT|*.txt|odd" << QStringList{"TXT (*.txt)"}
                                           << QStringList{"txt"};
}

void TestDialogs::filters()
{
    QFETCH(QString, pipes);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, suffixes);
    const QString qt = qtFilterFromPipes(pipes);
    // qtFilterFromPipes joins entries with ";;", so splitting on it gives them back in order.
    QCOMPARE(qt.split(";;"), entries);
    for (qsizetype i = 0; i < entries.size(); ++i)
        QCOMPARE(suffixOfFilter(entries.at(i), "xls"), suffixes.at(i));
}

void TestDialogs::opensInItsFolder()
{
    QTemporaryDir remembered, chosen;
    FileDialogSettings s;
    s.filter = QStringLiteral("TXT|*.txt");
    s.directory = remembered.path();
    QString shownIn;
    const auto look = [&shownIn] {
        whenModal<QFileDialog>([&shownIn](QFileDialog *d) {
            shownIn = d->directory().absolutePath();
            d->reject();
        });
    };
    look();
    // The handler rejects the dialog, so the returned name is empty.
    QVERIFY(Dialogs::platform().saveFileName(nullptr, s).isEmpty());
    QCOMPARE(shownIn, QDir(remembered.path()).absolutePath());
    // A name chosen in this run wins: the dialog opens where it is.
    s.fileName = chosen.filePath(QStringLiteral("a.txt"));
    look();
    QVERIFY(Dialogs::platform().openFileName(nullptr, s).isEmpty());
    QCOMPARE(shownIn, QDir(chosen.path()).absolutePath());
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"

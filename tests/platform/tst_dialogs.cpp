#include "platform/dialogs.h"

#include <QTest>

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void filters_data();
    void filters();
};

void TestDialogs::filters_data()
{
    QTest::addColumn<QString>("pipes");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("suffixes");  // per entry, fallback "xls"
    QTest::newRow("export") << "EXCEL|*.xls|EXCEL 2007+|*.xlsx"
                            << QStringList{"EXCEL (*.xls)", "EXCEL 2007+ (*.xlsx)"}
                            << QStringList{"xls", "xlsx"};
    QTest::newRow("several masks keep the fallback")
        << "图片文件|*.jpg;*.png|全部文件(*.*)|*.*"
        << QStringList{"图片文件 (*.jpg *.png)", "全部文件(*.*) (*.*)"} << QStringList{"xls", "xls"};
    QTest::newRow("dangling name ignored") << "TXT|*.txt|odd" << QStringList{"TXT (*.txt)"}
                                           << QStringList{"txt"};
}

void TestDialogs::filters()
{
    QFETCH(QString, pipes);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, suffixes);
    const QString qt = qtFilterFromPipes(pipes);
    QCOMPARE(qt.split(";;"), entries);
    for (qsizetype i = 0; i < entries.size(); ++i)
        QCOMPARE(suffixOfFilter(entries.at(i), "xls"), suffixes.at(i));
}

QTEST_GUILESS_MAIN(TestDialogs)
#include "tst_dialogs.moc"

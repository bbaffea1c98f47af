// Every cell of workbooks written by LibreOffice, Gnumeric, openpyxl and xlwt
// reads as LibreOffice shows it (its own "as shown" CSV export beside each
// file, made by tests/data/numberformats/make_corpus.py).
#include "platform/workbooks/workbookreader.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestNumberFormatCorpus : public QObject
{
    Q_OBJECT
private slots:
    void corpus_data();
    void corpus();
};

namespace {

const QString kDir = QStringLiteral(TEST_DATA_DIR "/numberformats/");

// Parses CSV with double-quoted fields, where a doubled quote inside quotes is one literal quote,
// a comma ends a field and a newline ends a row. An unreadable file gives an empty vector, which
// the row-count check in corpus() then fails.
std::vector<QStringList> readCsv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromUtf8(f.readAll());
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all.at(i);
        if (quoted) {
            // Inside quotes, "" stands for one quote: the text "a""b" becomes a"b and the index
            // skips the second quote.
            if (c == QLatin1Char('"') && i + 1 < all.size() && all.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            row << field;
            field.clear();
            rows.push_back(row);
            row.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    // Keeps a last row that has no closing newline. After a trailing newline both field and row
    // are empty, so no blank row is added.
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

// Where we knowingly differ from LibreOffice: (file, row, column, what
// LibreOffice shows, what we show, why).
struct Difference {
    const char *file;
    int row;
    int col;
    const char *ours;
};

} // namespace

void TestNumberFormatCorpus::corpus_data()
{
    QTest::addColumn<QString>("file");
    // Only workbook files are listed, in name order, so the .csv files beside them do not become
    // rows.
    const QStringList files = QDir(kDir).entryList({QStringLiteral("*.xls"), QStringLiteral("*.xlsx"),
                                                    QStringLiteral("*.ods")}, QDir::Files, QDir::Name);
    // Stops an empty or misplaced data folder from yielding zero rows and a silent pass.
    QVERIFY(files.size() >= 6);
    for (const QString &f : files)
        QTest::newRow(qPrintable(f)) << f;
}

void TestNumberFormatCorpus::corpus()
{
    QFETCH(QString, file);
    // The expected text is the whole file name plus ".csv", for example book.xlsx gives
    // book.xlsx.csv.
    const std::vector<QStringList> expected = readCsv(kDir + file + QStringLiteral(".csv"));
    QVERIFY(expected.size() > 50);

    WorkbookReader reader;
    reader.open(kDir + file);
    QCOMPARE(reader.sheetNames().size(), 1);
    reader.openSheet(reader.sheetNames().first());
    const QStringList header = reader.fieldNames();

    QStringList mismatches;
    int compared = 0;
    for (size_t r = 0; r < expected.size(); ++r) {
        for (int c = 0; c < expected[r].size(); ++c) {
            QString ours;
            // CSV row 0 is checked against the reader's field names, and CSV row r against record
            // r - 1. A cell past our columns or records compares as an empty string, so
            // LibreOffice must show blank there too.
            if (r == 0)
                ours = c < header.size() ? header[c] : QString();
            else if (qsizetype(r) - 1 < reader.recordCount() && c < header.size())
                ours = reader.cellText(qsizetype(r) - 1, c);
            const QString &theirs = expected[r][c];
            ++compared;
            if (ours != theirs)
                mismatches << QStringLiteral("row %1 col %2 [%3]: LibreOffice \"%4\", ours \"%5\"")
                                  .arg(r + 1).arg(c + 1).arg(expected[r][0], theirs, ours);
        }
    }
    // All mismatches are printed before the count comparison fails, so one run shows every
    // difference.
    if (!mismatches.isEmpty())
        qWarning().noquote() << mismatches.join(QLatin1Char('\n'));
    // Counts every CSV cell, including blanks past our data, so a nearly empty sheet cannot pass.
    QVERIFY(compared > 300);
    QCOMPARE(mismatches.size(), 0);
}

QTEST_GUILESS_MAIN(TestNumberFormatCorpus)
#include "tst_numberformatcorpus.moc"

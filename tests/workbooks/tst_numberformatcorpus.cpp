// Every cell of workbooks written by LibreOffice, Gnumeric, openpyxl and xlwt
// reads as LibreOffice shows it (its own "as shown" CSV export beside each
// file, made by tests/data/numberformats/make_corpus.py).
#include "workbooks/asshown.h"
#include "workbooks/workbookreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestNumberFormatCorpus : public QObject
{
    Q_OBJECT
private slots:
    void corpus_data();
    void corpus();
    void biff2CellAttributes();
};

namespace {

const QString kDir = QStringLiteral(TEST_DATA_DIR "/numberformats/");

// Where we knowingly differ from LibreOffice. Rows and columns count from 1
// as in the CSV; a row of 0 stands for every file of that kind.
struct Difference {
    const char *file;  // a name, or a suffix such as ".xls"
    int row;
    int col;
    const char *libreOffice;
    const char *ours;
};

const Difference kDifferences[] = {
    // 上午/下午 is the Chinese Excel's morning/afternoon mark (its built-in
    // formats 34, 35, 55 and 56 use it); LibreOffice does not know it and
    // shows the plain number.
    {"*", 60, 2, "45352.6300694444", "下午3时07分"},
    {"*", 60, 3, "36526", "上午12时00分"},
    {"*", 60, 4, "1.26041666666667", "上午6时15分"},
    {"*", 60, 5, "0.999994212962963", "下午11时59分"},
    {"openpyxl_isodates.xlsx", 16, 2, "45352.6300694444", "下午3时07分"},
    {"openpyxl_isodates.xlsx", 16, 3, "36526", "上午12时00分"},
    // LibreOffice reading back its own .xls: a true formula result shows as 1,
    // and "TRUE";"TRUE";"FALSE" turns into its boolean format, which shows
    // other numbers as they are. The code itself says TRUE for every
    // non-zero number, as Excel shows it.
    {"lo_formats.xls", 74, 2, "1", "TRUE"},
    {"lo_formats.xls", 74, 3, "0", "FALSE"},
    {"lo_formats.xls", 35, 4, "0", "FALSE"},
    {"lo_formats.xls", 35, 5, "0.4567", "TRUE"},
    {"lo_formats.xls", 35, 6, "98765432.1", "TRUE"},
    // Gnumeric writes a text cell's shown text into the file; LibreOffice
    // puts the prefix of the text format in front of it a second time.
    {"gnumeric_formats.ods", 71, 2, "pre pre 甲乙", "pre 甲乙"},
    {"gnumeric_formats.ods", 71, 3, "pre pre abc", "pre abc"},
    {"gnumeric_formats.ods", 73, 2, "名:名:甲乙", "名:甲乙"},
    {"gnumeric_formats.ods", 73, 3, "名:名:abc", "名:abc"},
    // Gnumeric's fractions with no numerator digits and its accounting zero:
    // we show them as the format code they come from shows them.
    {"gnumeric_formats.ods", 28, 4, "0", "0    "},
    {"gnumeric_formats.ods", 28, 5, "4/9", " 4/9"},
    {"gnumeric_formats.ods", 29, 4, "0", "0    "},
    {"gnumeric_formats.ods", 29, 5, "4/9", " 4/9"},
    {"gnumeric_formats.ods", 30, 4, "0", "0   "},
    {"gnumeric_formats.ods", 30, 5, "4/8", " 4/8"},
    {"gnumeric_formats.ods", 31, 4, "0", "0   "},
    {"gnumeric_formats.ods", 31, 5, "46/100", " 46/100"},
    {"gnumeric_formats.ods", 39, 4, "- ", " - "},
    // Excel 95 in the Western code page has no 上午/下午: the writer leaves
    // ??/?? in the code. LibreOffice refuses a code that mixes a fraction's
    // question marks with a time and shows the plain number; we show the
    // time with the question marks as written.
    {"gnumeric95_western.xls", 60, 2, "45352.6300694444", "?\?/?\?15?07?"},
    {"gnumeric95_western.xls", 60, 3, "36526", "?\?/?\?0?00?"},
    {"gnumeric95_western.xls", 60, 4, "1.26041666666667", "?\?/?\?6?15?"},
    {"gnumeric95_western.xls", 60, 5, "0.999994212962963", "?\?/?\?23?59?"},
    // e under an English tag: LibreOffice counts the year in the Hebrew
    // calendar (5784 shown as 784); the Gregorian year is what e shows
    // elsewhere, and here it is as under a Chinese tag.
    {"cjk", 44, 2, "CE 784", "CE 24"},
    {"cjk", 44, 3, "CE 785", "CE 24"},
    {"cjk", 44, 4, "CE 660", "CE 99"},
    {"cjk", 44, 5, "CE 770", "CE 10"},
    // Excel 2.x to 4.0 files (tests/data/make_biff4.py): LibreOffice reads a
    // logical cell as the number 1 and drops the cell format of an Excel 2.x
    // formula; Excel shows TRUE and the result in the cell's format.
    {"biff2_western.xls", 27, 4, "1", "TRUE"},
    {"biff2_western.xls", 27, 2, "3", "3.00"},
    {"biff3_gbk.xls", 28, 4, "1", "TRUE"},
    {"biff4_gbk.xls", 28, 4, "1", "TRUE"},
    {"biff4_western.xls", 27, 4, "1", "TRUE"},
};

const Difference *knownDifference(const QString &file, int row, int col)
{
    for (const Difference &d : kDifferences) {
        const QString name = QString::fromUtf8(d.file);
        // "*": the .xls and .xlsx files that hold the table's own codes;
        // "cjk": every file of the Chinese-numeral table
        const bool applies = name == QLatin1String("cjk") ? file.contains(QLatin1String("_cjk."))
                             : name == QLatin1String("*")
                                 ? (file.endsWith(QLatin1String(".xls")) || file.endsWith(QLatin1String(".xlsx")))
                                       && file.endsWith(QLatin1String("_formats.") + QFileInfo(file).suffix())
                                       && !file.startsWith(QLatin1String("lo_"))
                                 : name == file;
        if (applies && d.row == row && d.col == col)
            return &d;
    }
    return nullptr;
}

} // namespace

void TestNumberFormatCorpus::corpus_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = QDir(kDir).entryList({QStringLiteral("*.xls"), QStringLiteral("*.xlsx"),
                                                    QStringLiteral("*.ods")}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 6);
    for (const QString &f : files)
        QTest::newRow(qPrintable(f)) << f;
}

namespace {

// Every cell of path against the truth of file (its CSV and its known
// differences); the mismatches found.
QStringList compareWithTruth(const QString &path, const QString &file, int *compared)
{
    const std::vector<QStringList> expected = readAsShownCsv(kDir + file + QStringLiteral(".csv"));
    if (expected.size() < 20)
        return {QStringLiteral("no truth for ") + file};

    WorkbookReader reader;
    reader.open(path);
    if (reader.sheetNames().size() != 1)
        return {QStringLiteral("%1 sheets").arg(reader.sheetNames().size())};
    reader.openSheet(reader.sheetNames().first());
    const QStringList header = reader.fieldNames();

    QStringList mismatches;
    for (size_t r = 0; r < expected.size(); ++r) {
        for (int c = 0; c < expected[r].size(); ++c) {
            QString ours;
            if (r == 0)
                ours = c < header.size() ? header[c] : QString();
            else if (qsizetype(r) - 1 < reader.recordCount() && c < header.size())
                ours = reader.cellText(qsizetype(r) - 1, c);
            const QString &theirs = expected[r][c];
            ++*compared;
            const Difference *known = knownDifference(file, int(r) + 1, c + 1);
            if (known) {
                if (theirs != QString::fromUtf8(known->libreOffice) || ours != QString::fromUtf8(known->ours))
                    mismatches << QStringLiteral("row %1 col %2: the known difference no longer holds: LibreOffice \"%3\", ours \"%4\"")
                                      .arg(r + 1).arg(c + 1).arg(theirs, ours);
            } else if (ours != theirs)
                mismatches << QStringLiteral("row %1 col %2 [%3]: LibreOffice \"%4\", ours \"%5\"")
                                  .arg(r + 1).arg(c + 1).arg(expected[r][0], theirs, ours);
        }
    }
    return mismatches;
}

} // namespace

void TestNumberFormatCorpus::corpus()
{
    QFETCH(QString, file);
    int compared = 0;
    const QStringList mismatches = compareWithTruth(kDir + file, file, &compared);
    if (!mismatches.isEmpty())
        qWarning().noquote() << mismatches.join(QLatin1Char('\n'));
    QVERIFY(compared >= 60);
    QCOMPARE(mismatches.size(), 0);
}

// An Excel 2.x file without XF records: each cell names its number format in
// its own attribute field, and reads as the same table with XF records does.
void TestNumberFormatCorpus::biff2CellAttributes()
{
    int compared = 0;
    const QStringList mismatches =
        compareWithTruth(QStringLiteral(TEST_DATA_DIR "/biff2_noxf.xls"), QStringLiteral("biff4_gbk.xls"), &compared);
    if (!mismatches.isEmpty())
        qWarning().noquote() << mismatches.join(QLatin1Char('\n'));
    QVERIFY(compared >= 60);
    QCOMPARE(mismatches.size(), 0);
}

QTEST_GUILESS_MAIN(TestNumberFormatCorpus)
#include "tst_numberformatcorpus.moc"

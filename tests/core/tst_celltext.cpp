/*
 * Table-driven checks of how numeric cell values become text: general number text, sorting of
 * format codes and built-in format ids into number, date, time and date-time kinds, serial dates
 * counted from a given origin, and the few plain digit formats that PlainNumberFormat::parse
 * accepts. Each test pairs a _data slot of named rows with a slot that fetches one row and
 * compares the result of a single call.
 */
#include "core/celltext.h"

#include <QTest>
#include <cmath>

Q_DECLARE_METATYPE(NumberFormatKind)

class TestCellText : public QObject
{
    Q_OBJECT
private slots:
    void general_data();
    void general();
    void formatKind_data();
    void formatKind();
    void builtinKind_data();
    void builtinKind();
    void serialDate_data();
    void serialDate();
    void plainFormat_data();
    void plainFormat();
};

void TestCellText::general_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 1.0 << "1";
    QTest::newRow("fraction") << 3.5 << "3.5";
    QTest::newRow("eleven digits") << 12345678901.0 << "12345678901";
    // Fifteen significant digits is the most that is shown in full; the third below also stops at
    // fifteen.
    QTest::newRow("fifteen digits") << 123456789012345.0 << "123456789012345";
    // In binary, 0.1 + 0.2 is slightly above 0.3, and keeping fifteen significant digits rounds
    // the excess away.
    QTest::newRow("binary noise rounded away") << 0.1 + 0.2 << "0.3";
    QTest::newRow("third") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("negative") << -2.5 << "-2.5";
    // Negative zero loses its sign.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("small") << 0.0001 << "0.0001";
    // Below 0.0001 the text switches to E notation with a signed, two-digit exponent, as it does
    // for 1e20 above the digit limit.
    QTest::newRow("tiny") << 0.000015 << "1.5E-05";
    QTest::newRow("huge") << 1e20 << "1E+20";
    // Sixteen digits are more than the fifteen that are kept, so the value falls back to E
    // notation with fifteen significant digits.
    QTest::newRow("sixteen digits") << 9007199254740993.0 << "9.00719925474099E+15";
}

void TestCellText::general()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(generalNumberText(value), text);
}

void TestCellText::formatKind_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<NumberFormatKind>("kind");
    QTest::newRow("General") << "General" << NumberFormatKind::Number;
    QTest::newRow("decimals") << "0.00" << NumberFormatKind::Number;
    QTest::newRow("scientific") << "0.00E+00" << NumberFormatKind::Number;
    QTest::newRow("colour section") << "#,##0;[Red]-#,##0" << NumberFormatKind::Number;
    // Letters inside quotes or after a backslash are literals and never make a code a date.
    QTest::newRow("quoted letters") << "\"days\" 0" << NumberFormatKind::Number;
    QTest::newRow("escaped letter") << "0\\d" << NumberFormatKind::Number;
    QTest::newRow("text") << "@" << NumberFormatKind::Number;
    QTest::newRow("iso date") << "yyyy-mm-dd" << NumberFormatKind::Date;
    QTest::newRow("US date") << "m/d/yy" << NumberFormatKind::Date;
    QTest::newRow("month name") << "mmm" << NumberFormatKind::Date;
    // The bracketed locale tag and the quoted Chinese text are skipped, leaving y, m and d to
    // decide.
    QTest::newRow("Chinese date") << "[$-804]yyyy\"年\"m\"月\"d\"日\"" << NumberFormatKind::Date;
    // A text section after ';' does not change the kind of the first section.
    QTest::newRow("date with text section") << "yyyy-mm-dd;@" << NumberFormatKind::Date;
    QTest::newRow("date and time") << "yyyy-mm-dd hh:mm:ss" << NumberFormatKind::DateTime;
    QTest::newRow("US date and time") << "m/d/yy h:mm" << NumberFormatKind::DateTime;
    QTest::newRow("time") << "h:mm" << NumberFormatKind::Time;
    // An m next to ss means minutes, so this code is a time, not a month.
    QTest::newRow("minutes and seconds") << "mm:ss" << NumberFormatKind::Time;
    QTest::newRow("elapsed hours") << "[h]:mm" << NumberFormatKind::Time;
    QTest::newRow("twelve-hour") << "h:mm AM/PM" << NumberFormatKind::Time;
}

void TestCellText::formatKind()
{
    QFETCH(QString, code);
    QFETCH(NumberFormatKind, kind);
    QCOMPARE(numberFormatKind(code), kind);
}

void TestCellText::builtinKind_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<NumberFormatKind>("kind");
    QTest::newRow("General") << 0 << NumberFormatKind::Number;
    QTest::newRow("0.00") << 2 << NumberFormatKind::Number;
    QTest::newRow("m/d/yyyy") << 14 << NumberFormatKind::Date;
    QTest::newRow("h:mm") << 20 << NumberFormatKind::Time;
    QTest::newRow("m/d/yyyy h:mm") << 22 << NumberFormatKind::DateTime;
    // Built-in id 49 is the text format, which counts as Number.
    QTest::newRow("text") << 49 << NumberFormatKind::Number;
    QTest::newRow("Chinese date") << 57 << NumberFormatKind::Date;
}

void TestCellText::builtinKind()
{
    QFETCH(int, id);
    QFETCH(NumberFormatKind, kind);
    QCOMPARE(builtinNumberFormatKind(id), kind);
}

void TestCellText::serialDate_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<QDate>("origin");
    QTest::addColumn<NumberFormatKind>("kind");
    QTest::addColumn<QString>("text");
    // With the 1900 origin of 1899-12-30, serial 45351 is 2024-02-29.
    const QDate excel(1899, 12, 30);
    QTest::newRow("leap day") << 45351.0 << excel << NumberFormatKind::Date << "2024-02-29";
    QTest::newRow("time dropped from a date") << 45351.75 << excel << NumberFormatKind::Date
                                              << "2024-02-29";
    // A fraction of .572916666657 of a day is 13.75 hours, so the time is 13:45:00 once it is
    // rounded to the second.
    QTest::newRow("date and time") << 45351.572916666657 << excel << NumberFormatKind::DateTime
                                   << "2024-02-29 13:45:00";
    // 0.999999999 of a day is within a second of midnight, so rounding to whole seconds carries
    // into the next date.
    QTest::newRow("rounds into the next day") << 45351.999999999 << excel << NumberFormatKind::DateTime
                                              << "2024-03-01 00:00:00";
    QTest::newRow("time only") << 0.5 << excel << NumberFormatKind::Time << "12:00:00";
    // In the 1904 system, serial 0 is the origin itself.
    QTest::newRow("1904 system") << 0.0 << QDate(1904, 1, 1) << NumberFormatKind::Date
                                 << "1904-01-01";
    // A damaged cell's serial beyond every calendar reads as its number.
    QTest::newRow("serial beyond any calendar") << -3.59822e91 << excel << NumberFormatKind::DateTime
                                                << "-3.59822E+91";
}

void TestCellText::serialDate()
{
    QFETCH(double, serial);
    QFETCH(QDate, origin);
    QFETCH(NumberFormatKind, kind);
    QFETCH(QString, text);
    QCOMPARE(serialDateText(serial, origin, kind), text);
}

void TestCellText::plainFormat_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");  // "General" when the format is not a plain one
    // Each row is named from its code and value, such as "0000 12", so rows stay distinct without
    // written names.
    const auto row = [](const char *code, double value, const char *text) {
        QTest::addRow("%s %g", code, value) << QString::fromUtf8(code) << value << QString::fromUtf8(text);
    };
    row("0000", 12, "0012");
    row("0000", 123456, "123456");
    // The sign goes in front of the zero padding.
    row("0000", -5, "-0005");
    row("0000", 0, "0000");
    row("000000", 345, "000345");
    // The value is rounded to whole digits before it is padded, so 12.6 becomes 0013.
    row("0000", 12.6, "0013");
    row("\"S\"000", 7, "S007");
    row("000\"号\"", 7, "007号");
    row("\\A00", 7, "A07");
    row("0.00", 3.5, "3.50");
    // 1.005 and 2.345 lie just below their halves in binary, yet they round up as their decimal
    // digits suggest.
    row("0.00", 1.005, "1.01");
    row("0.00", 2.345, "2.35");
    row("0.##", 3.5, "3.5");
    row("0.0#", 3, "3.0");
    // A # with no digit to show leaves nothing, so zero prints as an empty string.
    row("#", 0, "");
    row("#,##0", 1234567, "1,234,567");
    row("#,##0.00", 1234.5, "1,234.50");
    // Grouping applies to the padding zeros too, so 12 becomes 0,012.
    row("0,000", 12, "0,012");
    row("0.", 12, "12.");
    // An unquoted '-' between digit groups makes the code not plain.
    row("000-000", 123456, "General");
    row("0", 1e20, "1E+20");
    // anything else reads as General
    row("General", 12, "General");
    row("0%", 0.5, "General");
    row("0.00E+00", 12345, "General");
    row("[Red]0000", 12, "General");
    row("0000;-0000", 12, "General");
    row("# ?/?", 0.5, "General");
    row("#,", 12000, "General");
    row("@", 12, "General");
    row("\"文字\"", 12, "General");
    row("yyyy-mm-dd", 12, "General");
}

void TestCellText::plainFormat()
{
    QFETCH(QString, code);
    QFETCH(double, value);
    QFETCH(QString, text);
    const std::optional<PlainNumberFormat> format = PlainNumberFormat::parse(code);
    // parse gives no value for a code it does not accept, and the test writes General in its
    // place.
    QCOMPARE(format ? format->text(value) : QStringLiteral("General"), text);
}

QTEST_GUILESS_MAIN(TestCellText)
#include "tst_celltext.moc"

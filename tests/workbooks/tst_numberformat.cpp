/*
 * Data-driven Qt tests of NumberFormat, which turns a number-format code plus a number or text
 * into the string a cell shows. Each `_data` slot fills a table of rows, and its partner slot
 * fetches one row, builds a NumberFormat from the code and compares `text()` with the expected
 * string. `builtin` first maps a numeric id to a code with `builtinNumberFormatCode`.
 * `closestFraction` checks the fraction chooser against a brute-force search, and `hostile` checks
 * that broken codes and extreme values still give output of bounded length.
 */
#include "workbooks/numberformat.h"

#include <QTest>
#include <cmath>

// QtTest runs each private slot as a test, and for a slot X with a companion X_data it runs X once
// per row that X_data adds.
class TestNumberFormat : public QObject
{
    Q_OBJECT
private slots:
    void number_data();
    void number();
    void text_data();
    void text();
    void builtin_data();
    void builtin();
    void closestFraction();
    void hostile_data();
    void hostile();
};

namespace {

// Serial of a date and time in the 1900 system.
double serial(int y, int m, int d, int h = 0, int min = 0, double s = 0)
{
    // Days are counted from 1899-12-30, so serial(1899, 12, 31, 12) is 1.5 and serial(2024, 3, 1)
    // is 45352; the time of day adds seconds over 86400, so 15:04:05 adds 54245 / 86400, about
    // 0.6278.
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (h * 3600 + min * 60 + s) / 86400.0;
}

} // namespace

void TestNumberFormat::number_data()
{
    // These column names and types must match the QFETCH calls in number(), or the fetch fails at
    // run time.
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // General
    QTest::newRow("General") << "General" << 1234.5 << "1234.5";
    // 0.1 + 0.2 is not exactly 0.3 as a double, and the expected "0.3" means that binary noise
    // must not reach the text.
    QTest::newRow("General noise") << "General" << 0.1 + 0.2 << "0.3";
    QTest::newRow("General negative") << "General" << -2.5 << "-2.5";
    // General switches to scientific form for large magnitudes: 1e20 shows as "1E+20", not as
    // twenty-one digits.
    QTest::newRow("General huge") << "General" << 1e20 << "1E+20";
    QTest::newRow("empty code") << "" << 7.0 << "7";
    QTest::newRow("General with text") << "General\" kg\"" << 3.0 << "3 kg";

    // digits
    QTest::newRow("0") << "0" << 2.5 << "3";
    // The double nearest 1.005 lies just below it, yet "1.01" is expected, so rounding must not
    // work on the raw binary value alone.
    QTest::newRow("0.00") << "0.00" << 1.005 << "1.01";
    QTest::newRow("0.00 pads") << "0.00" << 3.0 << "3.00";
    QTest::newRow("zero fill") << "0000" << 42.0 << "0042";
    QTest::newRow("thousands") << "#,##0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("thousands small") << "#,##0" << 12.0 << "12";
    QTest::newRow("thousands negative") << "#,##0" << -1234.0 << "-1,234";
    // With only # placeholders, zero prints no digits at all and the cell is empty.
    QTest::newRow("hash zero") << "#,###" << 0.0 << "";
    QTest::newRow("hash fraction") << "#.##" << 0.5 << ".5";
    QTest::newRow("hash point left") << "#.##" << 5.0 << "5.";
    QTest::newRow("hash zero no point") << "#.##" << 0.0 << "";
    QTest::newRow("optional decimals") << "0.0#" << 2.5 << "2.5";
    QTest::newRow("optional decimals used") << "0.0#" << 2.567 << "2.57";
    // Each unused ? becomes a space: 2.5 fills one of the three decimal places, so two spaces
    // follow.
    QTest::newRow("question marks") << "0.0??" << 2.5 << "2.5  ";
    QTest::newRow("question whole") << "???0" << 5.0 << "   5";
    QTest::newRow("no whole placeholder") << ".00" << 1.5 << "1.50";
    // Digits fill the placeholders from the right around the literal: 1234567 spread over 000-0000
    // gives 123-4567.
    QTest::newRow("literal in digits") << "000-0000" << 1234567.0 << "123-4567";
    QTest::newRow("more digits than places") << "00" << 12345.0 << "12345";
    QTest::newRow("quoted prefix") << "\"¥\"#,##0.00" << 12.5 << "¥12.50";
    QTest::newRow("escaped prefix") << "\\S000" << 7.0 << "S007";
    QTest::newRow("minus before prefix") << "\"¥\"0.00" << -12.5 << "-¥12.50";
    QTest::newRow("currency tag") << "[$¥-804]#,##0.00" << 1234.5 << "¥1,234.50";
    QTest::newRow("euro tag") << "#,##0.00 [$€-407]" << 3.0 << "3.00 €";
    QTest::newRow("skip width") << "0_)" << 5.0 << "5 ";
    QTest::newRow("fill ignored") << "* #,##0" << 1000.0 << "1,000";
    // Each trailing comma divides by 1000: 12345 becomes 12.345 and shows as "12", and two commas
    // make 12345678 into 12.345678, shown as "12.3".
    QTest::newRow("scale thousands") << "0," << 12345.0 << "12";
    QTest::newRow("scale millions") << "0.0,," << 12345678.0 << "12.3";
    // The inner comma groups and the trailing one scales: 12345678 / 1000 is 12345.678, which
    // rounds to 12346 and is then grouped.
    QTest::newRow("grouping and scale") << "#,##0," << 12345678.0 << "12,346";
    // % multiplies by 100 before rounding: 0.256 becomes 25.6, shown as "26%".
    QTest::newRow("percent") << "0%" << 0.256 << "26%";
    QTest::newRow("percent decimals") << "0.00%" << 0.12345 << "12.35%";
    // Only the first 15 significant digits are kept, rounded (…345678 becomes …346), and zeros
    // fill the rest of the whole part.
    QTest::newRow("big digits") << "0" << 1.2345678901234567e20 << "123456789012346000000";
    // -0.001 rounds to zero, and the expected text carries no minus sign; the next row shows the
    // same after scaling.
    QTest::newRow("rounds to zero, no sign") << "0.00" << -0.001 << "0.00";
    QTest::newRow("scaled to zero, no sign") << "0,," << -1234.0 << "0";
    // Rounding 9.96 to one decimal carries into a new whole digit.
    QTest::newRow("round up carries") << "0.0" << 9.96 << "10.0";

    // sections
    QTest::newRow("negative section") << "0.00;(0.00)" << -3.5 << "(3.50)";
    QTest::newRow("negative section positive") << "0.00;(0.00)" << 3.5 << "3.50";
    // With two sections, zero takes the first one.
    QTest::newRow("zero in first of two") << "0;(0)" << 0.0 << "0";
    QTest::newRow("zero section") << "0;-0;\"zero\"" << 0.0 << "zero";
    QTest::newRow("red negative") << "#,##0.00;[Red]-#,##0.00" << -1234.5 << "-1,234.50";
    // Colour tags add no text, and the negative section has no minus, so -4 shows as "4".
    QTest::newRow("colour number") << "[Color10]0;[Blue]0" << -4.0 << "4";
    QTest::newRow("text section unused") << "0;-0;0;\"t\"@" << 5.0 << "5";
    // An empty negative section shows negatives as an empty cell.
    QTest::newRow("empty negative section") << "0;;0" << -5.0 << "";
    QTest::newRow("boolean true") << "\"TRUE\";\"TRUE\";\"FALSE\"" << 1.0 << "TRUE";
    QTest::newRow("boolean false") << "\"TRUE\";\"TRUE\";\"FALSE\"" << 0.0 << "FALSE";
    QTest::newRow("semicolon in quotes") << "0\" ;\"" << 1.0 << "1 ;";

    // conditions
    QTest::newRow("condition big") << "[>=100]\"big\" 0;[<0]\"neg\" 0;0.0" << 150.0 << "big 150";
    QTest::newRow("condition negative") << "[>=100]\"big\" 0;[<0]\"neg\" 0;0.0" << -3.0 << "neg 3";
    QTest::newRow("condition else") << "[>=100]\"big\" 0;[<0]\"neg\" 0;0.0" << 7.0 << "7.0";
    QTest::newRow("condition less than zero") << "[<0]\"minus\";\"plus\"" << -1.0 << "minus";
    // Here -5 fails [>100] and falls to the second section, which keeps its minus, giving "-5.0".
    QTest::newRow("condition keeps minus") << "[>100]0;0.0" << -5.0 << "-5.0";

    // scientific
    QTest::newRow("exponent") << "0.00E+00" << 12345.0 << "1.23E+04";
    QTest::newRow("exponent small") << "0.00E+00" << 0.000123 << "1.23E-04";
    QTest::newRow("exponent minus form") << "0.0E-0" << 12345.0 << "1.2E4";
    QTest::newRow("exponent zero") << "0.00E+00" << 0.0 << "0.00E+00";
    // The mantissa 9.99 rounds to 10.0, so the exponent must grow: 1.0E+06.
    QTest::newRow("exponent rounds up") << "0.0E+00" << 9.99e5 << "1.0E+06";
    // With ##0 before the point, the exponent is a multiple of three: 12345 is 12.345E+3.
    QTest::newRow("engineering") << "##0.0E+0" << 12345.0 << "12.3E+3";
    QTest::newRow("exponent negative") << "0.00E+00" << -12345.0 << "-1.23E+04";

    // fractions
    QTest::newRow("fraction") << "# ?/?" << 1.5 << "1 1/2";
    // Among denominators up to 99, the expected numerator and denominator for 0.14159 are 14/99,
    // about 0.1414.
    QTest::newRow("fraction two digits") << "# ?\?/?\?" << 3.14159 << "3 14/99";
    // A fixed denominator is kept, not reduced: 0.3 × 8 = 2.4 gives 2/8.
    QTest::newRow("fraction fixed") << "# ?/8" << 2.3 << "2 2/8";
    // A whole part of zero under # prints nothing, leaving the leading space.
    QTest::newRow("fraction hundredths") << "# ?\?/100" << 0.37 << " 37/100";
    // Without a whole-number placeholder, the whole part folds into an improper fraction: 1.75 is
    // 7/4.
    QTest::newRow("improper") << "?/?" << 1.75 << "7/4";
    // When there is no fractional remainder, the fraction part is shown as blank padding after the
    // whole number.
    QTest::newRow("fraction whole") << "# ?/?" << 3.0 << "3    ";
    QTest::newRow("fraction zero") << "# ?/?" << 0.0 << "0    ";
    QTest::newRow("fraction fixed zero") << "# ?\?/100" << 0.0 << "0    ";
    // The improper form shows zero as 0/1 rather than padding.
    QTest::newRow("improper zero") << "?/?" << 0.0 << "0/1";
    QTest::newRow("fraction negative") << "# ?/?" << -0.25 << "- 1/4";

    // dates and times
    const double when = serial(2024, 3, 1, 15, 4, 5);  // a Friday afternoon
    QTest::newRow("iso date") << "yyyy-mm-dd" << when << "2024-03-01";
    QTest::newRow("short year") << "yy/m/d" << when << "24/3/1";
    // [$-409] picks English names; without a tag, the Chinese names in the next rows are used;
    // mmmmm is the month's first letter.
    QTest::newRow("month names en") << "[$-409]mmm mmmm mmmmm" << when << "Mar March M";
    QTest::newRow("day names en") << "[$-409]ddd dddd" << when << "Fri Friday";
    QTest::newRow("month names zh") << "mmm mmmm" << when << "3月 三月";
    QTest::newRow("day names zh") << "ddd dddd aaaa" << when << "五 星期五 星期五";
    QTest::newRow("chinese date") << "[$-804]yyyy\"年\"m\"月\"d\"日\"" << when << "2024年3月1日";
    QTest::newRow("time") << "hh:mm:ss" << when << "15:04:05";
    // After h, or before ss (next row), mm means minutes, not months.
    QTest::newRow("minutes not months") << "h:mm" << when << "15:04";
    QTest::newRow("minutes before seconds") << "mm:ss" << when << "04:05";
    QTest::newRow("date and time") << "yyyy-mm-dd hh:mm" << when << "2024-03-01 15:04";
    QTest::newRow("am pm en") << "[$-409]h:mm AM/PM" << when << "3:04 PM";
    QTest::newRow("am pm zh") << "h:mm AM/PM" << when << "3:04 下午";
    // Half past midnight shows hour 12 in the twelve-hour clock.
    QTest::newRow("a p") << "h:mm A/P" << serial(2024, 3, 1, 0, 30) << "12:30 a";
    QTest::newRow("shang wu xia wu") << "上午/下午h\"时\"mm\"分\"" << serial(2024, 3, 1, 9, 5) << "上午9时05分";
    // Bracketed units are not wrapped at a day: 1815 minutes is 30:15:00, 0.05 day is 72 minutes,
    // and 0.01 day is 864 seconds.
    QTest::newRow("elapsed hours") << "[h]:mm:ss" << (30 * 60 + 15) / 1440.0 << "30:15:00";
    QTest::newRow("elapsed minutes") << "[mm]:ss" << 0.05 << "72:00";
    QTest::newRow("elapsed seconds") << "[s]" << 0.01 << "864";
    QTest::newRow("negative duration") << "[h]:mm" << -0.5 << "-12:00";
    QTest::newRow("negative seconds") << "[s]" << -0.01 << "-864";
    // Elapsed time rounds to whole seconds: just over 86399.5 seconds becomes 86400, shown as
    // 24:00:00.
    QTest::newRow("elapsed rounds") << "[h]:mm:ss" << (86399.5 + 1e-6) / 86400 << "24:00:00";
    QTest::newRow("tenths") << "mm:ss.0" << 1.25 / 86400 << "00:01.2";
    QTest::newRow("hundredths") << "hh:mm:ss.00" << (3600 + 0.125) / 86400 << "01:00:00.12";
    // Clock seconds are cut, not rounded, so 59.6 stays 59 and never rolls into the next day.
    QTest::newRow("seconds cut") << "h:mm:ss" << serial(2024, 3, 1, 23, 59, 59.6) << "23:59:59";
    // The value lies a hair below 10:00, yet shows 10:00:00, so binary noise is absorbed before
    // cutting.
    QTest::newRow("binary noise") << "h:mm:ss" << 10 / 24.0 - 1e-16 << "10:00:00";
    QTest::newRow("minutes not rounded") << "h:mm" << serial(2024, 3, 1, 10, 30, 45) << "10:30";
    // Serial 0 is the epoch that serial() counts from.
    QTest::newRow("serial zero") << "yyyy-mm-dd" << 0.0 << "1899-12-30";
    QTest::newRow("long date system") << "[$-F800]dddd, mmmm dd, yyyy" << when << "2024年3月1日　星期五";
    QTest::newRow("dot in date") << "yyyy.mm.dd" << when << "2024.03.01";

    // Chinese numerals, as LibreOffice shows them under zh-CN
    QTest::newRow("DBNum1") << "[DBNum1]0" << 1234.5678 << "一千二百三十五";
    // With a digit code the minus is full-width; the General rows below keep an ASCII minus.
    QTest::newRow("DBNum1 negative") << "[DBNum1]0" << -1234.5678 << "－一千二百三十五";
    QTest::newRow("DBNum1 zero") << "[DBNum1]0" << 0.0 << "〇";
    // Under DBNum1, a leading ten keeps its 一: 12 is 一十二.
    QTest::newRow("DBNum1 ten") << "[DBNum1]0" << 12.0 << "一十二";
    QTest::newRow("DBNum1 zero inside") << "[DBNum1]0" << 102.0 << "一百〇二";
    QTest::newRow("DBNum1 zero after wan") << "[DBNum1]0" << 10200.0 << "一万〇二百";
    // A run of zeros inside the number shows as a single 〇: 100000001 is 一亿 followed by 0001,
    // written 一亿〇一.
    QTest::newRow("DBNum1 zero group") << "[NatNum4]General" << 100000001.0 << "一亿〇一";
    QTest::newRow("DBNum1 across groups") << "[NatNum4]General" << 1000010.0 << "一百万〇一十";
    QTest::newRow("DBNum1 zhao") << "[NatNum4]General" << 1234567890123.0 << "一兆二千三百四十五亿六千七百八十九万〇一百二十三";
    // With General, decimals stay, written digit by digit after a full-width point.
    QTest::newRow("DBNum1 General") << "[DBNum1][$-804]General" << 1234.5678 << "一千二百三十四．五六七八";
    QTest::newRow("DBNum1 General negative") << "[DBNum1][$-804]General" << -1234.5678 << "-一千二百三十四．五六七八";
    QTest::newRow("DBNum1 decimals") << "[DBNum1]0.00" << 3.5 << "三．五〇";
    QTest::newRow("DBNum1 no grouping") << "[DBNum1]#,##0" << 1234.5678 << "一千二百三十五";
    // The percent scaling still applies: 12 becomes 1200 before it is spelled out.
    QTest::newRow("DBNum1 percent") << "[DBNum1]0%" << 12.0 << "一千二百%";
    QTest::newRow("DBNum1 literal text") << "[DBNum1]\"第\"0\"名\"" << 2.0 << "第二名";
    QTest::newRow("DBNum1 literal minus") << "[DBNum1]-0" << 2.0 << "－二";
    QTest::newRow("DBNum1 fraction") << "[DBNum1]# ?/?" << 1.5 << "一 一/二";
    QTest::newRow("DBNum1 fraction zero") << "[DBNum1]# ?/?" << 0.0 << "〇    ";
    QTest::newRow("DBNum1 padding dropped") << "[DBNum1]000" << 12.0 << "一十二";
    QTest::newRow("DBNum1 padding zero") << "[DBNum1]000" << 0.0 << "〇";
    QTest::newRow("DBNum1 padding after text") << "[DBNum1]0000-0000" << 102.0 << "〇－〇一百〇二";
    QTest::newRow("DBNum1 bare point") << "[DBNum1]#.##" << 12.0 << "一十二";
    QTest::newRow("DBNum1 no digits") << "[DBNum1]#.##" << 0.0 << "";
    // Exponent formats keep Arabic digits under DBNum1.
    QTest::newRow("DBNum1 exponent stays") << "[DBNum1]0.0E+00" << 45292.25 << "4.5E+04";
    QTest::newRow("DBNum2") << "[DBNum2]0" << 1234.5678 << "壹仟贰佰叁拾伍";
    QTest::newRow("DBNum2 negative") << "[DBNum2]0" << -1234.5678 << "负壹仟贰佰叁拾伍";
    QTest::newRow("DBNum2 zero inside") << "[DBNum2]0" << 102.0 << "壹佰零贰";
    QTest::newRow("DBNum2 decimals") << "[DBNum2]0.00" << 1234.5678 << "壹仟贰佰叁拾肆点伍柒";
    QTest::newRow("DBNum2 General") << "[DBNum2][$-804]General" << 3.5 << "叁点伍";
    // DBNum3 uses full-width Arabic digits, with a full-width comma for grouping.
    QTest::newRow("DBNum3") << "[DBNum3]0" << -1234.5678 << "－１２３５";
    QTest::newRow("DBNum3 grouping") << "[DBNum3]#,##0" << 45292.25 << "４５，２９２";
    // NatNum1 writes each digit separately, with no unit words.
    QTest::newRow("NatNum1") << "[NatNum1]0" << 102.0 << "一〇二";
    QTest::newRow("NatNum1 grouping") << "[NatNum1]#,##0.00" << 1234567890123.0 << "一、二三四、五六七、八九〇、一二三．〇〇";
    QTest::newRow("NatNum2") << "[NatNum2]#,##0.00" << -0.25 << "负零点贰伍";
    QTest::newRow("NatNum5") << "[NatNum5]General" << 1010.0 << "壹仟零壹拾";
    QTest::newRow("NatNum6") << "[NatNum6]General" << 101.0 << "１百０１";
    // NatNum7 drops leading ones and zero markers: 1000010 is 百万十.
    QTest::newRow("NatNum7") << "[NatNum7]General" << 1000010.0 << "百万十";
    QTest::newRow("NatNum7 ten") << "[NatNum7]General" << 10.05 << "十．〇五";
    QTest::newRow("NatNum7 zero") << "[NatNum7]0" << 0.0 << "";
    QTest::newRow("NatNum7 one wan") << "[NatNum7]General" << 10001.0 << "万一";
    QTest::newRow("NatNum8") << "[NatNum8]General" << 1234567890123.0 << "兆贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万佰贰拾叁";
    // The byte above the locale id selects numerals; the expected texts match NatNum1's
    // digit-by-digit style here, capitals on the next row and full-width digits after it.
    QTest::newRow("numerals in the locale tag") << "[$-1E000804]#,##0.00" << 10200.5 << "一〇、二〇〇．五〇";
    QTest::newRow("capitals in the locale tag") << "[$-1F000804]0.0" << -0.25 << "负零点叁";
    QTest::newRow("full width in the locale tag") << "[$-20000804]hh:mm" << 0.25 << "０６:００";
    // An English locale tag keeps Arabic digits despite DBNum1.
    QTest::newRow("other language's numerals") << "[DBNum1][$-409]0" << 12.0 << "12";
    const double autumn = serial(2024, 10, 20, 6, 0, 0);
    // The year is written digit by digit while the month and day take unit words.
    QTest::newRow("DBNum1 date") << "[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"" << autumn << "二〇二四年十月二十日";
    QTest::newRow("DBNum1 date and time") << "[DBNum1]yyyy-mm-dd hh:mm:ss" << serial(1899, 12, 31, 12, 10, 5)
                                          << "一八九九-十二-三十一 一二:一〇:〇五";
    QTest::newRow("DBNum1 time alone") << "[DBNum1]hh:mm:ss" << serial(2024, 3, 1, 15, 7, 18) << "一十五:七:一十八";
    QTest::newRow("DBNum1 elapsed") << "[DBNum1][h]:mm" << 1.5 + 10 / 1440.0 << "三十六:一十";
    QTest::newRow("DBNum1 am pm") << "[DBNum1]h:mm AM/PM" << 0.5 + 10 / 1440.0 << "一十二:一十 下午";
    // The month abbreviation keeps Arabic digits even under DBNum1.
    QTest::newRow("DBNum1 month abbr stays") << "[DBNum1]yyyy\"年\"mmm" << autumn << "二〇二四年10月";
    QTest::newRow("DBNum2 date") << "[DBNum2]yyyy\"年\"m\"月\"d\"日\"" << serial(2023, 11, 11) << "贰零贰叁年拾壹月拾壹日";
    QTest::newRow("DBNum2 time alone") << "[DBNum2]hh:mm:ss" << 0.5 + 10 / 1440.0 + 5 / 86400.0 << "壹拾贰:壹拾:伍";
    QTest::newRow("DBNum3 date and time") << "[DBNum3]yyyy-mm-dd hh:mm:ss" << autumn << "２０２４-１０-２０ ０６:００:００";
    QTest::newRow("NatNum4 date stays") << "[NatNum4]yyyy\"年\"m\"月\"d\"日\"" << autumn << "2024年10月20日";
    // Under NatNum7 the zero minutes print nothing, leaving only the colon.
    QTest::newRow("NatNum7 time alone") << "[NatNum7]hh:mm" << 0.25 << "六:";

    // eras, quarters and weeks
    QTest::newRow("era year two digits") << "[$-804]e" << when << "24";
    QTest::newRow("era year") << "ee" << when << "2024";
    QTest::newRow("era short") << "[$-804]gg" << when << "";
    QTest::newRow("era full") << "[$-804]ggge\"年\"m\"月\"d\"日\"" << when << "公元24年3月1日";
    QTest::newRow("era en") << "[$-409]g" << when << "CE";
    // The Republic of China year is 2024 − 1911 = 113; for 1900 (next row) it is 12 years before
    // it.
    QTest::newRow("Republic of China year") << "[$-404]gge\"年\"m\"月\"d\"日\"" << when << "民國113年3月1日";
    QTest::newRow("before the Republic") << "[$-404]ggge" << serial(1900, 1, 1) << "中華民國前12";
    QTest::newRow("Republic keeps yyyy") << "[$-404]yyyy" << when << "2024";
    // Reiwa began in 2019, so 2024 is year 6.
    QTest::newRow("Japanese era") << "[$-411]ggge\"年\"" << when << "令和6年";
    // Heisei begins on 1989-01-08, while the day before is still Showa 64.
    QTest::newRow("Japanese era first day") << "[$-411]gg ee" << serial(1989, 1, 8) << "平 01";
    QTest::newRow("Japanese era last day") << "[$-411]g e" << serial(1989, 1, 7) << "S 64";
    QTest::newRow("Taisho begins") << "[$-411]ggge" << serial(1912, 7, 30) << "大正1";
    QTest::newRow("quarter") << "yyyy Q" << autumn << "2024 Q4";
    QTest::newRow("quarter long") << "QQ" << autumn << "第4季度";
    // 2024-10-20 falls in ISO week 42, and 2010-01-03 belongs to the last week, 53, of 2009.
    QTest::newRow("week") << "WW" << autumn << "42";
    QTest::newRow("week of the year before") << "WW" << serial(2010, 1, 3) << "53";
    // Under [$-409] weeks start on Sunday, and the week holding 1 January is week 1, so 2021-12-31
    // is week 1 of 2022.
    QTest::newRow("week in the US") << "[$-409]WW" << autumn << "43";
    QTest::newRow("US week holding 1 January") << "[$-409]WW" << serial(2021, 12, 31) << "1";
    QTest::newRow("US week at the year's end") << "[$-409]WW" << serial(1899, 12, 30) << "52";
    QTest::newRow("quarter en") << "[$-409]QQ" << autumn << "4th quarter";
    QTest::newRow("DBNum1 quarter and week") << "[DBNum1]Q WW" << autumn << "Q四 四二";
}

void TestNumberFormat::number()
{
    QFETCH(QString, code);
    QFETCH(double, value);
    QFETCH(QString, text);
    // A fresh NumberFormat is built for each row, so no state carries between cases.
    QCOMPARE(NumberFormat(code).text(value), text);
}

void TestNumberFormat::text_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Number sections leave text unchanged; only an @ section formats text, whether it is the
    // fourth, the only one, or the second.
    QTest::newRow("General") << "General" << "甲" << "甲";
    QTest::newRow("number format leaves text") << "0.00" << "甲" << "甲";
    QTest::newRow("at") << "@" << "甲" << "甲";
    QTest::newRow("fourth section") << "0;-0;0;\"名:\"@" << "甲" << "名:甲";
    QTest::newRow("lone text section") << "\"[\"@\"]\"" << "甲" << "[甲]";
    QTest::newRow("second section text") << "0.00;@\"号\"" << "甲" << "甲号";
}

void TestNumberFormat::text()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(NumberFormat(code).text(text), shown);
}

// These rows check the code each built-in id maps to; the unknown id 200 falls back to
// General-style output.
void TestNumberFormat::builtin_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const double when = serial(2024, 3, 1, 15, 4, 5);
    QTest::newRow("0 General") << 0 << 1.5 << "1.5";
    QTest::newRow("4") << 4 << 1234.5 << "1,234.50";
    QTest::newRow("10 percent") << 10 << 0.5 << "50.00%";
    QTest::newRow("11 exponent") << 11 << 1234.0 << "1.23E+03";
    QTest::newRow("12 fraction") << 12 << 0.5 << " 1/2";
    QTest::newRow("14 date") << 14 << when << "2024/3/1";
    QTest::newRow("20 time") << 20 << when << "15:04";
    QTest::newRow("22 date time") << 22 << when << "2024/3/1 15:04";
    QTest::newRow("31 chinese date") << 31 << when << "2024年3月1日";
    QTest::newRow("33 chinese time") << 33 << when << "15时04分05秒";
    QTest::newRow("46 elapsed") << 46 << 1.25 << "30:00:00";
    QTest::newRow("49 text") << 49 << 3.0 << "3";
    QTest::newRow("56 chinese am pm") << 56 << when << "下午3时04分05秒";
    QTest::newRow("58") << 58 << when << "3月1日";
    QTest::newRow("unknown id") << 200 << 2.25 << "2.25";
}

void TestNumberFormat::builtin()
{
    QFETCH(int, id);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberFormat(builtinNumberFormatCode(id)).text(value), text);
}

// The fraction shown is as close as any with a denominator of three digits.
void TestNumberFormat::closestFraction()
{
    // No whole-number placeholder and up to three ? in the denominator, so each shown fraction is
    // improper with a denominator of 1 to 999.
    const NumberFormat format(QStringLiteral("?/???"));
    quint32 seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        // A fixed seed and unsigned arithmetic, which wraps modulo 2³², give the same 2000 values
        // on every run.
        seed = seed * 1103515245u + 12345u;
        // The values lie in [0, 3) in steps of 1e-6.
        const double f = double(seed % 1000000) / 1000000.0 * 3;
        const QString shown = format.text(f);
        const qsizetype slash = shown.indexOf(QLatin1Char('/'));
        QVERIFY2(slash > 0, qPrintable(shown));
        // The ? placeholders pad with spaces, so both parts are trimmed before they are parsed.
        const double n = shown.left(slash).trimmed().toDouble();
        const double d = shown.mid(slash + 1).trimmed().toDouble();
        QVERIFY(d >= 1 && d <= 999);
        // For each denominator k, round(f × k) is the best numerator; the starting value 1 exceeds
        // any error, since k = 1 already gives at most 0.5.
        double best = 1;
        for (int k = 1; k <= 999; ++k)
            best = std::min(best, std::fabs(f - std::round(f * k) / k));
        // The small tolerance absorbs floating-point error in n / d.
        QVERIFY2(std::fabs(f - n / d) <= best + 1e-12, qPrintable(QStringLiteral("%1 shown as %2").arg(f).arg(shown)));
    }
}

// Codes and values from a damaged or hostile file end in bounded text.
void TestNumberFormat::hostile_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    // "" gives an empty but non-null QString, while QString() is null; a null text skips the
    // comparison and checks only the length.
    QTest::addColumn<QString>("text");  // null: only bounded
    // An unclosed quote runs as literal text to the end of the code.
    QTest::newRow("open quote") << "0\"abc" << 1.0 << "1abc";
    QTest::newRow("open bracket") << "0[" << 1.0 << "1[";
    QTest::newRow("empty condition") << "[<]0" << 2.0 << "2";
    QTest::newRow("empty currency") << "[$]0" << 2.0 << "2";
    // With no exponent digits, 12 shows as "1E+1".
    QTest::newRow("exponent without digits") << "0E+" << 12.0 << "1E+1";
    QTest::newRow("lone slash") << "/" << 3.0 << "/";
    QTest::newRow("many semicolons") << ";;;;;;;;" << 3.0 << "";
    QTest::newRow("huge number in digits") << "#,##0.00" << 1e308 << QString();
    QTest::newRow("huge percent") << "0%%%%%%%%%%%%" << 1e308 << QString();
    QTest::newRow("huge in Chinese numerals") << "[DBNum2]#,##0.00" << 1e308 << QString();
    QTest::newRow("many digits in Chinese numerals") << "[NatNum4]" + QString(20000, QLatin1Char('0')) << 1.0 << QString();
    QTest::newRow("numerals out of range") << "[NatNum99]0" << 12.0 << "12";
    QTest::newRow("far date in an era") << "[$-411]ggge" << -9.9e6 << QString();
    QTest::newRow("huge exponent") << "0.00E+00" << 1e308 << "1.00E+308";
    QTest::newRow("tiny exponent") << "0.00E+00" << 5e-324 << "4.94E-324";
    QTest::newRow("huge fraction") << "?/?????" << 1e300 << "1E+300";
    QTest::newRow("huge date") << "yyyy-mm-dd" << 1e300 << "1E+300";
    QTest::newRow("negative date") << "yyyy-mm-dd" << -1.0 << "1899-12-29";
    QTest::newRow("wide elapsed") << "[" + QString(5000, QLatin1Char('h')) + "]" << 1.0 << QString();
    QTest::newRow("many placeholders") << QString(20000, QLatin1Char('0')) << 1.0 << QString();
    // NaN gives an empty cell.
    QTest::newRow("not a number") << "0.00" << std::nan("") << "";
}

void TestNumberFormat::hostile()
{
    QFETCH(QString, code);
    QFETCH(double, value);
    QFETCH(QString, text);
    const QString shown = NumberFormat(code).text(value);
    // Every result must stay within 32767 characters, the same bound as the text check below.
    QVERIFY(shown.size() <= 32767);
    if (!text.isNull())
        QCOMPARE(shown, text);
    // a text section repeated without end stays within a cell's size
    const QString ats = QStringLiteral("0;0;0;") + QString(10000, QLatin1Char('@'));
    // If each @ copied the whole 32767-character text, 10000 of them would give 327,670,000
    // characters; the result must still fit the bound.
    QVERIFY(NumberFormat(ats).text(QString(32767, QLatin1Char('x'))).size() <= 32767);
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"

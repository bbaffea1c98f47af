// How a workbook cell reads as text, whatever file format held it: numbers as a
// spreadsheet shows them in the General format, dates as yyyy-mm-dd.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

// Up to 15 significant digits, no trailing zeros, no exponent below 1e15 and
// above 1e-5 (1, 3.5, 12345678901, 0.3 for 0.1 + 0.2); otherwise "1E+20" style.
QString generalNumberText(double value);

// What a number format shows: the plain number, or a date and/or time.
enum class NumberFormatKind { Number, Date, DateTime, Time };

// Kind of a number format code such as "yyyy-mm-dd" or "[$-804]h:mm AM/PM";
// quoted text, escapes and [...] parts are not looked at.
NumberFormatKind numberFormatKind(const QString &code);

// Kind of a built-in number format of the Excel 2007+ format, by its identifier.
NumberFormatKind builtinNumberFormatKind(int id);

// A date serial number (days since origin, the fraction being the time of day)
// as "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" or "hh:mm:ss", to the nearest second.
QString serialDateText(double serial, const QDate &origin, NumberFormatKind kind);

// An ISO 8601 duration ("PT13H45M00S", as OpenDocument stores times) as
// "hh:mm:ss"; other text as it stands.
QString durationText(QStringView iso);

// An ISO 8601 date or date and time as "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss"
// (a time of 00:00:00 is left out); other text as it stands.
QString isoDateText(QStringView iso);

// A number format that only places digits: 0 and # placeholders, one decimal
// point, thousands commas between the digits and literal text in quotes (or
// after a backslash), such as "0000", "0.00", "#,##0" or "\"S\"000". Cells in
// such a format read as the format shows them; every other format (several
// sections, percent, exponent, fractions, colours, dates) reads as General.
class PlainNumberFormat
{
public:
    // Nothing when code is not such a format.
    static std::optional<PlainNumberFormat> parse(const QString &code);
    // The text the format shows for value; General for values too large to
    // show digit by digit.
    QString text(double value) const;

private:
    struct Part {
        enum Kind { Zero, Hash, Literal } kind;
        QString literal;
    };
    std::vector<Part> m_integer;   // placeholders and literals before the point
    std::vector<Part> m_fraction;  // after it
    bool m_point = false;
    bool m_grouping = false;
};

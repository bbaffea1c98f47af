// How a workbook cell reads as text, whatever file format held it: numbers as a
// spreadsheet shows them in the General format, dates as yyyy-mm-dd.
#pragma once

#include <QDate>
#include <QString>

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

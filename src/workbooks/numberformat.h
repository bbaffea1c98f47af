// The text a spreadsheet shows for a cell under its number format code, such
// as "#,##0.00;[Red]-#,##0.00", "yyyy\"年\"m\"月\"d\"日\"", "[h]:mm:ss",
// "# ?/?" or "\"TRUE\";\"TRUE\";\"FALSE\"". One renderer for every workbook
// format, so a cell reads the same whichever program wrote the file.
#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class NumberFormat
{
public:
    // The General format.
    NumberFormat();
    // Parsed once; a code that makes no sense reads as General where it fails.
    explicit NumberFormat(const QString &code);
    ~NumberFormat();
    NumberFormat(const NumberFormat &);
    NumberFormat &operator=(const NumberFormat &);
    NumberFormat(NumberFormat &&) noexcept;
    NumberFormat &operator=(NumberFormat &&) noexcept;

    // A number, a date or time being a serial count of days from origin.
    QString text(double value, const QDate &origin = QDate(1899, 12, 30)) const;
    // A text cell: placed by the text section when the code has one.
    QString text(const QString &string) const;

    bool isGeneral() const;
    bool hasTextSection() const;
    // The decimal point and thousands separator numbers are shown with (a
    // point and a comma unless a language's own are set).
    void setSeparators(QChar decimal, QChar group);

    struct Section;

private:
    std::shared_ptr<const std::vector<Section>> m_sections;  // empty: General
    int m_textSection = -1;
    QChar m_decimal = QLatin1Char('.');
    QChar m_group = QLatin1Char(',');
};

// An ISO 8601 date, or date and time ("2024-02-29T13:45:00"), as the serial
// count of days from origin that number formats show; nothing for other text.
std::optional<double> isoDateSerial(QStringView iso, const QDate &origin);

// The code of a format that .xls and .xlsx files name by number only (ids 0
// to 58, the East Asian dates among them as a Chinese system shows them);
// empty for General and for ids without a fixed code.
QString builtinNumberFormatCode(int id);

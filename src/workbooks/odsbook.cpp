/*
 * Reads an OpenDocument spreadsheet, either a zip package or a single flat XML file, into the text
 * each cell shows, one SheetCells per table:table. Styles::Reader turns the data styles in the
 * styles.xml tokens and the content.xml prelude into number format codes. Styles::format then
 * follows a cell style's parent chain to its data style and caches the resulting NumberFormat. The
 * constructor makes a single pass over content.xml: every token before office:body goes to the
 * style reader, and later tokens drive a table/row/cell state machine. Each cell's text comes from
 * its value attributes rendered through its format, or from its paragraphs gathered by CellText.
 * Cells are buffered per row and written by storeRow when the row closes, so row repeats copy
 * them. selectSheet must come before text().
 */
#include "workbooks/odsbook.h"

#include "core/celltext.h"
#include "workbooks/xmlpump.h"

#include "workbooks/numberformat.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <optional>

namespace {

using Token = QXmlStreamReader::TokenType;

// Elements and attributes are matched by namespace URI rather than by prefix, so a document that
// binds these namespaces to other prefixes still reads.
const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kStyle = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString kNumber = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
const QString kDraw = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString kCalcext = QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// Excel's limit of a cell's text; longer text is cut there, so that a few
// bytes of <text:s text:c="..."/> cannot become gigabytes.
constexpr qsizetype kMaxCellText = 32767;

// A style's language writes numbers with its own decimal point and thousands
// separator ("1.234,5" in German), as LibreOffice shows them: its locale data
// has the no-break space where Qt's has the narrow one (French) and the
// apostrophe for the right single quote (Swiss German).
void setLanguageSeparators(NumberFormat &format, const QString &language)
{
    // QLocale falls back to the C locale for a name it does not know, so an unrecognised language
    // leaves the separators at their point and comma.
    const QLocale locale(language);
    if (locale.language() == QLocale::C)
        return;
    const QString point = locale.decimalPoint();
    QString group = locale.groupSeparator();
    // setSeparators takes single characters, so a locale whose point or separator is longer than
    // one character keeps the defaults.
    if (point.size() != 1 || group.size() != 1)
        return;
    // For example, French gives U+202F, which is stored as U+00A0; Swiss German gives U+2019,
    // which becomes an ASCII apostrophe.
    if (group == QChar(0x202F))
        group = QChar(0xA0);
    else if (group == QChar(0x2019))
        group = QStringLiteral("'");
    format.setSeparators(point.at(0), group.at(0));
}

// The styles of a document, as far as they tell how a cell reads: each data
// style (number:number-style, date-style, time-style and the rest) becomes the
// number format code it stands for, so one renderer serves every format.
struct Styles {
    // A cell style whose dataStyle is empty takes its format from its parent, as format() walks
    // the chain.
    struct CellStyle {
        QString dataStyle;
        QString parent;
    };
    struct DataStyle {
        QString code;  // this style's own section
        std::vector<std::pair<QString, QString>> maps;  // (condition, style applied)
        QString language;  // "de_CH": whose decimal point and thousands separator numbers take
    };
    // Keyed by style:name. QHash::insert replaces an existing entry, so a content.xml style named
    // like a styles.xml one wins because it is read later.
    QHash<QString, DataStyle> dataStyles;
    QHash<QString, CellStyle> cellStyles;
    // Cache filled by format(), one NumberFormat per cell style name that has been asked for,
    // including names that resolve to General.
    QHash<QString, NumberFormat> resolved;

    // Reads the style definitions among the tokens of styles.xml or content.xml.
    struct Reader {
        // Destination for finished data styles and table-cell styles.
        Styles &styles;
        QString name;  // of the data style being read
        // Points at a string literal, and is "percentage" only while a percentage-style is open,
        // so a '%' inside its text stays a bare percent sign.
        QStringView family;
        DataStyle current;
        bool elapsed = false;  // the first time part counts past its unit
        // Characters tokens are gathered into text only while this is set, between the start and
        // end of a text, currency-symbol or embedded-text element.
        bool inText = false;
        QString text;
        // Clamped to 0..30 by part(); -1 when the attribute is absent or unparsable, and embed()
        // then inserts nothing.
        int embeddedPosition = -1;
        qsizetype numberAt = -1;  // where the digits of the number part start in the code
        // Tag prefix the current style began with (language tag plus any NatNum). If the code
        // still equals it when the style ends, the style had no parts, and General is appended.
        QString locale;
        // Empty unless the style asks for the language's own ordering; then it is the tag that
        // onToken substitutes for the whole code at the style's end.
        QString system;  // the system's own long date or time, when the style stands for it

        // Each character is quoted on its own, then every "" where two quoted characters meet is
        // removed. For example, "ab" first becomes "a""b" and then "ab". An empty literal gives an
        // empty string, so nothing is added to the code.
        static QString quoted(const QString &literal)
        {
            QString out;
            for (QChar c : literal) {
                if (c == QLatin1Char('"'))
                    out += QStringLiteral("\\\"");
                else
                    out += QLatin1Char('"') + QString(c) + QLatin1Char('"');
            }
            out.replace(QRegularExpression(QStringLiteral("\"\"")), QString());
            return out;
        }

        // Called for every token of the stream. A data style is collected in current from its
        // start element to its end element, and is stored under name at the end. A non-empty name
        // is what marks a data style as open.
        void onToken(QXmlStreamReader &xml)
        {
            const Token token = xml.tokenType();
            if (token == Token::StartElement) {
                const QStringView ns = xml.namespaceUri();
                const QStringView element = xml.name();
                const QXmlStreamAttributes a = xml.attributes();
                // Any number:*-style element (number, date, time, percentage, currency, boolean,
                // text) starts a new data style, discarding whatever current held.
                if (ns == kNumber && element.endsWith(QLatin1String("-style"))) {
                    name = a.value(kStyle, QLatin1String("name")).toString();
                    current = DataStyle();
                    elapsed = a.value(kNumber, QLatin1String("truncate-on-overflow")) == QLatin1String("false");
                    const QStringView language = a.value(kNumber, QLatin1String("language"));
                    // Taiwan's and Japan's tags also bring their calendars' eras
                    const bool taiwan = a.value(kNumber, QLatin1String("country")) == QLatin1String("TW");
                    // Language picks the code's locale tag. For example, language "zh" with
                    // country "TW" gives [$-404], "ja" gives [$-411], and any other non-empty
                    // language, such as "de", gives [$-409].
                    locale = language.isEmpty()                 ? QString()
                             : language == QLatin1String("zh") ? (taiwan ? QStringLiteral("[$-404]") : QStringLiteral("[$-804]"))
                             : language == QLatin1String("ja") ? QStringLiteral("[$-411]")
                                                               : QStringLiteral("[$-409]");
                    locale += numerals(a);
                    // The code starts with the locale tag, so every part that follows is appended
                    // after it.
                    current.code = locale;
                    if (!language.isEmpty())
                        current.language = language.toString() + QLatin1Char('_')
                                           + a.value(kNumber, QLatin1String("country")).toString();
                    inText = false;
                    if (element == QLatin1String("boolean-style"))
                        current.code = QStringLiteral("\"TRUE\";\"TRUE\";\"FALSE\"");
                    family = element == QLatin1String("percentage-style") ? u"percentage" : u"";
                    system.clear();
                    // Only a time-style or date-style that has both attributes gets a system tag;
                    // any other element leaves system empty.
                    if (a.value(kNumber, QLatin1String("format-source")) == QLatin1String("language")
                        && a.value(kNumber, QLatin1String("automatic-order")) == QLatin1String("true"))
                        system = element == QLatin1String("time-style") ? QStringLiteral("[$-F400]")
                                 : element == QLatin1String("date-style") ? QStringLiteral("[$-F800]") : QString();
                } else if (!name.isEmpty() && ns == kNumber) {
                    part(element, a);
                } else if (!name.isEmpty() && ns == kStyle && element == QLatin1String("map")) {
                    // Spaces are dropped and the "value()" prefix is stripped, so "value() != 0"
                    // becomes "<>0", the bracketed condition form code() writes in front of a
                    // section.
                    QString condition = a.value(kStyle, QLatin1String("condition")).toString().remove(QLatin1Char(' '));
                    if (condition.startsWith(QLatin1String("value()")))
                        condition = condition.mid(7).replace(QLatin1String("!="), QLatin1String("<>"));
                    current.maps.emplace_back(condition, a.value(kStyle, QLatin1String("apply-style-name")).toString());
                } else if (ns == kStyle && element == QLatin1String("style")
                           && a.value(kStyle, QLatin1String("family")) == QLatin1String("table-cell")) {
                    // Table-cell styles are recorded whether or not a data style is open; a later
                    // style with the same name replaces the earlier one.
                    styles.cellStyles.insert(a.value(kStyle, QLatin1String("name")).toString(),
                                             {a.value(kStyle, QLatin1String("data-style-name")).toString(),
                                              a.value(kStyle, QLatin1String("parent-style-name")).toString()});
                }
            } else if (token == Token::EndElement && xml.namespaceUri() == kNumber && !name.isEmpty()) {
                const QStringView element = xml.name();
                if (element == QLatin1String("text") || element == QLatin1String("currency-symbol")) {
                    inText = false;
                    // In a percentage style, each '%' in the literal stays unquoted so it still
                    // scales the value. For example, the text " %" splits into " " and "", which
                    // gives " "%.
                    if (family == u"percentage" && text.contains(QLatin1Char('%'))) {
                        const QStringList pieces = text.split(QLatin1Char('%'));
                        for (qsizetype i = 0; i < pieces.size(); ++i)
                            current.code += (i ? QStringLiteral("%") : QString()) + quoted(pieces[i]);
                    } else {
                        current.code += quoted(text);
                    }
                } else if (element == QLatin1String("embedded-text")) {
                    inText = false;
                    embed();
                } else if (element.endsWith(QLatin1String("-style"))) {
                    // A style that added no parts, such as a bare number:number-style, renders as
                    // General behind its locale tag.
                    if (current.code.isEmpty() || current.code == locale)
                        current.code += QStringLiteral("General");
                    // the long date, written out in the system's words
                    if (!system.isEmpty() && (system == QLatin1String("[$-F400]") || current.code.contains(QLatin1String("dddd"))))
                        current.code = locale + system;
                    styles.dataStyles.insert(name, current);
                    // Clearing name ends the style, so number: elements after it are ignored until
                    // the next *-style start.
                    name.clear();
                }
            } else if (token == Token::Characters && inText) {
                text += xml.text();
            }
        }

        // Chinese numerals: the first numeral and how numbers are spelt
        // name the [NatNum] modifier.
        static QString numerals(const QXmlStreamAttributes &a)
        {
            // Both values come from the style element; the result is appended to the locale tag at
            // the start of the code.
            const QStringView format = a.value(kNumber, QLatin1String("transliteration-format"));
            const QStringView style = a.value(kNumber, QLatin1String("transliteration-style"));
            const int base = format == u"一" ? 1 : format == u"壹" ? 2 : format == u"１" ? 3 : 0;
            if (base == 0)
                return QString();
            // For example, format 一 with style long gives NatNum4, 壹 with style medium gives
            // NatNum8, and １ with any style gives NatNum3. Medium changes nothing for base 3.
            const int n = style == u"long" ? base + 3 : style == u"medium" && base < 3 ? base + 6 : base;
            return QStringLiteral("[NatNum%1]").arg(n);
        }

        // A calendar of its own for an era or year (the Republic of China's,
        // Japan's, or another): the tag that brings it, once, in front.
        bool eraCalendar(const QXmlStreamAttributes &a)
        {
            // Returns true for any calendar other than Gregorian, so the year is written as an era
            // year even when no tag is known for that calendar.
            const QStringView calendar = a.value(kNumber, QLatin1String("calendar"));
            if (calendar.isEmpty() || calendar == u"gregorian")
                return false;
            const QString tag = calendar == u"ROC" ? QStringLiteral("[$-404]")
                                : calendar == u"gengou" ? QStringLiteral("[$-411]") : QString();
            // The check against startsWith keeps a year and an era in the same style from
            // prepending the tag twice.
            if (!tag.isEmpty() && !current.code.startsWith(tag))
                current.code.prepend(tag);
            return true;
        }

        // The digits of a number part, with embedded text placed among them.
        void embed()
        {
            // Needs both a number part (numberAt) and a position; otherwise the embedded text is
            // dropped.
            if (numberAt < 0 || embeddedPosition < 0)
                return;
            // position counts the digits left of the decimal point, from it
            qsizetype end = current.code.indexOf(QLatin1Char('.'), numberAt);
            if (end < 0)
                end = current.code.size();
            // Trailing commas after the digits scale the value by thousands rather than marking
            // digit places, so they are stepped over.
            while (end > numberAt && current.code.at(end - 1) == QLatin1Char(','))
                --end;  // display factor commas
            qsizetype at = end;
            // Walks left and counts only '0' and '#'; group commas are passed over. For example,
            // in "#,##0.00" with position 3, the walk stops on the second '#', so the text goes
            // right after the comma: #,"-"##0.00. Position 0 puts the text just before the decimal
            // point.
            for (int seen = 0; at > numberAt && seen < embeddedPosition;) {
                --at;
                if (current.code.at(at) == QLatin1Char('0') || current.code.at(at) == QLatin1Char('#'))
                    ++seen;
            }
            current.code.insert(at, quoted(text));
        }

        void part(QStringView element, const QXmlStreamAttributes &a)
        {
            // Reads an integer attribute of the part element, clamped to 0..30; fallback is used
            // when the attribute is absent or not an integer.
            const auto number = [&](QLatin1String attr, int fallback) {
                bool ok = false;
                const int v = a.value(kNumber, attr).toInt(&ok);
                return ok ? std::clamp(v, 0, 30) : fallback;
            };
            const bool isLong = a.value(kNumber, QLatin1String("style")) == QLatin1String("long");
            // Only the first time unit of a style whose truncate-on-overflow is false is
            // bracketed. For example, long hours then minutes give [hh]:mm, with the ':' coming
            // from a text part in between.
            const auto time = [&](const QString &unit) {
                if (elapsed) {
                    elapsed = false;
                    current.code += QLatin1Char('[') + unit + QLatin1Char(']');
                } else {
                    current.code += unit;
                }
            };
            if (element == QLatin1String("text") || element == QLatin1String("currency-symbol")) {
                inText = true;
                text.clear();
            } else if (element == QLatin1String("embedded-text")) {
                inText = true;
                text.clear();
                // The literal collected until the end element is placed by embed() when that end
                // element arrives.
                embeddedPosition = number(QLatin1String("position"), -1);
            } else if (element == QLatin1String("text-content")) {
                current.code += QLatin1Char('@');
            } else if (element == QLatin1String("number") || element == QLatin1String("scientific-number")) {
                // A number part with no decimal-places attribute shows as General; a
                // scientific-number part always gets a fixed code.
                if (!a.hasAttribute(kNumber, QLatin1String("decimal-places")) && element == QLatin1String("number")) {
                    current.code += QStringLiteral("General");
                    return;
                }
                // Records where this part's digits start, for embed() to count from.
                numberAt = current.code.size();
                const int integers = number(QLatin1String("min-integer-digits"), 1);
                const int places = number(QLatin1String("decimal-places"), 0);
                // minPlaces never exceeds places, so the count of optional places below is never
                // negative.
                const int minPlaces = std::min(number(QLatin1String("min-decimal-places"), places), places);
                QString digits;
                if (a.value(kNumber, QLatin1String("grouping")) == QLatin1String("true")) {
                    // Pads to four integer places so that the group comma lands three places from
                    // the end. For example, 1 integer gives ###0 and then #,##0; 0 gives #,###; 5
                    // gives 00000 and then 00,000.
                    digits = QString(std::max(0, 4 - integers), QLatin1Char('#')) + QString(integers, QLatin1Char('0'));
                    digits.insert(digits.size() - 3, QLatin1Char(','));
                } else {
                    const int interval = number(QLatin1String("exponent-interval"), 1);
                    // exponent-interval pads with '#' so that the exponent moves in steps of that
                    // size. For example, an interval of 3 with 1 integer gives ##0; with no
                    // interval the default of 1 gives plain 0. Zero integer digits give '#'.
                    digits = QString(std::max(0, interval - std::max(integers, 1)), QLatin1Char('#'))
                             + (integers > 0 ? QString(integers, QLatin1Char('0')) : QStringLiteral("#"));
                }
                if (places > 0) {
                    const bool blank = a.value(kNumber, QLatin1String("decimal-replacement")) == QLatin1String(" ");
                    // For example, places 2 with min-decimal-places 1 gives .0#, or .0? when the
                    // decimal replacement is a space.
                    digits += QLatin1Char('.') + QString(minPlaces, QLatin1Char('0'))
                              + QString(places - minPlaces, blank ? QLatin1Char('?') : QLatin1Char('#'));
                }
                if (element == QLatin1String("scientific-number")) {
                    // The sign is forced (E+) unless the attribute is exactly "false".
                    digits += a.value(kNumber, QLatin1String("forced-exponent-sign")) == QLatin1String("false")
                                  ? QStringLiteral("E-") : QStringLiteral("E+");
                    // Default of two exponent digits, at least one. For example, 2 places give
                    // 0.00E+00.
                    digits += QString(std::max(1, number(QLatin1String("min-exponent-digits"), 2)), QLatin1Char('0'));
                } else {
                    // A missing factor reads as 0 and adds nothing; each factor of 1000 adds a
                    // scaling comma. For example, 1000000 adds two commas, giving 0,, for one
                    // integer digit.
                    const double factor = a.value(kNumber, QLatin1String("display-factor")).toDouble();
                    for (double f = factor; f >= 1000; f /= 1000)
                        digits += QLatin1Char(',');
                }
                current.code += digits;
            } else if (element == QLatin1String("fraction")) {
                // The integer part, and the space after it, appear only when the attribute is
                // present; otherwise the whole value is shown as a fraction.
                if (a.hasAttribute(kNumber, QLatin1String("min-integer-digits"))) {
                    const int integers = number(QLatin1String("min-integer-digits"), 0);
                    current.code += (integers > 0 ? QString(integers, QLatin1Char('0')) : QStringLiteral("#"))
                                    + QLatin1Char(' ');
                }
                current.code += QString(std::max(1, number(QLatin1String("min-numerator-digits"), 1)), QLatin1Char('?'));
                current.code += QLatin1Char('/');
                const QStringView fixed = a.value(kNumber, QLatin1String("denominator-value"));
                if (!fixed.isEmpty() && fixed.toInt() > 0) {
                    current.code += QString::number(fixed.toInt());
                } else {
                    const QStringView max = a.value(kNumber, QLatin1String("max-denominator-value"));
                    const int places = !max.isEmpty() && max.toInt() > 0 ? int(QString::number(max.toInt()).size())
                                                                         : number(QLatin1String("min-denominator-digits"), 1);
                    current.code += QString(std::clamp(places, 1, 5), QLatin1Char('?'));
                }
            } else if (element == QLatin1String("day")) {
                current.code += isLong ? QStringLiteral("dd") : QStringLiteral("d");
            } else if (element == QLatin1String("month")) {
                const bool textual = a.value(kNumber, QLatin1String("textual")) == QLatin1String("true");
                current.code += textual ? (isLong ? QStringLiteral("mmmm") : QStringLiteral("mmm"))
                                        : (isLong ? QStringLiteral("mm") : QStringLiteral("m"));
            } else if (element == QLatin1String("year") && eraCalendar(a)) {
                current.code += isLong ? QStringLiteral("ee") : QStringLiteral("e");  // the year of the era
            } else if (element == QLatin1String("year")) {
                current.code += isLong ? QStringLiteral("yyyy") : QStringLiteral("yy");
            } else if (element == QLatin1String("day-of-week")) {
                current.code += isLong ? QStringLiteral("dddd") : QStringLiteral("ddd");
            } else if (element == QLatin1String("hours")) {
                time(isLong ? QStringLiteral("hh") : QStringLiteral("h"));
            } else if (element == QLatin1String("minutes")) {
                time(isLong ? QStringLiteral("mm") : QStringLiteral("m"));
            } else if (element == QLatin1String("seconds")) {
                time(isLong ? QStringLiteral("ss") : QStringLiteral("s"));
                // Decimal places apply to the seconds only, for example ss.00.
                const int places = number(QLatin1String("decimal-places"), 0);
                if (places > 0)
                    current.code += QLatin1Char('.') + QString(places, QLatin1Char('0'));
            } else if (element == QLatin1String("quarter")) {
                current.code += isLong ? QStringLiteral("QQ") : QStringLiteral("Q");
            } else if (element == QLatin1String("week-of-year")) {
                current.code += QStringLiteral("WW");
            } else if (element == QLatin1String("era")) {
                // The era tag is prepended for ROC or gengou calendars even though the return
                // value is not used.
                eraCalendar(a);
                current.code += isLong ? QStringLiteral("ggg") : QStringLiteral("g");
            } else if (element == QLatin1String("am-pm")) {
                current.code += QStringLiteral("AM/PM");
            } else if (element == QLatin1String("boolean")) {
                // A boolean part replaces everything before it with the same three-section code a
                // boolean-style starts with.
                current.code = QStringLiteral("\"TRUE\";\"TRUE\";\"FALSE\"");
            }
        }
    };

    // The full code of a data style: its mapped sections, then its own.
    QString code(const QString &dataStyle) const
    {
        const auto it = dataStyles.constFind(dataStyle);
        if (it == dataStyles.constEnd())
            return QString();
        QString out;
        for (const auto &[condition, applied] : it->maps) {
            const auto target = dataStyles.constFind(applied);
            // A map naming an unknown style, or with an empty condition, is skipped; the style's
            // own section is then always the last one.
            if (target == dataStyles.constEnd() || condition.isEmpty())
                continue;
            out += QLatin1Char('[') + condition + QLatin1Char(']') + target->code + QLatin1Char(';');
        }
        return out + it->code;
    }

    // The number format a cell style shows its values in.
    const NumberFormat &format(const QString &cellStyle)
    {
        auto it = resolved.constFind(cellStyle);
        if (it != resolved.constEnd())
            return *it;
        QString found;
        QString language;
        QString s = cellStyle;
        // Follows parents until a style names a data style. The 16-step limit ends a cycle of
        // parent names. An unknown name or a chain without a data style leaves found empty, which
        // gives General.
        for (int depth = 0; depth < 16 && !s.isEmpty(); ++depth) {
            const auto cs = cellStyles.constFind(s);
            if (cs == cellStyles.constEnd())
                break;
            if (!cs->dataStyle.isEmpty()) {
                found = code(cs->dataStyle);
                // Separators come from the data style that was found; a mapped target's language
                // is not consulted.
                language = dataStyles.value(cs->dataStyle).language;
                break;
            }
            s = cs->parent;
        }
        NumberFormat format(found);
        if (!language.isEmpty())
            setLanguageSeparators(format, language);
        return *resolved.insert(cellStyle, format);
    }
};

// An ISO 8601 duration ("PT30H15M00S") in days.
std::optional<double> durationDays(QStringView iso)
{
    static const QRegularExpression re(
        QStringLiteral("^(-?)P(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:\\.\\d*)?)S)?)?$"));
    const QRegularExpressionMatch m = re.match(iso);
    if (!m.hasMatch())
        return std::nullopt;
    const double seconds = m.capturedView(2).toLongLong() * 86400.0 + m.capturedView(3).toLongLong() * 3600.0
                           + m.capturedView(4).toLongLong() * 60.0 + m.capturedView(5).toDouble();
    return (m.capturedView(1).isEmpty() ? 1 : -1) * seconds / 86400.0;
}

// Absent, non-numeric, zero, negative and 1 all mean a single instance. Larger counts are capped
// at kMaxRows, for columns too, before the callers cap them further.
qint64 repeatCount(const QXmlStreamAttributes &a, QLatin1String name)
{
    bool ok = false;
    const qint64 n = a.value(kTable, name).toLongLong(&ok);
    return ok && n > 1 ? std::min<qint64>(n, kMaxRows) : 1;
}

// Builds the text a cell shows from its paragraphs: several paragraphs are
// joined by line breaks; runs of spaces, tabs and newlines in the XML count
// as one space, as the format says; <text:s>, <text:tab> and
// <text:line-break> give what they name.
struct CellText {
    QString text;
    int paragraphs = 0;
    // Not read by any of the code shown; nesting inside a paragraph is tracked through skipped and
    // cellDepth.
    int depth = 0;         // elements open inside the paragraph
    int skipped = 0;       // depth inside an annotation or drawing, whose text is not the cell's
    bool inParagraph = false;
    // Kept across calls, so whitespace split over several Characters tokens still collapses to a
    // single space.
    bool rawSpace = false;  // the text so far ends in a space from the XML

    void clear()
    {
        text.clear();
        paragraphs = depth = skipped = 0;
        rawSpace = inParagraph = false;
    }
    // Cuts the added text so the total never goes past kMaxCellText.
    void append(QStringView s)
    {
        if (text.size() + s.size() > kMaxCellText)
            s = s.left(std::max<qsizetype>(0, kMaxCellText - text.size()));
        text += s;
    }
    // Each run of XML whitespace becomes one space; leading and trailing spaces of a paragraph are
    // kept as single spaces, not trimmed. For example, "a \n  b" gives "a b".
    void appendXml(QStringView s)
    {
        for (QChar c : s) {
            if (text.size() >= kMaxCellText)
                return;
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                if (rawSpace)
                    continue;
                rawSpace = true;
                text += QLatin1Char(' ');
            } else {
                rawSpace = false;
                text += c;
            }
        }
    }
    void start(QXmlStreamReader &xml)
    {
        // Inside an annotation or drawing, every nested start element deepens skipped, so end()
        // knows when the skipped subtree closes.
        if (skipped > 0) {
            ++skipped;
            return;
        }
        const QStringView ns = xml.namespaceUri();
        const QStringView name = xml.name();
        if ((ns == kOffice && name == QLatin1String("annotation")) || ns == kDraw) {
            skipped = 1;
            return;
        }
        if (ns != kText)
            return;
        if (name == QLatin1String("p") || name == QLatin1String("h")) {
            // Paragraphs after the first one are preceded by a newline, so paragraphs "a" and "b"
            // give "a\nb".
            if (paragraphs++ > 0)
                append(u"\n");
            inParagraph = true;
            // A new paragraph forgets the previous one's trailing space, so its own leading
            // whitespace still yields one space.
            rawSpace = false;
            return;
        }
        if (!inParagraph)
            return;
        if (name == QLatin1String("s")) {
            // Explicit spaces clear rawSpace, so XML whitespace right after them adds one more
            // space instead of being swallowed.
            rawSpace = false;
            bool ok = false;
            const qint64 n = xml.attributes().value(kText, QLatin1String("c")).toLongLong(&ok);
            // A missing or unparsable count means one space; the count is kept within
            // 1..kMaxCellText and then limited to the room left in the text.
            const qsizetype count = qsizetype(std::clamp<qint64>(ok ? n : 1, 1, kMaxCellText));
            append(QString(std::min(count, std::max<qsizetype>(0, kMaxCellText - text.size())), QLatin1Char(' ')));
        } else if (name == QLatin1String("tab")) {
            rawSpace = false;
            append(u"\t");
        } else if (name == QLatin1String("line-break")) {
            rawSpace = false;
            append(u"\n");
        }
    }
    void end(QXmlStreamReader &xml)
    {
        if (skipped > 0) {
            --skipped;
            return;
        }
        if (xml.namespaceUri() == kText && (xml.name() == QLatin1String("p") || xml.name() == QLatin1String("h")))
            inParagraph = false;
    }
};

// Whether the file is not a zip package but XML itself.
bool isFlatXml(const QByteArray &path)
{
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly))
        return false;  // the package reader tells why
    // Zip packages begin with the bytes "PK". A file that cannot be opened counts as a package, so
    // the zip reader reports the failure.
    return !f.read(4).startsWith("PK");
}

} // namespace

OdsBook::OdsBook(const QByteArray &path)
{
    // A flat document holds the styles and the content in one stream.
    std::optional<ZipArchive> zip;
    // A flat file leaves zip empty, and both passes below then read the file itself.
    if (!isFlatXml(path)) {
        zip.emplace(path);
        if (!zip->contains(QByteArrayLiteral("content.xml")))
            throw BookFailure{damagedReason() + QStringLiteral("（缺少“content.xml”）")};
    }
    Styles styles;
    Styles::Reader styleReader{styles};
    // styles.xml is read first; the content.xml prelude then adds automatic styles through the
    // same reader, and those replace same-named styles.
    if (zip && zip->contains(QByteArrayLiteral("styles.xml"))) {
        pumpXml(*zip, QByteArrayLiteral("styles.xml"), [&](QXmlStreamReader &xml) {
            styleReader.onToken(xml);
            return true;
        });
    }

    // One pass over the content: styles come before the sheets, and every
    // sheet's cells are kept, as the sheets cannot be read one at a time.
    int depthInSheet = 0;      // elements open inside the current table:table
    bool inBody = false;
    SheetCells *sheet = nullptr;
    qint64 row = 0;
    qint64 col = 0;
    qint64 rowRepeat = 1;
    QString rowStyle;
    // Each entry holds the exclusive end column of a run of table:table-column elements. For
    // example, 3 repeated columns of style A and then 1 of style B give (3,A),(4,B): column 3 is
    // B, and column 5 has no style.
    std::vector<std::pair<qint64, QString>> columnStyles;  // (first column after the run, style)
    qint64 columnsDeclared = 0;
    // One cell run of the current row: its first column, its repeat count, its text, and whether
    // it is a formula with no result.
    struct RowCell {
        qint64 col;
        qint64 repeat;
        QString text;
        bool uncomputed = false;
    };
    std::vector<RowCell> rowCells;
    bool inCell = false;
    int cellDepth = 0;
    qint64 cellRepeat = 1;
    std::optional<QString> cellValue;  // known from the attributes
    bool wantsText = false;            // the paragraphs are the value
    bool formula = false;
    CellText text;
    size_t totalCells = 0;

    const auto columnStyle = [&](qint64 c) -> QString {
        for (const auto &[end, style] : columnStyles) {
            if (c < end)
                return style;
        }
        return QString();
    };
    QDate nullDate(1899, 12, 30);
    // The format of a cell: its own style, else its row's or column's.
    const auto cellFormat = [&](const QXmlStreamAttributes &a) -> const NumberFormat & {
        QString style = a.value(kTable, QLatin1String("style-name")).toString();
        if (style.isEmpty())
            style = rowStyle.isEmpty() ? columnStyle(col) : rowStyle;
        if (style.isEmpty())
            style = QStringLiteral("Default");
        return styles.format(style);
    };
    // Called at each row end. A row with no stored cells only advances row by its repeat.
    // Otherwise every repetition writes every cell run, with rows capped at kMaxRows and columns
    // at kMaxColumns. Each cell written counts towards kMaxCells, and going past it throws.
    const auto storeRow = [&] {
        if (rowCells.empty()) {
            row += rowRepeat;
            return;
        }
        for (qint64 r = 0; r < rowRepeat && row < kMaxRows; ++r, ++row) {
            for (const RowCell &c : rowCells) {
                for (qint64 i = 0; i < c.repeat && c.col + i < kMaxColumns; ++i) {
                    if (++totalCells > kMaxCells)
                        throw BookFailure{QStringLiteral("工作簿中的单元格超过 %1 个").arg(kMaxCells)};
                    // A formula without a result is recorded as a position in the current sheet's
                    // uncomputed list instead of being given text.
                    if (c.uncomputed)
                        m_uncomputed.back().emplace_back(int(row), int(c.col + i));
                    else
                        sheet->add(int(row), int(c.col + i), c.text);
                }
            }
        }
    };

    const auto content = [&](const std::function<bool(QXmlStreamReader &)> &onToken) {
        if (zip)
            pumpXml(*zip, QByteArrayLiteral("content.xml"), onToken);
        else
            pumpXmlFile(path, onToken);
    };
    // Every callback returns true, so the pump reads to the end of the stream.
    content([&](QXmlStreamReader &xml) {
        const Token token = xml.tokenType();
        // Before office:body, tokens go only to the style reader, including the body start element
        // itself.
        if (!inBody) {
            styleReader.onToken(xml);
            if (token == Token::StartElement && xml.namespaceUri() == kOffice && xml.name() == QLatin1String("body"))
                inBody = true;
            return true;
        }
        if (token == Token::StartElement) {
            // Elements inside a cell only track nesting and feed the paragraph builder; none of
            // them starts a row or a table.
            if (inCell) {
                ++cellDepth;
                if (wantsText)
                    text.start(xml);
                return true;
            }
            const QStringView ns = xml.namespaceUri();
            const QStringView name = xml.name();
            if (!sheet) {
                // table:null-date sits before the first table, so the serial origin is known
                // before any date cell is rendered. Only the date part of its value is used, and
                // an invalid date keeps 1899-12-30.
                if (ns == kTable && name == QLatin1String("null-date")) {
                    const QDate d = QDate::fromString(
                        xml.attributes().value(kTable, QLatin1String("date-value")).left(10).toString(), Qt::ISODate);
                    if (d.isValid())
                        nullDate = d;
                }
                // Each table gets a name, a cell store and an uncomputed list, added in step so
                // that one index addresses all three.
                if (ns == kTable && name == QLatin1String("table")) {
                    m_names << xml.attributes().value(kTable, QLatin1String("name")).toString();
                    m_sheets.emplace_back();
                    m_uncomputed.emplace_back();
                    sheet = &m_sheets.back();
                    depthInSheet = 0;
                    row = 0;
                    columnStyles.clear();
                    columnsDeclared = 0;
                }
                return true;
            }
            // Counts every element opened inside the table, cells included, so the table's own end
            // element is the one met at depth 0.
            ++depthInSheet;
            if (ns != kTable)
                return true;
            const QXmlStreamAttributes a = xml.attributes();
            if (name == QLatin1String("table-column")) {
                // Column counts are summed and capped at kMaxColumns, so each entry's end column
                // is nondecreasing and columnStyle can stop at the first end past the column.
                const qint64 n = repeatCount(a, QLatin1String("number-columns-repeated"));
                columnsDeclared = std::min<qint64>(columnsDeclared + n, kMaxColumns);
                columnStyles.emplace_back(columnsDeclared,
                                          a.value(kTable, QLatin1String("default-cell-style-name")).toString());
            } else if (name == QLatin1String("table-row")) {
                // A row start resets the column and the buffered cells; the cells are written only
                // at the row's end element.
                col = 0;
                rowRepeat = repeatCount(a, QLatin1String("number-rows-repeated"));
                rowStyle = a.value(kTable, QLatin1String("default-cell-style-name")).toString();
                rowCells.clear();
            } else if (name == QLatin1String("table-cell") || name == QLatin1String("covered-table-cell")) {
                inCell = true;
                cellDepth = 0;
                // Every cell start resets the per-cell state, including covered cells, which keep
                // it empty and so are not stored, but still advance the column by their repeat.
                cellRepeat = repeatCount(a, QLatin1String("number-columns-repeated"));
                cellValue.reset();
                wantsText = false;
                text.clear();
                formula = false;
                if (name == QLatin1String("covered-table-cell"))
                    return true;  // hidden under a merged cell: empty, whatever it holds
                formula = a.hasAttribute(kTable, QLatin1String("formula"));
                const QStringView type = a.value(kOffice, QLatin1String("value-type"));
                // An error result is shown by its paragraph ("#DIV/0!", "Err:502"),
                // whatever value beside it stands in for it.
                const bool errorResult = formula && a.value(kCalcext, QLatin1String("value-type")) == QLatin1String("error");
                // a formula its writer did not calculate: typed, but without its value
                const bool valueless = formula
                                       && (type == QLatin1String("boolean") || type == QLatin1String("date")
                                           || type == QLatin1String("time"))
                                       && !a.hasAttribute(kOffice, type.toString() + QLatin1String("-value"));
                // An untyped cell, a typed formula with no value, and an error result all take
                // their text from the paragraphs.
                if (type.isEmpty() || valueless || errorResult) {
                    wantsText = true;  // plain text, if any paragraph
                } else if (type == QLatin1String("float") || type == QLatin1String("percentage")
                           || type == QLatin1String("currency")) {
                    bool ok = false;
                    const double v = a.value(kOffice, QLatin1String("value")).toDouble(&ok);
                    // An office:value that does not parse falls back to the paragraphs.
                    if (ok)
                        cellValue = cellFormat(a).text(v, nullDate);
                    else
                        wantsText = true;
                } else if (type == QLatin1String("boolean")) {
                    // "true", "false", or (as LibreOffice writes it) the number itself
                    const QStringView b = a.value(kOffice, QLatin1String("boolean-value"));
                    // "true" and "false" are read as words; anything else is read as a number,
                    // where zero, empty or unparsable text means false. For example, "1" means
                    // true.
                    const bool truth = b == QLatin1String("true") || (b != QLatin1String("false") && b.toDouble() != 0);
                    const NumberFormat &format = cellFormat(a);
                    // A non-General format renders 1 or 0. For example, the boolean code
                    // "TRUE";"TRUE";"FALSE" renders 0 through its third section as FALSE.
                    cellValue = format.isGeneral() ? (truth ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                                                   : format.text(truth ? 1.0 : 0.0, nullDate);
                } else if (type == QLatin1String("date")) {
                    const QStringView iso = a.value(kOffice, QLatin1String("date-value"));
                    const std::optional<double> serial = isoDateSerial(iso, nullDate);
                    const NumberFormat &format = cellFormat(a);
                    // General, or a date-value that isoDateSerial cannot read, shows the ISO text
                    // itself through isoDateText.
                    cellValue = serial && !format.isGeneral() ? format.text(*serial, nullDate) : isoDateText(iso);
                } else if (type == QLatin1String("time")) {
                    const QStringView iso = a.value(kOffice, QLatin1String("time-value"));
                    const std::optional<double> days = durationDays(iso);
                    const NumberFormat &format = cellFormat(a);
                    // Durations with years or months, which durationDays rejects, and General
                    // formats show the ISO text through durationText.
                    cellValue = days && !format.isGeneral() ? format.text(*days, nullDate) : durationText(iso);
                } else {
                    // A text: a formula's text result is in the attribute, "" too;
                    // an error value only in the paragraphs.
                    const bool error = a.value(kCalcext, QLatin1String("value-type")) == QLatin1String("error");
                    if (a.hasAttribute(kOffice, QLatin1String("string-value")) && !error)
                        cellValue = cellFormat(a).text(a.value(kOffice, QLatin1String("string-value")).left(kMaxCellText).toString());
                    else
                        wantsText = true;
                }
                // A non-formula cell with a value type is stored even with no paragraph. At the
                // cell's end, this empty value is replaced by the paragraph text.
                if (wantsText && !type.isEmpty() && !formula)
                    cellValue = QString();  // typed as text: a cell even with no paragraph
            }
            return true;
        }
        if (token == Token::EndElement) {
            // The end element of something nested inside the cell only unwinds its nesting and
            // tells CellText about paragraph and skipped-subtree ends.
            if (inCell && cellDepth > 0) {
                --cellDepth;
                if (wantsText)
                    text.end(xml);
                return true;
            }
            if (inCell) {
                inCell = false;
                // Balances the increment made when the cell element opened.
                --depthInSheet;
                // Paragraph text is taken when there was a paragraph, or when a value was already
                // set to mark the cell as typed; an untyped cell without paragraphs gets no value.
                if (wantsText && (text.paragraphs > 0 || cellValue))
                    cellValue = text.text;
                // A formula whose writer did not calculate it has no value and
                // no paragraph; the empty text result of ="" keeps its paragraph.
                const bool uncomputed = formula && !cellValue;
                // A cell with neither a value nor a missing formula result is not buffered, though
                // it still advances the column below.
                if (cellValue || uncomputed)
                    rowCells.push_back({col, cellRepeat, cellValue.value_or(QString()), uncomputed});
                col += cellRepeat;
                return true;
            }
            if (!sheet)
                return true;
            // Depth 0 means this end element closes the table; the sheet is finished and further
            // elements are ignored until the next table.
            if (depthInSheet == 0) {
                sheet->finish();
                sheet = nullptr;  // the table ends
                return true;
            }
            --depthInSheet;
            if (xml.namespaceUri() == kTable && xml.name() == QLatin1String("table-row"))
                storeRow();
            return true;
        }
        // Text is taken only inside a paragraph of a cell that wants its paragraphs, and not from
        // within an annotation or drawing.
        if (token == Token::Characters && inCell && wantsText && text.inParagraph && text.skipped == 0)
            text.appendXml(xml.text());
        return true;
    });
    // A document whose body held no table:table elements is rejected.
    if (m_names.isEmpty())
        throw BookFailure{QStringLiteral("文件中没有表页")};
}

OdsBook::~OdsBook() = default;

Area OdsBook::selectSheet(int index)
{
    // Throws for an index outside the sheets read, leaving the current selection unchanged.
    if (index < 0 || size_t(index) >= m_sheets.size())
        throw BookFailure{QStringLiteral("表页不存在")};
    m_selected = &m_sheets[size_t(index)];
    // Copies the selected sheet's list of formula cells without results into uncomputed.
    uncomputed = m_uncomputed[size_t(index)];
    return m_selected->area();
}

QString OdsBook::text(int row, int col) const
{
    // Before any sheet is selected, every cell reads as empty.
    return m_selected ? m_selected->text(row, col) : QString();
}

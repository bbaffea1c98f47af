/*
 * Turns workbook cell values into display text. Numbers take the General look through printf's
 * %.15G, and date serials and ISO 8601 strings become yyyy-MM-dd and HH:mm:ss text.
 * numberFormatKind scans the first section of a format code for date and time letters to choose
 * between these. PlainNumberFormat::parse turns a digit-only format code into integer and fraction
 * part lists plus point and grouping flags. text() then rounds a value with snprintf and deals its
 * digits out into those parts, so it only runs on a format that parse accepted.
 */
#include "core/celltext.h"

#include <QRegularExpression>
#include <QTime>
#include <cfloat>
#include <cmath>
#include <cstdio>

QString generalNumberText(double value)
{
    if (value == 0)
        return QStringLiteral("0");  // also for -0
    char buf[40];
    // %.15G rounds to 15 significant digits, drops trailing zeros and switches to an exponent with
    // a capital E, so 0.1 + 0.2 prints 0.3; 40 bytes hold 15 digits with sign, point and exponent.
    std::snprintf(buf, sizeof buf, "%.15G", value);
    return QString::fromLatin1(buf);
}

NumberFormatKind numberFormatKind(const QString &code)
{
    bool date = false;    // y or d
    bool time = false;    // h, s or an elapsed [h] [m] [s]
    bool minute = false;  // m: minutes beside a time, months otherwise
    // Only the first section counts: it is the one positive numbers show with.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';'))
            break;
        // A quoted run is skipped whole; an unclosed quote ends the scan, so no letter after it
        // counts.
        if (c == QLatin1Char('"')) {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                break;
            i = close;
            continue;
        }
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;  // the next character is shown (or sized) literally
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                break;
            // A bracket counts as time only when it holds one letter repeated, such as [h] or
            // [mm]; locale or colour brackets like [$-804] or [Red] are passed over.
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            for (QLatin1Char unit : {QLatin1Char('h'), QLatin1Char('m'), QLatin1Char('s')}) {
                if (!inner.isEmpty() && inner.count(unit) == inner.size())
                    time = true;
            }
            i = close;
            continue;
        }
        switch (c.toLower().unicode()) {
        case 'y':
        case 'd':
            date = true;
            break;
        case 'h':
        case 's':
            time = true;
            break;
        case 'm':
            minute = true;
            break;
        default:
            break;
        }
    }
    if (date)
        return time ? NumberFormatKind::DateTime : NumberFormatKind::Date;
    if (time)
        return NumberFormatKind::Time;
    // An m with no h or s reads as a month, so "mmm" is a Date; beside h or s the time branch
    // above has already answered.
    return minute ? NumberFormatKind::Date : NumberFormatKind::Number;
}

NumberFormatKind builtinNumberFormatKind(int id)
{
    // Identifiers outside the ranges listed here, unknown ones included, read as Number.
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36)
        || (id >= 50 && id <= 58))
        return NumberFormatKind::Date;
    if (id == 22)
        return NumberFormatKind::DateTime;
    if ((id >= 18 && id <= 21) || id == 32 || id == 33 || (id >= 45 && id <= 47))
        return NumberFormatKind::Time;
    return NumberFormatKind::Number;
}

QString serialDateText(double serial, const QDate &origin, NumberFormatKind kind)
{
    // A serial no calendar reaches (a damaged or hostile cell) reads as its number.
    if (!(serial > -1e7 && serial < 1e7))
        return generalNumberText(serial);
    // floor keeps the day before the time of day: -0.25 gives day -1 and 0.75 of a day, 18:00:00
    // on the day before origin, while 1.5 gives origin + 1 at 12:00:00. The range test above also
    // turns NaN away, since every comparison with it is false.
    double days = std::floor(serial);
    long long seconds = std::llround((serial - days) * 86400.0);
    // A fraction within half a second of midnight rounds to 86400 seconds; carrying it into the
    // day keeps QTime in range, so 0.999999 reads as the next day at 00:00:00.
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    const QDate date = origin.addDays(qint64(days));
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    const QString dateText = date.toString(QStringLiteral("yyyy-MM-dd"));
    const QString timeText = time.toString(QStringLiteral("HH:mm:ss"));
    switch (kind) {
    case NumberFormatKind::DateTime: return dateText + QLatin1Char(' ') + timeText;
    case NumberFormatKind::Time: return timeText;
    default: return dateText;
    }
}

QString durationText(QStringView iso)
{
    static const QRegularExpression re(
        QStringLiteral("^-?P(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:\\.\\d*)?)S)?)?$"));
    const QRegularExpressionMatch m = re.match(iso);
    if (!m.hasMatch())
        return iso.toString();
    // Days fold into hours, which never wrap at 24, so P1DT2H30M reads 26:30:00; fractional
    // seconds round to the nearest second. Text with years or months does not match the pattern
    // and comes back unchanged.
    const double seconds = m.capturedView(1).toLongLong() * 86400.0 + m.capturedView(2).toLongLong() * 3600.0
                           + m.capturedView(3).toLongLong() * 60.0 + m.capturedView(4).toDouble();
    const long long total = std::llround(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString isoDateText(QStringView iso)
{
    // The date is the first ten characters and the time the eight after the separator at index 10,
    // so fractional seconds and zone offsets are left off; an unreadable time leaves the date
    // alone.
    const QDate date = QDate::fromString(iso.left(10).toString(), Qt::ISODate);
    if (!date.isValid())
        return iso.toString();
    const QTime time = QTime::fromString(iso.mid(11, 8).toString(), Qt::ISODate);
    const QString dateText = date.toString(QStringLiteral("yyyy-MM-dd"));
    return time.isValid() && time != QTime(0, 0)
               ? dateText + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"))
               : dateText;
}

std::optional<PlainNumberFormat> PlainNumberFormat::parse(const QString &code)
{
    PlainNumberFormat f;
    int integerDigits = 0;
    bool commaPending = false;  // a comma after the last integer placeholder so far
    // Parts go to the fraction once a point has been read; neighbouring literals merge, so
    // "\"a\"\\b" becomes the one literal ab.
    const auto add = [&](Part part) {
        std::vector<Part> &parts = f.m_point ? f.m_fraction : f.m_integer;
        if (part.kind == Part::Literal && !parts.empty() && parts.back().kind == Part::Literal)
            parts.back().literal += part.literal;
        else
            parts.push_back(std::move(part));
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            // A comma turns grouping on only once a placeholder follows it, as in "#,##0"; a comma
            // last in the code or right before the point would scale by 1000 and is refused.
            if (commaPending)
                f.m_grouping = true;
            commaPending = false;
            if (!f.m_point)
                ++integerDigits;
            add({c == QLatin1Char('0') ? Part::Zero : Part::Hash, {}});
        } else if (c == QLatin1Char('.')) {
            if (f.m_point || commaPending)
                return std::nullopt;  // a second point, or a comma that scales by 1000
            f.m_point = true;
        } else if (c == QLatin1Char(',')) {
            if (f.m_point || integerDigits == 0)
                return std::nullopt;
            commaPending = true;
        } else if (c == QLatin1Char('"')) {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                return std::nullopt;
            if (close > i + 1)
                add({Part::Literal, code.mid(i + 1, close - i - 1)});
            i = close;
        } else if (c == QLatin1Char('\\') && i + 1 < code.size()) {
            add({Part::Literal, code.mid(++i, 1)});
        } else {
            // Any other character (%, E, ?, ;, an unquoted letter, a backslash at the very end)
            // makes the code not a plain format.
            return std::nullopt;
        }
    }
    // With no integer placeholder and nothing after the point, no digit is placed; ".\"x\"" passes
    // this test on its literal and is caught by the check below.
    if (commaPending || integerDigits + qsizetype(f.m_fraction.size()) == 0)
        return std::nullopt;
    // Only formats that place digits count; "General" and literal-only codes do not.
    bool digits = false;
    for (const Part &p : f.m_integer)
        digits = digits || p.kind != Part::Literal;
    for (const Part &p : f.m_fraction)
        digits = digits || p.kind != Part::Literal;
    if (!digits)
        return std::nullopt;
    return f;
}

QString PlainNumberFormat::text(double value) const
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return generalNumberText(value);
    // places counts fraction placeholders and forced the position of the last 0 among them: "0.0#"
    // has places 2 and forced 1, so 1.5 prints 1.50 and is cut back to 1.5, while 1.25 stays 1.25.
    int places = 0;
    int forced = 0;  // fraction digits shown even when zero
    for (const Part &p : m_fraction) {
        if (p.kind == Part::Literal)
            continue;
        ++places;
        if (p.kind == Part::Zero)
            forced = places;
    }
    // A spreadsheet rounds the decimal number it shows (1.005 to 1.01), not
    // the binary one just below it; the nudge of a few units in the last
    // place lifts such halves over the line.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", places, std::fabs(value) * (1 + 4 * DBL_EPSILON));
    const QString all = QString::fromLatin1(buf);
    const qsizetype point = all.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? all : all.left(point);
    QString fraction = point < 0 ? QString() : all.mid(point + 1);
    while (fraction.size() > forced && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // The sign shows only when a shown digit is non-zero: -0.001 in "0.00" reads 0.00.
    const bool negative = value < 0 && (whole != QLatin1String("0") || fraction.contains(QRegularExpression(QStringLiteral("[1-9]"))));

    // Integer digits fill the placeholders from the right; the leftmost takes
    // whatever is left over. Zeros pad to the number of 0 placeholders.
    if (whole == QLatin1String("0"))
        whole.clear();
    int zeros = 0;
    int placeholders = 0;
    for (const Part &p : m_integer) {
        if (p.kind == Part::Zero)
            ++zeros;
        if (p.kind != Part::Literal)
            ++placeholders;
    }
    // 42 in "0000" becomes 0042; 12345 keeps all five digits.
    if (whole.size() < zeros)
        whole = QString(zeros - whole.size(), QLatin1Char('0')) + whole;
    if (m_grouping) {
        // Commas go in every three digits from the right: 1234567 becomes 1,234,567.
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, QLatin1Char(','));
    }
    QString integerText;
    qsizetype next = whole.size();  // digits of whole not yet placed end here
    int seen = 0;
    // In "#,##0" (four placeholders) 1,234,567 places 7, then 6, then ",5", and the leftmost takes
    // "1,234". In "\"S\"000" the value 7 pads to 007, the three zeros take one digit each and the
    // literal is put in front: S007.
    for (auto it = m_integer.rbegin(); it != m_integer.rend(); ++it) {
        if (it->kind == Part::Literal) {
            integerText.prepend(it->literal);
            continue;
        }
        ++seen;
        if (seen == placeholders) {
            integerText.prepend(whole.left(next));
            next = 0;
        } else if (next > 0) {
            // a grouping comma travels with the digit to its right
            qsizetype from = next - 1;
            if (from > 0 && whole.at(from - 1) == QLatin1Char(','))
                --from;
            integerText.prepend(whole.mid(from, next - from));
            next = from;
        }
    }
    QString fractionText;
    qsizetype used = 0;
    // Fraction digits fill placeholders left to right; trailing zeros trimmed above leave later #
    // parts empty, while literals still show.
    for (const Part &p : m_fraction) {
        if (p.kind == Part::Literal)
            fractionText += p.literal;
        else if (used < fraction.size())
            fractionText += fraction.at(used++);
    }
    QString out = negative ? QStringLiteral("-") : QString();
    out += integerText;
    // The point shows whenever the code has one, even with no fraction digits left: 2 in "0.#"
    // reads 2.
    if (m_point)
        out += QLatin1Char('.');
    return out + fractionText;
}

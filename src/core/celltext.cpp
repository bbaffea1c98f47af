#include "core/celltext.h"

#include <QTime>
#include <cmath>
#include <cstdio>

QString generalNumberText(double value)
{
    if (value == 0)
        return QStringLiteral("0");  // also for -0
    char buf[40];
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
    return minute ? NumberFormatKind::Date : NumberFormatKind::Number;
}

NumberFormatKind builtinNumberFormatKind(int id)
{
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
    double days = std::floor(serial);
    long long seconds = std::llround((serial - days) * 86400.0);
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

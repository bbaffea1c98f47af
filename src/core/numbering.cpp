/*
 * Reads the start text into a width and a value, formats zero-filled running numbers, and writes
 * prefix plus number into the new-name column over a clamped range of rows, sending one change
 * notice at the end.
 */
#include "core/numbering.h"

#include "core/renamelist.h"

#include <algorithm>

std::optional<StartNumber> parseStartText(const QString &text)
{
    const QString t = trimLow(text);
    if (t.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Stop before a long text could overflow; leading zeros keep it at 0.
        if (value > 2147483647)
            return std::nullopt;
    }
    // Width counts every character: "007" gives width 3, value 7.
    return StartNumber{int(t.size()), value};
}

QString runningNumberText(qint64 value, int width)
{
    QString digits = QString::number(value);
    // 7 at width 3 gives "007"; 1234 at width 3 stays "1234".
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    return digits;
}

NumberingResult applyNumbering(RenameList &list, const NumberingRule &rule,
                               const std::function<void()> &tick)
{
    const std::optional<StartNumber> start = parseStartText(rule.startText);
    if (!start)
        return NumberingResult::BadStartText;
    const int n = list.RowCount() - 1;
    if (n < 1)
        return NumberingResult::Done;
    int first = std::min(rule.firstRow, rule.lastRow);
    int last = std::max(rule.firstRow, rule.lastRow);
    // Swapped, then clamped to 1..n: rows 9..2 on 5 data rows become 2..5.
    first = std::clamp(first, 1, n);
    last = std::clamp(last, 1, n);
    const QString prefix = trimLow(rule.prefix);
    qint64 k = start->value;
    for (int r = first; r <= last; ++r) {
        list.setCellQuiet(ColNewName, r, prefix + runningNumberText(k, start->width));
        k += rule.increment;
        // tick fires after the 4096th, 8192nd, … row counted from first.
        if (tick && (r - first) % 4096 == 4095)
            tick();
    }
    // The quiet writes need this single notice covering the whole range.
    list.cellsChanged(first, last, ColNewName, ColNewName);
    return NumberingResult::Done;
}

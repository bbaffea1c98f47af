// The numbering rule: a fixed prefix plus a zero-filled running number written
// into the new-name column of a range of rows.
#pragma once

#include <functional>

#include <QString>
#include <optional>

class RenameList;

struct StartNumber {
    int width = 0;      // characters of the start text, leading zeros included
    qint64 value = 0;   // 0 .. 2147483647
};

// The trimmed start text read as a plain run of ASCII digits worth at most
// 2147483647; nothing for anything else (sign, point, letters, full-width
// digits, empty).
std::optional<StartNumber> parseStartText(const QString &text);

// value in decimal, with "0"s in front up to width characters; never shortened.
QString runningNumberText(qint64 value, int width);

struct NumberingRule {
    QString prefix;      // as typed; trimmed here
    QString startText;   // as typed; trimmed here
    int increment = 1;
    int firstRow = 1;    // data rows, 1-based; swapped when given in reverse
    int lastRow = 1;
};

enum class NumberingResult { Done, BadStartText };

// Writes prefix + running number into ColNewName of the rows from the first to
// the last row (top to bottom, the first getting the start number) and touches
// nothing else. A bad start text writes nothing. The running number is 64-bit,
// so a run that passes 2147483647 keeps counting instead of wrapping.
// tick is called every few thousand rows.
NumberingResult applyNumbering(RenameList &list, const NumberingRule &rule,
                               const std::function<void()> &tick = {});

/*
 * Turns a spreadsheet number format code and a cell value into the text the cell shows. The
 * constructor splits a code at unquoted semicolons into at most four sections. tokenize reads each
 * section into tokens, with bracket handling the [...] parts, and settle then fixes the section's
 * kind, tells minutes from months, turns tokens that mean nothing in that kind back into literal
 * text, and picks its numerals. text(double) chooses a section by its condition or by the value's
 * sign and passes the absolute value to the renderer for that kind; dates get the signed value. It
 * then swaps the private point and group marks for the separators given to setSeparators, converts
 * digits to Chinese numerals when the section asks for them, and adds a minus sign where one is
 * due.
 */
#include "workbooks/numberformat.h"

#include <QCalendar>

#include <QTime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace {

// The order of these values matters: isDatePart counts Year2 and every value after it as a date or
// time part, and isCalendarPart tests the range Year2 to MonthLetter, so a new kind must go where
// those tests expect it.
enum class T : quint8 {
    Literal,
    Zero,      // 0: a digit, or 0
    Hash,      // #: a digit, or nothing
    Question,  // ?: a digit, or a space
    Point,
    Comma,
    Percent,
    Exponent,  // E+ / E-
    Slash,     // of a fraction
    Denominator,  // a fixed one, in width
    General,
    At,
    Year2,
    Year4,
    Month,
    Month2,
    MonthAbbr,
    MonthFull,
    MonthLetter,
    Minute,
    Minute2,
    Day,
    Day2,
    DayAbbr,
    DayFull,
    Hour,
    Hour2,
    Second,
    Second2,
    SubSecond,  // width digits
    AmPm,       // text: the morning mark, text2: the afternoon one
    ElapsedHour,
    ElapsedMinute,
    ElapsedSecond,
    Era,      // width 1, 2: the short names, 3: the full one
    EraYear,  // width 1: e, 2: ee
    Quarter,  // width 1: Q1, 2: the quarter in words
    Week,     // of the year, ISO 8601
};

// One piece of a section. The meaning of width depends on the type: the number of digits for
// SubSecond and the elapsed kinds, the denominator's value for Denominator, and which variant is
// meant for AmPm, Era, EraYear, Quarter and the day names, where 1 marks the East Asian aaa/aaaa
// forms. text holds a literal's characters.
struct Token {
    T type;
    int width = 0;
    bool plus = false;  // E+: the exponent's sign always shown
    QString text;
    QString text2;
};

bool isPlaceholder(T t)
{
    return t == T::Zero || t == T::Hash || t == T::Question;
}

// Relies on the enum order. AmPm and the elapsed and week kinds count as date parts too, so any of
// them makes settle treat the whole section as a Date.
bool isDatePart(T t)
{
    return t >= T::Year2;
}

// Elapsed hours count as hours, so the mm in [h]:mm is read as minutes.
bool isHour(T t)
{
    return t == T::Hour || t == T::Hour2 || t == T::ElapsedHour;
}

// A part of the date rather than of the time of day.
bool isCalendarPart(T t)
{
    return (t >= T::Year2 && t <= T::MonthLetter) || t == T::Day || t == T::Day2 || t == T::DayAbbr
           || t == T::DayFull || t == T::Era || t == T::EraYear || t == T::Quarter || t == T::Week;
}

// Elapsed seconds count as well, so the mm in mm:[ss] becomes minutes.
bool isSecond(T t)
{
    return t == T::Second || t == T::Second2 || t == T::ElapsedSecond;
}

// These are the names used when a section isn't Chinese. MonthAbbr takes the first three letters
// and MonthLetter the first one. kDaysEn starts on Monday to match QDate::dayOfWeek, which runs
// from 1 for Monday to 7 for Sunday.
const char *const kMonthsEn[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char *const kDaysEn[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char16_t *const kMonthsZh[] = {u"一月", u"二月", u"三月", u"四月",   u"五月",   u"六月",
                                     u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月"};
// Indexed by dayOfWeek - 1. DayAbbr shows one of these characters, and DayFull puts 星期 in front of
// it.
const char16_t *const kDayDigitsZh[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

// Up to 15 significant digits, as spreadsheets keep them.
QString generalText(double value)
{
    if (value == 0)
        return QStringLiteral("0");  // also for -0
    char buf[40];
    // %G switches to exponent form when the exponent is below -4 or at least 15 and drops trailing
    // zeros. So 2.50 gives 2.5, 1e20 gives 1E+20 and 0.00001 gives 1E-05, while infinities and NaN
    // come out as the C library writes them.
    std::snprintf(buf, sizeof buf, "%.15G", value);
    return QString::fromLatin1(buf);
}

// x >= 0 rounded half up to places decimals from its 15 significant digits, as
// a spreadsheet rounds the decimal number it shows (1.005 to 1.01) rather than
// the binary one just below it. The whole part has no leading zeros ("0" for
// none); the fraction has exactly places digits.
void decimalParts(double x, int places, QString &whole, QString &fraction)
{
    // %.14e always writes one digit, a point and 14 more digits, then e and the exponent: 15
    // significant digits in all, the decimal number a spreadsheet keeps.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.14e", x);
    // The point at buf[1] is skipped, so digits holds the 15 significant digits alone.
    QByteArray digits;
    digits.append(buf[0]);
    digits.append(buf + 2, 14);
    const char *e = std::strchr(buf, 'e');
    // intLen is the count of whole digits: exponent + 1. For 1234.5 the exponent is 3, giving 4
    // whole digits.
    int intLen = (e ? std::atoi(e + 1) : 0) + 1;
    if (x == 0)
        intLen = 1;
    // A value below 1 has too few whole digits. For 0.0042 the exponent is -3 and intLen is -2, so
    // three zeros go in front ("000420...") and intLen becomes 1, with the point placed after the
    // first 0.
    if (intLen < 1) {
        digits.prepend(QByteArray(1 - intLen, '0'));
        intLen = 1;
    }
    const qsizetype keep = intLen + places;
    // keep is at least 1 here, because intLen >= 1 and places >= 0. Trace 1.005 with 2 places:
    // digits "100500000000000", keep 3, digits[3] is '5', so the kept "100" rounds up to "101",
    // giving whole "1" and fraction "01".
    if (keep < digits.size()) {
        const bool up = digits.at(keep) >= '5';
        digits.truncate(keep);
        // The carry runs leftwards through nines. If every kept digit was 9, a leading 1 is added
        // and the whole part grows by one digit: 9.996 with 2 places becomes "1000" with intLen 2,
        // giving "10" and "00".
        if (up) {
            qsizetype i = keep - 1;
            for (; i >= 0; --i) {
                if (digits[i] == '9') {
                    digits[i] = '0';
                } else {
                    ++digits[i];
                    break;
                }
            }
            if (i < 0) {
                digits.prepend('1');
                ++intLen;
            }
        }
    } else {
        // Fewer digits than asked for are padded with zeros, so the fraction always has exactly
        // places characters.
        digits.append(QByteArray(keep - digits.size(), '0'));
    }
    // Leading zeros of the whole part are removed, but at least one digit always stays.
    qsizetype lead = 0;
    while (lead + 1 < intLen && digits.at(lead) == '0')
        ++lead;
    whole = QString::fromLatin1(digits.mid(lead, intLen - lead));
    fraction = QString::fromLatin1(digits.mid(intLen));
}

// Stand-ins for the decimal point and the thousands separator of a number,
// replaced by the format's own once the text is whole, so that a literal
// point or comma of the code stays what it is.
constexpr char16_t kPointMark = 0xE000;
constexpr char16_t kGroupMark = 0xE001;

// Puts a group mark before every third digit counted from the right, never in front of the first
// digit. "1234567" becomes 1·234·567 with the mark between the groups. Any characters before the
// first digit are skipped so that no mark lands among them.
QString groupThousands(QString digits)
{
    qsizetype first = 0;
    while (first < digits.size() && !digits.at(first).isDigit())
        ++first;
    for (qsizetype at = digits.size() - 3; at > first; at -= 3)
        digits.insert(at, QChar(kGroupMark));
    return digits;
}

} // namespace

// One semicolon-separated part of a code. It holds the section's tokens after settle, together
// with the flags that bracket and settle set from them.
struct NumberFormat::Section {
    enum Kind { Number, Date, Fraction, Scientific, GeneralKind, Text, Literal };
    enum Op { None, Lt, Le, Gt, Ge, Eq, Ne };
    std::vector<Token> tokens;
    // settle sets the kind from the tokens; until then a section counts as Literal.
    Kind kind = Literal;
    // The condition from a bracket such as [<100]. With None the section matches any value.
    Op op = None;
    double operand = 0;
    // Chinese names stay on unless a locale bracket says otherwise.
    bool chinese = true;  // month and day names, AM/PM marks
    // Set when a comma stands between digit placeholders before the decimal point, as in #,##0.
    bool grouping = false;
    // Each trailing comma divides by 1000, so 0,, for 2500000 shows 3. renderNumber caps the count
    // at 10.
    int scale = 0;  // thousands divided away by trailing commas
    // Each % multiplies the value by 100; the % sign itself stays as a literal.
    int percent = 0;
    // The widest .0 / .00 / .000 run after seconds, from 0 to 3. It sets the unit that renderDate
    // counts in.
    int subSecond = 0;
    int dbNum = 0;   // [DBNum1] to [DBNum3]: Chinese numerals, chosen by what the section shows
    int natNum = 0;  // [NatNum1] to [NatNum8], or what dbNum comes to
    // Chosen from the low 16 bits of a hex locale id in a [$...-id] bracket.
    enum Calendar { Gregorian, Roc, Japanese } calendar = Gregorian;  // of e and g, by the locale tag
    bool usWeeks = false;  // weeks from Sunday, the one with 1 January first (English, US)

    // The trailing return is reached only by an op value outside the enum.
    bool matches(double v) const
    {
        switch (op) {
        case Lt: return v < operand;
        case Le: return v <= operand;
        case Gt: return v > operand;
        case Ge: return v >= operand;
        case Eq: return v == operand;
        case Ne: return v != operand;
        case None: return true;
        }
        return true;
    }
};

namespace {

using Section = NumberFormat::Section;

// Adjacent literal text is merged into one token, so that settle, when it looks at the token
// before or after a slash, a comma or a point, meets a single literal. Empty text adds nothing.
void addLiteral(Section &s, const QString &text)
{
    if (text.isEmpty())
        return;
    if (!s.tokens.empty() && s.tokens.back().type == T::Literal)
        s.tokens.back().text += text;
    else
        s.tokens.push_back({T::Literal, 0, false, text, {}});
}

void add(Section &s, T type, int width = 0)
{
    s.tokens.push_back({type, width, false, {}, {}});
}

// Counts how often the character at `at` repeats there, ignoring case, so "MMmm" is one run of
// four. `at` must be inside the code.
qsizetype runLength(QStringView code, qsizetype at)
{
    const QChar c = code.at(at).toLower();
    qsizetype n = 1;
    while (at + n < code.size() && code.at(at + n).toLower() == c)
        ++n;
    return n;
}

// A case-insensitive prefix test. mid stops at the end of the code, so a tail shorter than the
// word never matches.
bool startsAt(QStringView code, qsizetype at, QStringView word)
{
    return code.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

void tokenize(QStringView code, Section &s);

// What a [...] part says: a currency or locale, elapsed time, a condition; a
// colour and the rest change nothing of the text.
void bracket(QStringView inner, Section &s, bool &systemDate, bool &systemTime)
{
    // An empty [] changes nothing.
    if (inner.isEmpty())
        return;
    // [$text-id]: the text before the first dash is shown as it stands, such as a currency sign.
    // Without a dash the whole body is that text.
    if (inner.front() == QLatin1Char('$')) {
        const QStringView body = inner.mid(1);
        const qsizetype dash = body.indexOf(QLatin1Char('-'));
        addLiteral(s, (dash < 0 ? body : body.left(dash)).toString());
        if (dash < 0)
            return;
        const QStringView locale = body.mid(dash + 1);
        if (locale.compare(u"x-sysdate", Qt::CaseInsensitive) == 0) {
            systemDate = true;
            return;
        }
        if (locale.compare(u"x-systime", Qt::CaseInsensitive) == 0) {
            systemTime = true;
            return;
        }
        // A locale tag that begins with zh keeps the section Chinese. Any other text that doesn't
        // parse as hex turns the Chinese names off.
        if (locale.startsWith(u"zh", Qt::CaseInsensitive)) {
            s.chinese = true;
            return;
        }
        bool ok = false;
        const uint lcid = locale.toUInt(&ok, 16);
        if (!ok) {
            s.chinese = false;
            return;
        }
        // In the low 16 bits, 0xF800 and 0xF400 ask for the system's long date and time; tokenize
        // handles them after the whole section is read. Any other non-zero id makes the section
        // Chinese only if its low 10 bits equal 4, and an id of 0 leaves the flag as it was.
        if ((lcid & 0xFFFF) == 0xF800)
            systemDate = true;
        else if ((lcid & 0xFFFF) == 0xF400)
            systemTime = true;
        else if ((lcid & 0xFFFF) != 0)
            s.chinese = (lcid & 0x3FF) == 0x04;
        // The week rule and the calendar are set from every hex id, the system ones included. For
        // example 0x0404 picks the ROC calendar and 0x0411 the Japanese one.
        s.usWeeks = (lcid & 0xFFFF) == 0x0409;
        s.calendar = (lcid & 0xFFFF) == 0x0404 ? Section::Roc
                     : (lcid & 0xFFFF) == 0x0411 ? Section::Japanese : Section::Gregorian;
        // The top byte names the numerals: Chinese digit by digit, in
        // capitals, full width (LibreOffice writes [NatNum1] to [NatNum3] so).
        const uint numerals = lcid >> 24;
        // An explicit [NatNum] read earlier in the section wins. Otherwise a top byte from 0x1E to
        // 0x20 gives natNum 1 to 3, so 0x1F gives 2.
        if (s.natNum == 0 && numerals >= 0x1E && numerals <= 0x20)
            s.natNum = int(numerals - 0x1D);
        return;
    }
    // Handles [DBNum2], [NatNum4] and the like. The word alone, or one followed by something that
    // isn't a number, doesn't count, and the later checks get their turn. A number outside 1 to 8
    // is accepted but sets 0.
    const auto numeralModifier = [&](QStringView word, int &out) {
        if (!startsAt(inner, 0, word) || inner.size() == word.size())
            return false;
        bool ok = false;
        const int n = inner.mid(word.size()).toInt(&ok);
        if (ok)
            out = n >= 1 && n <= 8 ? n : 0;  // the ones Chinese has
        return ok;
    };
    if (numeralModifier(u"DBNum", s.dbNum) || numeralModifier(u"NatNum", s.natNum))
        return;
    const QChar first = inner.front().toLower();
    // [h], [mm] and [sss] are elapsed times. The letter count, capped at 20, is the zero padding.
    // Mixed letters such as [hm] fall through and change nothing.
    if (first == QLatin1Char('h') || first == QLatin1Char('m') || first == QLatin1Char('s')) {
        bool same = true;
        for (QChar c : inner)
            same = same && c.toLower() == first;
        if (same) {
            add(s, first == QLatin1Char('h') ? T::ElapsedHour : first == QLatin1Char('m') ? T::ElapsedMinute : T::ElapsedSecond,
                int(std::min<qsizetype>(inner.size(), 20)));
            return;
        }
    }
    // Two-character operators are tested first, so [<=5] isn't read as < followed by "=5". The
    // text after the operator is trimmed and parsed as a number; if it doesn't parse, as in
    // [>abc], the condition is dropped altogether. Colours and other brackets reach no branch and
    // change nothing.
    if (first == QLatin1Char('<') || first == QLatin1Char('>') || first == QLatin1Char('=')) {
        qsizetype at = 1;
        if (first == QLatin1Char('<') && inner.size() > 1 && inner.at(1) == QLatin1Char('=')) {
            s.op = Section::Le;
            at = 2;
        } else if (first == QLatin1Char('<') && inner.size() > 1 && inner.at(1) == QLatin1Char('>')) {
            s.op = Section::Ne;
            at = 2;
        } else if (first == QLatin1Char('>') && inner.size() > 1 && inner.at(1) == QLatin1Char('=')) {
            s.op = Section::Ge;
            at = 2;
        } else {
            s.op = first == QLatin1Char('<') ? Section::Lt : first == QLatin1Char('>') ? Section::Gt : Section::Eq;
        }
        bool ok = false;
        s.operand = inner.mid(at).trimmed().toDouble(&ok);
        if (!ok)
            s.op = Section::None;
    }
}

// Reads the code once from left to right. Each branch leaves i on the last character it used, and
// the loop's ++i steps past it.
void tokenize(QStringView code, Section &s)
{
    bool systemDate = false;
    bool systemTime = false;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        const char16_t lower = c.toLower().unicode();
        // A quote with no closing quote makes the rest of the section literal.
        if (c == QLatin1Char('"')) {
            qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                close = n;
            addLiteral(s, code.mid(i + 1, close - i - 1).toString());
            i = close;
            continue;
        }
        // A backslash makes the next character literal. A backslash at the very end adds nothing.
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n)
                addLiteral(s, code.mid(++i, 1).toString());
            continue;
        }
        if (c == QLatin1Char('_')) {
            // room for the next character, as wide as it: one space
            if (i + 1 < n)
                ++i;
            addLiteral(s, QStringLiteral(" "));
            continue;
        }
        if (c == QLatin1Char('*')) {
            // a fill to the cell's width: nothing in a cell just wide enough
            if (i + 1 < n)
                ++i;
            continue;
        }
        // A [ with no closing ] is kept as literal text up to the end, and reading stops there.
        if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) {
                addLiteral(s, code.mid(i).toString());
                break;
            }
            bracket(code.mid(i + 1, close - i - 1), s, systemDate, systemTime);
            i = close;
            continue;
        }
        // With i += 6 and the loop's ++i, all seven letters are skipped. The match ignores case,
        // so "general" counts too.
        if (startsAt(code, i, u"General")) {
            add(s, T::General);
            i += 6;
            continue;
        }
        // Tested before A/P and before the single letters a and m, which the switch would
        // otherwise read as text and a month. Width 0 lets renderDate show 上午/下午 instead in a
        // Chinese section.
        if (startsAt(code, i, u"AM/PM")) {
            s.tokens.push_back({T::AmPm, 0, false, QStringLiteral("AM"), QStringLiteral("PM")});
            i += 4;
            continue;
        }
        if (startsAt(code, i, u"A/P")) {
            // shown in small letters whichever way it is written
            s.tokens.push_back({T::AmPm, 1, false, QStringLiteral("a"), QStringLiteral("p")});
            i += 2;
            continue;
        }
        // Only this exact five-character text is taken. Width 2 keeps renderDate from swapping
        // these marks.
        if (code.mid(i, 5) == u"上午/下午") {
            s.tokens.push_back({T::AmPm, 2, false, QStringLiteral("上午"), QStringLiteral("下午")});
            i += 4;
            continue;
        }
        // The switch works on the lowercase character, so Y, M, D, H, S and E behave like their
        // lowercase forms.
        switch (lower) {
        case '0': add(s, T::Zero); continue;
        case '#': add(s, T::Hash); continue;
        case '?': add(s, T::Question); continue;
        case ',': add(s, T::Comma); continue;
        case '%': add(s, T::Percent); continue;
        case '@': add(s, T::At); continue;
        // After seconds, as in "ss.000", the zeros become one SubSecond token; more than three
        // zeros still count as width 3. Any other point, including one followed by # after
        // seconds, is a decimal point. Literal text between the seconds and the point doesn't
        // matter, because the search skips literals.
        case '.': {
            // after seconds, the digits of a fraction of a second
            T last = T::Literal;
            for (auto it = s.tokens.rbegin(); it != s.tokens.rend(); ++it) {
                if (it->type != T::Literal) {
                    last = it->type;
                    break;
                }
            }
            if (isSecond(last) && i + 1 < n && code.at(i + 1) == QLatin1Char('0')) {
                const qsizetype zeros = runLength(code, i + 1);
                add(s, T::SubSecond, int(std::min<qsizetype>(zeros, 3)));
                i += zeros;
            } else {
                add(s, T::Point);
            }
            continue;
        }
        // Digits 1 to 9 right after the slash form a fixed denominator, so "# ?/16" holds
        // Denominator 16. The value is capped at 1000000, and "/0" isn't one.
        case '/': {
            add(s, T::Slash);
            if (i + 1 < n && code.at(i + 1) >= QLatin1Char('1') && code.at(i + 1) <= QLatin1Char('9')) {
                qsizetype end = i + 1;
                while (end < n && code.at(end).isDigit())
                    ++end;
                add(s, T::Denominator, std::min(code.mid(i + 1, end - i - 1).toInt(), 1000000));
                i = end - 1;
            }
            continue;
        }
        // E+ or E- is an exponent only after a digit placeholder. Otherwise the e is the era year:
        // e alone gives width 1, and ee or longer width 2. Then the + or - is read on the next
        // pass.
        case 'e':
            if (i + 1 < n && (code.at(i + 1) == QLatin1Char('+') || code.at(i + 1) == QLatin1Char('-'))) {
                bool digits = false;
                for (const Token &t : s.tokens)
                    digits = digits || isPlaceholder(t.type);
                if (digits) {
                    s.tokens.push_back({T::Exponent, 0, code.at(i + 1) == QLatin1Char('+'), {}, {}});
                    ++i;
                    continue;
                }
            }
            {
                const qsizetype run = runLength(code, i);
                add(s, T::EraYear, run == 1 ? 1 : 2);
                i += run - 1;
            }
            continue;
        // g, gg and ggg give era name widths 1 to 3; longer runs count as 3.
        case 'g': {
            const qsizetype run = runLength(code, i);
            add(s, T::Era, int(std::min<qsizetype>(run, 3)));
            i += run - 1;
            continue;
        }
        case 'q': {
            const qsizetype run = runLength(code, i);
            add(s, T::Quarter, run == 1 ? 1 : 2);
            i += run - 1;
            continue;
        }
        // A single w is plain text; ww or longer is the week of the year.
        case 'w': {
            const qsizetype run = runLength(code, i);
            if (run >= 2)
                add(s, T::Week);
            else
                addLiteral(s, QString(c));
            i += run - 1;
            continue;
        }
        // y and yy give two digits; three or more give four.
        case 'y': {
            const qsizetype run = runLength(code, i);
            add(s, run <= 2 ? T::Year2 : T::Year4);
            i += run - 1;
            continue;
        }
        // Every m run starts out as a month. settle turns m and mm into minutes when they stand
        // next to an hour or a second.
        case 'm': {
            const qsizetype run = runLength(code, i);
            add(s, run == 1 ? T::Month : run == 2 ? T::Month2 : run == 3 ? T::MonthAbbr : run == 4 ? T::MonthFull : T::MonthLetter);
            i += run - 1;
            continue;
        }
        case 'd': {
            const qsizetype run = runLength(code, i);
            add(s, run == 1 ? T::Day : run == 2 ? T::Day2 : run == 3 ? T::DayAbbr : T::DayFull);
            i += run - 1;
            continue;
        }
        // aaa and aaaa are East Asian weekday names. Width 1 makes renderDate show them in Chinese
        // even in a non-Chinese section. a and aa stay as text.
        case 'a': {
            const qsizetype run = runLength(code, i);
            if (run >= 3) {
                // the East Asian day names
                s.tokens.push_back({run == 3 ? T::DayAbbr : T::DayFull, 1, false, {}, {}});
                i += run - 1;
            } else {
                addLiteral(s, code.mid(i, run).toString());
                i += run - 1;
            }
            continue;
        }
        // h gives a bare hour; hh and longer give two digits. The same holds for s below.
        case 'h': {
            const qsizetype run = runLength(code, i);
            add(s, run == 1 ? T::Hour : T::Hour2);
            i += run - 1;
            continue;
        }
        case 's': {
            const qsizetype run = runLength(code, i);
            add(s, run == 1 ? T::Second : T::Second2);
            i += run - 1;
            continue;
        }
        default:
            addLiteral(s, QString(c));
            continue;
        }
    }
    // A system date or time replaces every token the section had, its literals included, with a
    // fixed code in the section's language. When both are asked for, the time follows the date
    // after a space. The fixed codes hold no brackets, so the inner tokenize call doesn't come
    // back here, and of the inner section only its tokens are kept.
    if (systemDate || systemTime) {
        // The date or time as the system writes it in full, whatever follows.
        const bool chinese = s.chinese;
        Section whole;
        whole.chinese = chinese;
        QString code2;
        if (systemDate)
            code2 = chinese ? QStringLiteral("yyyy\"年\"m\"月\"d\"日　\"dddd") : QStringLiteral("dddd, mmmm d, yyyy");
        if (systemTime)
            code2 += QString(code2.isEmpty() ? "" : " ") + (chinese ? QStringLiteral("hh:mm:ss") : QStringLiteral("h:mm:ss AM/PM"));
        tokenize(code2, whole);
        s.tokens = std::move(whole.tokens);
    }
}

// Sorts out what the tokens of a section mean together.
void settle(Section &s)
{
    // Four steps in order: minutes against months, the section's kind, rewriting tokens for that
    // kind, then the numerals. Each step depends on the one before it.
    std::vector<Token> &t = s.tokens;
    // m is the minute next to an hour or a second, the month elsewhere.
    for (size_t i = 0; i < t.size(); ++i) {
        // An m or mm is a minute if the nearest date part before it is an hour, or if the nearest
        // one after it is a second. AM/PM marks are skipped in both searches. So "h:mm" and
        // "mm:ss" give minutes, while "yyyy-mm-dd" and "mm/dd hh" give months.
        if (t[i].type != T::Month && t[i].type != T::Month2)
            continue;
        bool minute = false;
        for (size_t k = i; k-- > 0;) {
            if (isDatePart(t[k].type) && t[k].type != T::AmPm) {
                minute = isHour(t[k].type);
                break;
            }
        }
        for (size_t k = i + 1; k < t.size() && !minute; ++k) {
            if (isDatePart(t[k].type) && t[k].type != T::AmPm) {
                minute = isSecond(t[k].type);
                break;
            }
        }
        if (minute)
            t[i].type = t[i].type == T::Month ? T::Minute : T::Minute2;
    }
    // Notes which kinds of tokens appear anywhere in the section.
    bool date = false, placeholders = false, exponent = false, general = false, at = false, slash = false;
    for (const Token &k : t) {
        date = date || isDatePart(k.type);
        placeholders = placeholders || isPlaceholder(k.type);
        exponent = exponent || k.type == T::Exponent;
        general = general || k.type == T::General;
        at = at || k.type == T::At;
        slash = slash || k.type == T::Slash;
    }
    // A fraction has digits on both sides of its slash.
    bool fraction = false;
    // Only the first slash is checked. It must have a placeholder right before it and a
    // placeholder or fixed denominator right after it, as in "# ?/?"; a slash in a date never
    // makes a fraction.
    if (slash && !date) {
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].type != T::Slash)
                continue;
            const bool before = i > 0 && isPlaceholder(t[i - 1].type);
            const bool after = i + 1 < t.size() && (isPlaceholder(t[i + 1].type) || t[i + 1].type == T::Denominator);
            fraction = before && after;
            break;
        }
    }
    // The order decides ties: any date part makes a Date, even next to 0.00, and a fraction wins
    // over an exponent. "0.0E+0" has placeholders and an exponent, so it is Scientific.
    if (date)
        s.kind = Section::Date;
    else if (fraction)
        s.kind = Section::Fraction;
    else if (exponent)
        s.kind = Section::Scientific;
    else if (general)
        s.kind = Section::GeneralKind;
    else if (placeholders)
        s.kind = Section::Number;
    else if (at)
        s.kind = Section::Text;
    else
        s.kind = Section::Literal;

    // What means something only in another kind of section is shown as it stands.
    std::vector<Token> out;
    out.reserve(t.size());
    const auto literal = [&](const QString &text) {
        if (!out.empty() && out.back().type == T::Literal)
            out.back().text += text;
        else
            out.push_back({T::Literal, 0, false, text, {}});
    };
    // Only the first point is the decimal point; any later point shows as a literal dot.
    bool pointSeen = false;
    for (size_t i = 0; i < t.size(); ++i) {
        Token k = t[i];
        switch (k.type) {
        case T::Zero:
        case T::Hash:
        case T::Question:
            // In a date, 0, # and ? are plain characters.
            if (s.kind == Section::Date)
                literal(k.type == T::Zero ? QStringLiteral("0") : k.type == T::Hash ? QStringLiteral("#") : QStringLiteral("?"));
            else
                out.push_back(k);
            break;
        case T::Point:
            if (s.kind == Section::Date || s.kind == Section::Text || s.kind == Section::Literal || pointSeen
                || s.kind == Section::GeneralKind)
                literal(QStringLiteral("."));
            else
                out.push_back(k);
            pointSeen = true;
            break;
        case T::Comma: {
            // Outside Number, Scientific and Fraction sections a comma is plain text. In those
            // sections a comma with no placeholder before it shows as written. One that comes
            // before the point and is followed by a placeholder turns on grouping. In Number
            // sections any other comma adds to scale. In Scientific and Fraction sections such a
            // comma shows nothing.
            if (s.kind != Section::Number && s.kind != Section::Scientific && s.kind != Section::Fraction) {
                literal(QStringLiteral(","));
                break;
            }
            bool before = false;
            for (size_t b = 0; b < i; ++b)
                before = before || isPlaceholder(t[b].type);
            T next = T::Literal;
            for (size_t a = i + 1; a < t.size(); ++a) {
                if (isPlaceholder(t[a].type) || t[a].type == T::Point || t[a].type == T::Exponent) {
                    next = t[a].type;
                    break;
                }
            }
            if (!before)
                literal(QStringLiteral(","));
            else if (isPlaceholder(next) && !pointSeen)
                s.grouping = true;
            else if (s.kind == Section::Number)
                ++s.scale;
            break;
        }
        // The % always shows. It scales the value only in Number and Scientific sections, so a
        // fraction with % is shown unscaled.
        case T::Percent:
            if (s.kind == Section::Number || s.kind == Section::Scientific)
                ++s.percent;
            literal(QStringLiteral("%"));
            break;
        case T::Slash:
            if (s.kind == Section::Fraction)
                out.push_back(k);
            else
                literal(QStringLiteral("/"));
            break;
        case T::Denominator:
            if (s.kind == Section::Fraction)
                out.push_back(k);
            else
                literal(QString::number(k.width));
            break;
        case T::Exponent:
            if (s.kind == Section::Scientific)
                out.push_back(k);
            else
                literal(k.plus ? QStringLiteral("E+") : QStringLiteral("E-"));
            break;
        // Outside a Text section an @ is dropped.
        case T::At:
            if (s.kind == Section::Text)
                out.push_back(k);
            break;  // a number section shows no text
        case T::General:
            if (s.kind == Section::GeneralKind)
                out.push_back(k);
            else
                literal(QStringLiteral("General"));
            break;
        case T::Literal:
            literal(k.text);
            break;
        // Only date and time tokens reach this branch, and since any of them makes the section a
        // Date, they are all kept. The widest sub-second run is recorded for renderDate.
        default:
            if (k.type == T::SubSecond)
                s.subSecond = std::max(s.subSecond, k.width);
            out.push_back(k);
            break;
        }
    }
    t = std::move(out);

    // [DBNum] means the numerals that suit what the section shows: digit by
    // digit in a date, numbers with their units (一千二百) elsewhere.
    if (s.natNum == 0 && s.dbNum >= 1 && s.dbNum <= 3) {
        bool calendar = false;
        for (const Token &k : t)
            calendar = calendar || isCalendarPart(k.type);
        static const int numbers[] = {4, 5, 3};
        s.natNum = s.kind == Section::Date && calendar ? s.dbNum : numbers[s.dbNum - 1];
    }
    if (!s.chinese)
        s.natNum = 0;  // other languages' numerals are not ours to show
}

// Digits into the placeholders of tokens [from, to): the whole part fills
// them from the right (the leftmost takes what is left over), the fraction
// from the left; literals stay where they stand.
QString placeDigits(const std::vector<Token> &t, size_t from, size_t to, const QString &whole,
                    const QString &fraction, bool grouping)
{
    // Only the first point counts; settle has already turned any later ones into literals.
    size_t point = to;
    for (size_t i = from; i < to; ++i) {
        if (t[i].type == T::Point) {
            point = i;
            break;
        }
    }
    // The whole part: each placeholder's share, right to left.
    std::vector<QString> shares(to - from);
    int intPlaceholders = 0;
    size_t leftmost = point;
    for (size_t i = from; i < point; ++i) {
        if (isPlaceholder(t[i].type)) {
            ++intPlaceholders;
            if (leftmost == point)
                leftmost = i;
        }
    }
    // A whole part of zero counts as having no digits. "#" then shows nothing for it, and a 0
    // placeholder falls back to its own "0".
    const QString digits = whole == QLatin1String("0") ? QString() : whole;
    // With grouping, the whole number goes into the leftmost placeholder as a single run, padded
    // with zeros up to the leftmost non-# placeholder counted from the point. "#,##0" pads to 1
    // and shows 0 as "0". "0,000" pads to 4 and shows 12 as 0·012, with the mark after the first
    // digit.
    if (grouping && intPlaceholders > 0) {
        // padded as the placeholders ask, then grouped as one run
        int pad = 0;
        int position = 0;
        for (size_t i = point; i-- > from;) {
            if (!isPlaceholder(t[i].type))
                continue;
            ++position;
            if (t[i].type != T::Hash)
                pad = position;
        }
        QString run = digits;
        if (run.size() < pad)
            run.prepend(QString(pad - run.size(), QLatin1Char('0')));
        shares[leftmost - from] = groupThousands(run);
    } else {
        qsizetype next = digits.size();
        for (size_t i = point; i-- > from;) {
            if (!isPlaceholder(t[i].type))
                continue;
            QString &share = shares[i - from];
            if (i == leftmost) {
                share = digits.left(next);
                if (share.isEmpty())
                    share = t[i].type == T::Zero ? QStringLiteral("0") : t[i].type == T::Question ? QStringLiteral(" ") : QString();
                next = 0;
            } else if (next > 0) {
                share = digits.mid(--next, 1);
            } else {
                share = t[i].type == T::Zero ? QStringLiteral("0") : t[i].type == T::Question ? QStringLiteral(" ") : QString();
            }
        }
    }
    // The fraction: trailing zeros beyond the last 0 placeholder are dropped.
    std::vector<int> fracIndex;
    // Trailing zeros are trimmed only past the last 0 placeholder. "0.0#" with fraction "50" shows
    // "5", while "0.00" keeps "50". A ? with no digit becomes a space.
    for (size_t i = point; i < to; ++i) {
        if (isPlaceholder(t[i].type))
            fracIndex.push_back(int(i));
    }
    qsizetype shown = fraction.size();
    int lastZero = -1;
    for (size_t k = 0; k < fracIndex.size(); ++k) {
        if (t[size_t(fracIndex[k])].type == T::Zero)
            lastZero = int(k);
    }
    while (shown > lastZero + 1 && shown > 0 && fraction.at(shown - 1) == QLatin1Char('0'))
        --shown;
    for (size_t k = 0; k < fracIndex.size(); ++k) {
        QString &share = shares[size_t(fracIndex[k]) - from];
        if (qsizetype(k) < shown)
            share = fraction.mid(qsizetype(k), 1);
        else
            share = t[size_t(fracIndex[k])].type == T::Question ? QStringLiteral(" ") : QString();
    }
    // A point with no digit on either side (#.## for zero) is left out too.
    bool anyDigit = intPlaceholders == 0 && !digits.isEmpty();
    for (const QString &share : shares)
        anyDigit = anyDigit || !share.isEmpty();
    QString out;
    for (size_t i = from; i < to; ++i) {
        switch (t[i].type) {
        case T::Literal: out += t[i].text; break;
        case T::Point:
            // With no whole placeholders, as in ".00", the whole digits go just before the point:
            // 12.5 shows as 12.50 and 0.5 as .50.
            if (intPlaceholders == 0)
                out += digits;
            if (anyDigit)
                out += QChar(kPointMark);
            break;
        default:
            if (isPlaceholder(t[i].type))
                out += shares[i - from];
            break;
        }
    }
    // With no point and no placeholders at all, the whole digits go at the end.
    if (point == to && intPlaceholders == 0)
        out += digits;
    return out;
}

// Tells whether the rounded text shows anything but zeros, so -0.001 in "0.00" shows "0.00" with
// no minus.
bool anyNonZero(const QString &digits)
{
    for (QChar c : digits) {
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    }
    return false;
}

QString renderNumber(const Section &s, double x, bool &nonZero)
{
    // Percent and scale are applied before rounding, each capped at 10 steps. A result that
    // overflows to infinity is shown in general form.
    x *= std::pow(100.0, std::min(s.percent, 10));
    x /= std::pow(1000.0, std::min(s.scale, 10));
    if (!std::isfinite(x))
        return generalText(x);
    // places counts the placeholders after the first point anywhere in the section, capped at 30.
    // For "0.0%" and 0.1234 the value becomes 12.34, with one place, and shows as 12.3%.
    int places = 0;
    bool afterPoint = false;
    for (const Token &k : s.tokens) {
        if (k.type == T::Point)
            afterPoint = true;
        else if (afterPoint && isPlaceholder(k.type))
            ++places;
    }
    QString whole, fraction;
    decimalParts(x, std::min(places, 30), whole, fraction);
    nonZero = anyNonZero(whole) || anyNonZero(fraction);
    return placeDigits(s.tokens, 0, s.tokens.size(), whole, fraction, s.grouping);
}

QString renderScientific(const Section &s, double x, bool &nonZero)
{
    const std::vector<Token> &t = s.tokens;
    // e is the Exponent token. The tokens before it hold the mantissa; after it come the
    // exponent's placeholders and then literals.
    size_t e = 0;
    while (e < t.size() && t[e].type != T::Exponent)
        ++e;
    int intPlaces = 0, places = 0;
    bool hash = false, afterPoint = false;
    for (size_t i = 0; i < e; ++i) {
        if (t[i].type == T::Point)
            afterPoint = true;
        else if (isPlaceholder(t[i].type)) {
            (afterPoint ? places : intPlaces)++;
            hash = hash || (!afterPoint && t[i].type == T::Hash);
        }
    }
    // Engineering style (##0.0E+0): the exponent a multiple of the whole places.
    const int step = hash && intPlaces > 1 ? intPlaces : 1;
    int exponent = 0;
    QString whole = QStringLiteral("0"), fraction(places, QLatin1Char('0'));
    if (x != 0) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.14e", x);
        const int e10 = std::atoi(std::strchr(buf, 'e') + 1);
        // With step 1 the exponent leaves as many whole digits as there are whole placeholders:
        // 12345 in "00.0E+0" has e10 4, so the exponent is 3 and it shows 12.3E+3. With step 3,
        // e10 4 gives floor(4/3)*3 = 3, and e10 -1 gives -3.
        const int lead = step > 1 ? 1 : std::max(intPlaces, 1);
        exponent = step > 1 ? int(std::floor(double(e10) / step)) * step : e10 - (lead - 1);
        // With no whole placeholders (".00E+0") the mantissa is kept below 1: 12345 gets exponent
        // 5 and mantissa 0.12345.
        if (intPlaces == 0)
            exponent = e10 + 1;
        // Rounding can add a whole digit. 9.996 in "0.00E+0" gives the whole part "10", which is
        // more than the room of 1, so the exponent goes up by one and the second try gives "1.00".
        for (int attempt = 0; attempt < 2; ++attempt) {
            // For very small x the divisor 10^exponent would be out of double range, so the
            // division is done in two steps through 1e300.
            const double mantissa = exponent < -300 ? x * 1e300 / std::pow(10.0, exponent + 300) : x / std::pow(10.0, exponent);
            if (!std::isfinite(mantissa))
                return generalText(x);
            decimalParts(mantissa, places, whole, fraction);
            const int room = step > 1 ? step : std::max(intPlaces, 1);
            if (whole.size() <= room || intPlaces == 0)
                break;
            exponent += step;  // 9.99 rounded up to 10.0
        }
    }
    nonZero = anyNonZero(whole) || anyNonZero(fraction);
    QString out = placeDigits(t, 0, e, whole, fraction, false);
    if (e == t.size())
        return out;
    // A negative exponent always shows its minus. E+ adds a plus to the others, and E- shows no
    // sign for them.
    out += QLatin1Char('E');
    if (exponent < 0)
        out += QLatin1Char('-');
    else if (t[e].plus)
        out += QLatin1Char('+');
    // Only 0 placeholders after the E set the minimum exponent width, so "0.00E+00" shows 12345 as
    // 1.23E+04. A # there adds no padding.
    int minDigits = 0;
    size_t end = e + 1;
    while (end < t.size() && isPlaceholder(t[end].type)) {
        if (t[end].type == T::Zero)
            ++minDigits;
        ++end;
    }
    QString digits = QString::number(std::abs(exponent));
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), QLatin1Char('0')));
    out += digits;
    // After the exponent's digits, only literal text is kept.
    for (size_t i = end; i < t.size(); ++i) {
        if (t[i].type == T::Literal)
            out += t[i].text;
    }
    return out;
}

// The fraction nearest to f (0 <= f, a few units at most) whose denominator
// is at most maxDen, the smaller denominator on a tie: the last convergent of
// the continued fraction within reach, or the best semiconvergent after it.
std::pair<long long, long long> closestFraction(double f, long long maxDen)
{
    // p0/q0 and p1/q1 are the last two convergents. They start from the usual seeds 0/1 and 1/0.
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = f;
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(x);
        // The next convergent's denominator would be too big, so the best semiconvergent p0+k*p1
        // over q0+k*q1 is tried with the largest k that fits. It replaces the convergent only if
        // it is strictly closer, so a tie keeps the smaller denominator. Trace f=0.333, maxDen 9:
        // the convergents are 0/1 then 1/3; a=333 overflows; k=(9-1)/3=2 gives 2/7, which is
        // farther, so 1/3 is returned.
        if (a * double(q1) + double(q0) > double(maxDen)) {
            const long long k = q1 > 0 ? (maxDen - q0) / q1 : 0;
            const long long ps = p0 + k * p1, qs = q0 + k * q1;
            if (k > 0 && qs > 0 && q1 > 0
                && std::fabs(f - double(ps) / double(qs)) < std::fabs(f - double(p1) / double(q1)))
                return {ps, qs};
            break;
        }
        const long long ai = (long long)a;
        const long long q2 = ai * q1 + q0;
        const long long p2 = ai * p1 + p0;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        // x is a whole number, so the expansion ends exactly.
        if (x == a)
            break;
        x = 1 / (x - a);
        // x - a was too small to invert, so the current convergent is as close as a double can
        // tell.
        if (!std::isfinite(x))
            break;
    }
    // q1 stays 0 only when maxDen is below 1; the rounded value over 1 is then returned.
    if (q1 == 0)
        return {std::llround(f), 1};
    return {p1, q1};
}

QString renderFraction(const Section &s, double x, bool &nonZero)
{
    // Too large for any fraction to show (or to count in whole numbers).
    if (x >= 1e13)
        return generalText(x);
    const std::vector<Token> &t = s.tokens;
    size_t slash = 0;
    while (slash < t.size() && t[slash].type != T::Slash)
        ++slash;
    // The placeholders right before the slash are the numerator. Any placeholder before them means
    // there is a whole part.
    size_t numStart = slash;
    while (numStart > 0 && isPlaceholder(t[numStart - 1].type))
        --numStart;
    bool hasWhole = false;
    for (size_t i = 0; i < numStart; ++i)
        hasWhole = hasWhole || isPlaceholder(t[i].type);
    size_t denEnd = slash + 1;
    long long fixed = 0;
    int denPlaces = 0;
    // A fixed denominator rounds the fraction to it without reducing: "# ?/8" shows 2.3 as 2 2/8.
    // Otherwise denPlaces counts the placeholders after the slash.
    if (denEnd < t.size() && t[denEnd].type == T::Denominator) {
        fixed = t[denEnd].width;
        ++denEnd;
    } else {
        while (denEnd < t.size() && isPlaceholder(t[denEnd].type)) {
            ++denPlaces;
            ++denEnd;
        }
    }
    double w = hasWhole ? std::floor(x) : 0;
    const double f = x - w;
    long long num = 0, den = 1;
    if (fixed > 0) {
        den = fixed;
        num = std::llround(f * double(den));
    } else {
        // One to five denominator placeholders allow denominators up to 9, 99 and so on, up to
        // 99999. Without a whole part f holds the whole value, so "?/?" shows 1.5 as 3/2.
        const long long maxDen = std::llround(std::pow(10.0, std::clamp(denPlaces, 1, 5))) - 1;
        std::tie(num, den) = closestFraction(f, maxDen);
    }
    // A fraction that rounds to one whole moves into the whole part: 2.9999 in "# ?/?" gives 1/1,
    // so w becomes 3 and num 0.
    if (hasWhole && num == den && num > 0) {
        w += 1;
        num = 0;
    }
    nonZero = w > 0 || num > 0;
    QString out;
    if (hasWhole) {
        QString whole, unused;
        decimalParts(w, 0, whole, unused);
        size_t wholeEnd = numStart;  // the whole part's placeholders end here
        while (wholeEnd > 0 && !isPlaceholder(t[wholeEnd - 1].type))
            --wholeEnd;
        // A value with no fraction left shows just the whole part. If the whole part is 0 and the
        // placeholders show no 0, a "0" is added. Spaces then take the fraction's room: the
        // numerator's placeholders, the slash, the denominator's placeholders and the literal text
        // before the numerator. "# ?/?" for 3 shows "3" and four spaces.
        if (num == 0) {
            // A whole number, zero too: the fraction's room stays blank.
            out += placeDigits(t, 0, wholeEnd, whole, {}, s.grouping);
            if (whole == QLatin1String("0") && !out.contains(QLatin1Char('0')))
                out += QLatin1Char('0');
            qsizetype room = qsizetype(slash - numStart) + 1 + denPlaces;
            for (size_t i = wholeEnd; i < numStart; ++i)
                room += t[i].text.size();
            out += QString(room, QLatin1Char(' '));
            for (size_t i = denEnd; i < t.size(); ++i) {
                if (t[i].type == T::Literal)
                    out += t[i].text;
            }
            return out;
        }
        // The whole part is placed over every token before the numerator, so the literal between
        // the two comes with it. A zero whole part is passed as empty, so "# ?/?" shows 0.5 as "
        // 1/2".
        out += placeDigits(t, 0, numStart, whole == QLatin1String("0") ? QString() : whole, {}, s.grouping);
    } else {
        for (size_t i = 0; i < numStart; ++i) {
            if (t[i].type == T::Literal)
                out += t[i].text;
        }
    }
    QString numerator = placeDigits(t, numStart, slash, QString::number(num), {}, false);
    // A zero numerator can occur here only without a whole part. A 0 then takes the place of one
    // padding space, so "?/?" shows 0 as 0/1.
    if (num == 0 && !numerator.contains(QLatin1Char('0'))) {
        if (numerator.endsWith(QLatin1Char(' ')))
            numerator.chop(1);
        numerator += QLatin1Char('0');
    }
    out += numerator;
    out += QLatin1Char('/');
    QString d = QString::number(den);
    if (fixed == 0 && d.size() < denPlaces) {
        int spaces = 0;
        for (size_t i = slash + 1 + size_t(d.size()); i < denEnd; ++i)
            spaces += t[i].type == T::Question ? 1 : 0;
        d += QString(spaces, QLatin1Char(' '));
    }
    out += d;
    for (size_t i = denEnd; i < t.size(); ++i) {
        if (t[i].type == T::Literal)
            out += t[i].text;
    }
    return out;
}

// Chinese numerals ([NatNum1] to [NatNum8] as a Chinese system shows them):
// 1 〇一二 digit by digit, 2 零壹贰 the same in financial capitals, 3 full-width
// digits; 4 一千〇二 with units, 5 the same in capitals, 6 full-width digits
// with units; 7 and 8 as 4 and 5 without a 一 before a unit or any zero.
const char16_t kLowerDigits[] = u"〇一二三四五六七八九";
const char16_t kUpperDigits[] = u"零壹贰叁肆伍陆柒捌玖";
const char16_t kWideDigits[] = u"０１２３４５６７８９";

// Modes 2, 5 and 8 use the financial capitals, 3 and 6 full-width digits, and all others the lower
// forms.
const char16_t *digitSet(int mode)
{
    return mode == 2 || mode == 5 || mode == 8 ? kUpperDigits : mode == 3 || mode == 6 ? kWideDigits : kLowerDigits;
}

// Capitals also choose 点 for the point and 负 for the minus in chineseNumerals.
bool capitalNumerals(int mode)
{
    return mode == 2 || mode == 5 || mode == 8;
}

// Only ASCII digits are swapped. Commas, spaces and any other characters stay as they are.
QString digitByDigit(QStringView ascii, int mode)
{
    const char16_t *set = digitSet(mode);
    QString out;
    out.reserve(ascii.size());
    for (QChar c : ascii)
        out += c.isDigit() && c.unicode() < 128 ? QChar(set[c.unicode() - '0']) : c;
    return out;
}

// A whole number written with its units, 10200 as 一万〇二百.
QString withUnits(QStringView digits, int mode)
{
    if (digits.isEmpty())
        return QString();
    const char16_t *set = digitSet(mode);
    const bool upper = capitalNumerals(mode);
    const bool terse = mode == 7 || mode == 8;
    // Leading zeros are dropped, keeping one. Zero alone is 〇, or nothing in the terse modes 7 and
    // 8.
    qsizetype lead = 0;
    while (lead + 1 < digits.size() && digits.at(lead) == QLatin1Char('0'))
        ++lead;
    digits = digits.mid(lead);
    if (digits == u"0")
        return terse ? QString() : QString(QChar(set[0]));
    // Groups of four digits carry 万, 亿, 兆; beyond them digit by digit.
    static const char16_t *const groupUnits[] = {u"", u"万", u"亿", u"兆", u"京"};
    // More than 20 digits would need a unit after 京, so such numbers are written digit by digit.
    // The digits must be ASCII, since each digit is taken as its code minus '0'.
    if (digits.size() > 20)
        return digitByDigit(digits, mode);
    static const char16_t lowerUnits[] = {0, u'十', u'百', u'千'};
    static const char16_t upperUnits[] = {0, u'拾', u'佰', u'仟'};
    const char16_t *const small = upper ? upperUnits : lowerUnits;
    QString out;
    // A zero after some output marks that a 〇 is due, and it is written once before the next
    // non-zero digit; trailing zeros are never written. 10200: 1 at place 4 gives 一 and then 万 for
    // its group; the 0 sets the flag; 2 at place 2 gives 〇二百. The result is 一万〇二百.
    bool zero = false;  // a zero waits to be written before the next digit
    bool groupStarted = false;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        const int place = int(n - 1 - i);
        const int d = digits.at(i).unicode() - '0';
        if (d == 0) {
            zero = zero || !out.isEmpty();
        } else {
            if (zero && !terse)
                out += QChar(set[0]);
            zero = false;
            // terse: 十 for 10, 万 for 10000, but 二十一万 for 210000
            const bool dropOne = terse && d == 1 && (place % 4 != 0 || (place > 0 && !groupStarted));
            if (!dropOne)
                out += QChar(set[d]);
            if (place % 4 != 0)
                out += QChar(small[place % 4]);
            groupStarted = true;
        }
        if (place % 4 == 0 && place > 0) {
            // the group's unit, when the group holds a digit other than 0
            bool any = false;
            // The group ending at this digit covers the four places from place+3 down to place.
            // Its unit is written only if one of those digits isn't 0, so 100000000 gets 亿 but no
            // 万.
            for (qsizetype k = std::max<qsizetype>(0, i - 3); k <= i; ++k)
                any = any || digits.at(k) != QLatin1Char('0');
            if (any)
                out += QString::fromUtf16(groupUnits[place / 4]);
        }
        // groupStarted is reset at every group boundary, so the terse rule looks only at the
        // current group.
        if (place % 4 == 0)
            groupStarted = false;
    }
    return out;
}

// The numerals of a number section's text: each run of digits (with its
// grouping commas and decimal point) and each minus sign; the rest stays.
QString chineseNumerals(const QString &ascii, int mode)
{
    const bool units = mode >= 4;
    const QString point = capitalNumerals(mode) ? QStringLiteral("点") : QStringLiteral("．");
    const QString minus = capitalNumerals(mode) ? QStringLiteral("负") : QStringLiteral("－");
    const auto isAsciiDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    QString out;
    const qsizetype n = ascii.size();
    // A run is digits with their grouping commas, which must stand between digits after a digit,
    // and at most one point. "1,234.5%" is read as the run "1,234.5" followed by a plain "%".
    for (qsizetype i = 0; i < n;) {
        const QChar c = ascii.at(i);
        // A run can also begin at a point followed by a digit. ".5" has an empty whole part, which
        // is written as zero in the units modes.
        const bool startsRun = isAsciiDigit(c) || (c == QLatin1Char('.') && i + 1 < n && isAsciiDigit(ascii.at(i + 1)));
        const bool atStart = i == 0;
        if (!startsRun) {
            // Outside runs only the minus changes, to － or, in capitals, 负.
            out += c == QLatin1Char('-') ? minus : QString(c);
            ++i;
            continue;
        }
        QString whole, fraction;
        bool pointSeen = false;
        QString grouped;  // the whole part as written, commas included
        for (; i < n; ++i) {
            const QChar d = ascii.at(i);
            if (isAsciiDigit(d)) {
                (pointSeen ? fraction : whole) += d;
                if (!pointSeen)
                    grouped += d;
            } else if (d == QLatin1Char(',') && !pointSeen && i + 1 < n && isAsciiDigit(ascii.at(i + 1))
                       && !whole.isEmpty()) {
                grouped += d;
            } else if (d == QLatin1Char('.') && !pointSeen) {
                pointSeen = true;
            } else {
                break;
            }
        }
        if (units) {
            // The zeros a code pads with: none at the start (000 shows 12 as
            // 一十二), one 〇 after written text (0000-0012: 〇－〇一十二).
            qsizetype lead = 0;
            while (lead + 1 < whole.size() && whole.at(lead) == QLatin1Char('0'))
                ++lead;
            const QString rest = whole.mid(lead);
            if (lead > 0 && !atStart && rest != QLatin1String("0") && mode != 7 && mode != 8)
                out += QChar(digitSet(mode)[0]);
            out += withUnits(rest.isEmpty() && !fraction.isEmpty() ? QStringLiteral("0") : rest, mode);
            if (!fraction.isEmpty())
                out += point + digitByDigit(fraction, mode);  // a point with no digits after it goes
        } else {
            // Digit by digit, the grouping commas become 、, or the full-width ， in mode 3. A point
            // is written even with no digits after it.
            const QString comma = mode == 3 ? QStringLiteral("，") : QStringLiteral("、");
            out += digitByDigit(grouped, mode).replace(QLatin1Char(','), comma);
            if (pointSeen)
                out += point + digitByDigit(fraction, mode);
        }
    }
    return out;
}

// A number of a date or time (its digits as the code pads them) in the
// section's numerals: month and day with units (十二月三十日), the rest
// digit by digit, when the section shows a date; a time alone, with units
// from [NatNum4] on. Dates in [NatNum4] and above keep their digits.
QString dateNumerals(const QString &ascii, const Section &s, bool calendar, bool monthOrDay)
{
    // Worked cases in mode 1 with a calendar part: month "12" goes through withUnits in mode 7 and
    // gives 十二; day "05" gives 五; the year "2024" goes digit by digit. A time alone in mode 4
    // turns "09" into 九.
    if (s.natNum == 0)
        return ascii;
    if (calendar) {
        if (s.natNum >= 4)
            return ascii;
        if (monthOrDay && s.natNum != 3)
            return withUnits(ascii, s.natNum == 1 ? 7 : 8);
        return digitByDigit(ascii, s.natNum);
    }
    if (s.natNum <= 3)
        return digitByDigit(ascii, s.natNum);
    return withUnits(ascii, s.natNum);
}

// The Japanese eras from their first day: the Latin letter, the first
// character, the full name.
struct JapaneseEra {
    int year, month, day;
    const char16_t *letter, *first, *name;
};
// Listed newest first, so the first era starting on or before the date is the right one.
const JapaneseEra kJapaneseEras[] = {
    {2019, 5, 1, u"R", u"令", u"令和"},   {1989, 1, 8, u"H", u"平", u"平成"},
    {1926, 12, 25, u"S", u"昭", u"昭和"}, {1912, 7, 30, u"T", u"大", u"大正"},
    {1868, 1, 1, u"M", u"明", u"明治"},
};

const JapaneseEra *japaneseEra(const QDate &date)
{
    for (const JapaneseEra &e : kJapaneseEras) {
        if (date >= QDate(e.year, e.month, e.day))
            return &e;
    }
    return nullptr;  // before Meiji: the Gregorian year
}

// The year of the date in the section's calendar: the Republic of China's
// counts from 1912 (and back before it), Japan's from each era's start.
int eraYear(const Section &s, const QDate &date)
{
    // The ROC count has no year 0: 1912 is year 1, and 1911 is year 1 before it, which eraName
    // marks with 前. A date on an era's first day is year 1 of that era.
    const int y = date.year();
    if (s.calendar == Section::Roc)
        return y >= 1912 ? y - 1911 : 1912 - y;
    if (s.calendar == Section::Japanese) {
        if (const JapaneseEra *e = japaneseEra(date))
            return y - e->year + 1;
    }
    return y;
}

QString eraName(const Section &s, const QDate &date, int width)
{
    if (s.calendar == Section::Roc) {
        const bool before = date.year() < 1912;
        // ggg gives the full name and g or gg the short one. Years before 1912 add 前.
        return (width >= 3 ? QStringLiteral("中華民國") : QStringLiteral("民國")) + (before ? QStringLiteral("前") : QString());
    }
    if (s.calendar == Section::Japanese) {
        const JapaneseEra *e = japaneseEra(date);
        if (!e)
            return QStringLiteral("CE");
        // Widths 1, 2 and 3 give the letter, the first character and the full name. Dates before
        // every era show CE.
        return QString::fromUtf16(width == 1 ? e->letter : width == 2 ? e->first : e->name);
    }
    // the Gregorian era: Chinese names it in full only (公元)
    if (!s.chinese)
        return QStringLiteral("CE");
    return width >= 3 ? QStringLiteral("公元") : QString();
}

// ISO 8601 weeks, or in the US way: from Sunday, the week holding 1 January
// the first of its year.
int weekOfYear(const Section &s, const QDate &date)
{
    // The US count first finds the Sunday that starts the date's week (dayOfWeek % 7 makes Sunday
    // 0).
    if (!s.usWeeks)
        return date.weekNumber();
    const QDate sunday = date.addDays(-(date.dayOfWeek() % 7));
    // The year of the week's Saturday decides the year, so a week that holds 1 January is week 1
    // of the new year. firstSunday starts that week.
    const QDate firstDay(sunday.addDays(6).year(), 1, 1);
    const QDate firstSunday = firstDay.addDays(-(firstDay.dayOfWeek() % 7));
    return int(firstSunday.daysTo(sunday) / 7) + 1;
}

// Pads 0 to 9 to two digits; negative values and values of 10 or more stay as they are.
QString twoDigits(long long v)
{
    return v < 10 && v >= 0 ? QLatin1Char('0') + QString::number(v) : QString::number(v);
}

QString renderDate(const Section &s, double serial, const QDate &origin)
{
    // Everything counted in the smallest unit shown.
    const long long perSecond = s.subSecond == 0 ? 1 : s.subSecond == 1 ? 10 : s.subSecond == 2 ? 100 : 1000;
    // Values of 1e7 days or more, and NaN, which fails the test too, are shown in general form,
    // which keeps the long long counts and QDate within range.
    if (!(std::fabs(serial) < 1e7))
        return generalText(serial);
    // A clock time is cut to the smallest unit shown, not rounded (23:59:59.5
    // is still 23:59:59), once the noise of binary fractions is taken off (a
    // computed 10:00 may be 09:59:59.99999999999); a duration is rounded.
    bool duration = false;
    for (const Token &k : s.tokens)
        duration = duration || k.type == T::ElapsedHour || k.type == T::ElapsedMinute || k.type == T::ElapsedSecond;
    const double exact = serial * 86400.0 * double(perSecond);
    const double nearest = std::round(exact);
    // 10:00 stored as 0.41666666666666663 comes out a hair below 36000 seconds, within the
    // tolerance, so it rounds to 36000. 23:59:59.5 without sub-seconds is 86399.5, not within it,
    // so it floors to 86399. Durations always round.
    const long long units = duration || std::fabs(exact - nearest) <= std::fabs(exact) * 1e-12 + 1e-9
                                ? (long long)nearest : (long long)std::floor(exact);
    const long long perDay = 86400 * perSecond;
    long long days = units / perDay;
    long long rest = units % perDay;
    // Floor division: -0.25 gives the day before the origin at 18:00.
    if (rest < 0) {
        rest += perDay;
        --days;
    }
    const QDate date = origin.addDays(days);
    // Days before the Gregorian calendar began (15 October 1582) are shown in
    // the Julian one, as LibreOffice shows them.
    int year = date.year(), month = date.month(), day = date.day();
    if (date < QDate(1582, 10, 15)) {
        // Only year, month and day change to the Julian calendar. The weekday, era and week are
        // still taken from date.
        const QCalendar::YearMonthDay julian = QCalendar(QCalendar::System::Julian).partsFromDate(date);
        if (julian.isValid()) {
            year = julian.year;
            month = julian.month;
            day = julian.day;
        }
    }
    const long long secondsOfDay = rest / perSecond;
    const long long sub = rest % perSecond;
    const long long hour = secondsOfDay / 3600;
    const long long minute = secondsOfDay / 60 % 60;
    const long long second = secondsOfDay % 60;
    // Any AM/PM token switches every hour in the section to the 12-hour clock, with 0 shown as 12.
    bool twelve = false;
    for (const Token &k : s.tokens)
        twelve = twelve || k.type == T::AmPm;
    // This counts whole units from the origin, truncated toward zero. The elapsed tokens use its
    // absolute value, and a negative duration gets a single minus in front.
    const long long totalSeconds = units / perSecond;  // elapsed, whole days included
    bool elapsedHour = false, elapsedMinute = false;
    for (const Token &k : s.tokens) {
        elapsedHour = elapsedHour || k.type == T::ElapsedHour;
        elapsedMinute = elapsedMinute || k.type == T::ElapsedMinute;
    }
    bool calendar = false;
    for (const Token &k : s.tokens)
        calendar = calendar || isCalendarPart(k.type);
    // A number of the date or time in the section's numerals.
    const auto numerals = [&](const QString &ascii, bool monthOrDay = false) {
        return dateNumerals(ascii, s, calendar, monthOrDay);
    };
    QString out;
    if (units < 0 && duration)
        out += QLatin1Char('-');
    const long long absSeconds = std::llabs(totalSeconds);
    for (const Token &k : s.tokens) {
        switch (k.type) {
        case T::Literal: out += k.text; break;
        case T::Year2: out += numerals(twoDigits(year % 100)); break;
        case T::Year4: out += numerals(QString::number(year).rightJustified(4, QLatin1Char('0'))); break;
        case T::Month: out += numerals(QString::number(month), true); break;
        case T::Month2: out += numerals(twoDigits(month), true); break;
        case T::MonthAbbr:
            // A Chinese section writes the month number and 月, without numeral conversion; others
            // take the first three letters of the name.
            out += s.chinese ? QString::number(month) + QStringLiteral("月")
                             : QString::fromLatin1(kMonthsEn[month - 1], 3);
            break;
        case T::MonthFull:
            out += s.chinese ? QString::fromUtf16(kMonthsZh[month - 1])
                             : QString::fromLatin1(kMonthsEn[month - 1]);
            break;
        case T::MonthLetter:
            out += s.chinese ? QString::fromUtf16(kMonthsZh[month - 1]).left(1)
                             : QString::fromLatin1(kMonthsEn[month - 1], 1);
            break;
        case T::Day: out += numerals(QString::number(day), true); break;
        case T::Day2: out += numerals(twoDigits(day), true); break;
        case T::DayAbbr:
            // Width 1 (aaa and aaaa) is always shown in Chinese.
            out += s.chinese || k.width == 1 ? QString::fromUtf16(kDayDigitsZh[date.dayOfWeek() - 1])
                                             : QString::fromLatin1(kDaysEn[date.dayOfWeek() - 1], 3);
            break;
        case T::DayFull:
            out += s.chinese || k.width == 1 ? QStringLiteral("星期") + QString::fromUtf16(kDayDigitsZh[date.dayOfWeek() - 1])
                                             : QString::fromLatin1(kDaysEn[date.dayOfWeek() - 1]);
            break;
        case T::Hour:
        case T::Hour2: {
            long long h = hour;
            if (twelve) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += numerals(k.type == T::Hour ? QString::number(h) : twoDigits(h));
            break;
        }
        // With an elapsed hour, minutes come from the total, so [h]:mm for 25.5 hours shows 25:30;
        // otherwise they are the clock minute.
        case T::Minute: out += numerals(QString::number(elapsedHour ? absSeconds / 60 % 60 : minute)); break;
        case T::Minute2: out += numerals(twoDigits(elapsedHour ? absSeconds / 60 % 60 : minute)); break;
        case T::Second:
        case T::Second2: {
            const long long sec = (elapsedHour || elapsedMinute) ? absSeconds % 60 : second;
            out += numerals(k.type == T::Second ? QString::number(sec) : twoDigits(sec));
            break;
        }
        case T::SubSecond: {
            // sub counts in units of 10^-subSecond, padded to subSecond digits and then cut to
            // this token's width. With milliseconds 45 and a width of 1, "045" shows "0".
            QString digits = QString::number(sub).rightJustified(s.subSecond, QLatin1Char('0'));
            out += QLatin1Char('.') + (s.natNum ? digitByDigit(digits.left(k.width), s.natNum) : digits.left(k.width));
            break;
        }
        case T::Era: out += eraName(s, date, k.width); break;
        case T::EraYear: {
            // the year of the era; in the Gregorian calendar e shows two
            // digits as LibreOffice does, ee all four
            const int year = eraYear(s, date);
            // In the Gregorian calendar e gives the last two digits and ee the full year.
            // Otherwise ee pads a Japanese era year to two digits, while the ROC year is shown
            // plain.
            if (s.calendar == Section::Gregorian)
                out += numerals(k.width == 1 ? twoDigits(year % 100) : QString::number(year));
            else
                out += numerals(k.width == 2 && s.calendar == Section::Japanese ? twoDigits(year) : QString::number(year));
            break;
        }
        case T::Quarter: {
            // Months 1 to 3 give quarter 1, and so on.
            const int q = (month - 1) / 3 + 1;
            if (k.width == 1) {
                out += QLatin1Char('Q') + numerals(QString::number(q));
            } else if (s.chinese) {
                out += QStringLiteral("第") + numerals(QString::number(q)) + QStringLiteral("季度");
            } else {
                static const char *const names[] = {"1st quarter", "2nd quarter", "3rd quarter", "4th quarter"};
                out += QLatin1String(names[q - 1]);
            }
            break;
        }
        case T::Week: out += numerals(QString::number(weekOfYear(s, date))); break;
        case T::AmPm: {
            const bool pm = hour >= 12;
            // Only AM/PM (width 0) is swapped for 上午/下午 in a Chinese section; A/P and 上午/下午 keep
            // their own text.
            if (k.width == 0 && s.chinese)
                out += pm ? QStringLiteral("下午") : QStringLiteral("上午");
            else
                out += pm ? k.text2 : k.text;
            break;
        }
        // Elapsed values come from the total and are zero padded to the bracket's width: [hh] for
        // 5 hours shows 05. Minutes alone count all minutes, while after [h] they show only the
        // remainder; seconds work the same way.
        case T::ElapsedHour: out += numerals(QString::number(absSeconds / 3600).rightJustified(k.width, QLatin1Char('0'))); break;
        case T::ElapsedMinute:
            out += numerals(QString::number(elapsedHour ? absSeconds / 60 % 60 : absSeconds / 60).rightJustified(k.width, QLatin1Char('0')));
            break;
        case T::ElapsedSecond:
            out += numerals(QString::number((elapsedHour || elapsedMinute) ? absSeconds % 60 : absSeconds)
                                .rightJustified(k.width, QLatin1Char('0')));
            break;
        default: break;
        }
    }
    return out;
}

// Joins the literals, and for @ (and General) the given text. The length check runs only between
// tokens, so the result is cut to the limit at the end. With no text, only the literals show.
QString renderLiteral(const Section &s, const QString *text)
{
    // A cell holds at most this much text, however often a code repeats @.
    const qsizetype kMaxText = 32767;
    QString out;
    for (const Token &k : s.tokens) {
        if (out.size() > kMaxText)
            break;
        if (k.type == T::Literal)
            out += k.text;
        else if ((k.type == T::At || k.type == T::General) && text)
            out += *text;  // General in the text section shows the text as it is
    }
    out.truncate(kMaxText);
    return out;
}

// x is already absolute, since text() adds the sign. The point of the general form is marked so
// that the chosen decimal separator replaces it.
QString renderGeneral(const Section &s, double x)
{
    QString out;
    for (const Token &k : s.tokens) {
        if (k.type == T::Literal)
            out += k.text;
        else if (k.type == T::General)
            out += generalText(x).replace(QLatin1Char('.'), QChar(kPointMark));
    }
    return out;
}

// Splits a code into its sections at the semicolons that quotes, escapes
// and brackets leave alone.
std::vector<QStringView> splitSections(QStringView code)
{
    // Skips the same things tokenize does: \, _ and * each take the next character, so "_;"
    // doesn't split, and quotes and brackets run to their close or to the end. The result always
    // has at least one part, and a trailing ; gives an empty last part.
    std::vector<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == QLatin1Char(';')) {
            parts.push_back(code.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(code.mid(start));
    return parts;
}

} // namespace

NumberFormat::NumberFormat() = default;
NumberFormat::~NumberFormat() = default;
NumberFormat::NumberFormat(const NumberFormat &) = default;
NumberFormat &NumberFormat::operator=(const NumberFormat &) = default;
NumberFormat::NumberFormat(NumberFormat &&) noexcept = default;
NumberFormat &NumberFormat::operator=(NumberFormat &&) noexcept = default;

NumberFormat::NumberFormat(const QString &code)
{
    const QString trimmed = code.trimmed();
    // An empty code or General leaves no sections, so isGeneral is true and numbers are shown in
    // general form.
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return;
    auto sections = std::make_shared<std::vector<Section>>();
    const std::vector<QStringView> parts = splitSections(code);
    // Only the first four sections are used; any further ones are ignored.
    for (size_t i = 0; i < parts.size() && i < 4; ++i) {
        Section s;
        tokenize(parts[i], s);
        settle(s);
        sections->push_back(std::move(s));
    }
    const int count = int(sections->size());
    // The fourth section is always the text section. With fewer sections, the last one becomes the
    // text section only if it is a Text kind, as in "0;@", where it is section 1.
    if (count == 4 || (count > 0 && sections->back().kind == Section::Text))
        m_textSection = count - 1;
    m_sections = std::move(sections);
}

bool NumberFormat::isGeneral() const
{
    return !m_sections;
}

bool NumberFormat::hasTextSection() const
{
    return m_textSection >= 0;
}

// Without a text section the string is shown as it is.
QString NumberFormat::text(const QString &string) const
{
    if (m_textSection < 0)
        return string;
    return renderLiteral((*m_sections)[size_t(m_textSection)], &string);
}

QString NumberFormat::text(double value, const QDate &origin) const
{
    // Infinities and NaN show as empty text.
    if (!std::isfinite(value))
        return QString();
    if (!m_sections)
        return generalText(value);
    const std::vector<Section> &all = *m_sections;
    // The text section, when there is one, is never chosen for a number.
    const int count = m_textSection >= 0 ? m_textSection : int(all.size());
    if (count == 0)
        return generalText(value);
    // Which section shows the value: the conditions written in the code, or
    // by default positive (and zero); negative; zero.
    int chosen = -1;
    bool explicitConditions = false;
    for (int i = 0; i < count; ++i)
        explicitConditions = explicitConditions || all[size_t(i)].op != Section::None;
    // Without conditions, a single section takes every value. With two, the first takes positive
    // values and zero and the second negative ones. With three, zero goes to the third: "0;(0);-"
    // shows 0 as "-".
    if (!explicitConditions) {
        if (count == 1 || value > 0 || (value == 0 && count == 2))
            chosen = 0;
        else if (value < 0)
            chosen = 1;
        else
            chosen = 2;
    } else {
        // The first conditional section that matches wins. An unconditioned one takes the value if
        // it is the last, if it is the second and the value is negative, or if it is the first and
        // the value is not negative. "[<1]0.0;0" sends 5 to section 1. If nothing is chosen, the
        // general form is shown.
        for (int i = 0; i < count && chosen < 0; ++i) {
            const Section &s = all[size_t(i)];
            if (s.op != Section::None) {
                if (s.matches(value))
                    chosen = i;
            } else if (i == count - 1 || (i == 1 && value < 0) || (i == 0 && value >= 0)) {
                chosen = i;
            }
        }
        if (chosen < 0)
            return generalText(value);
    }
    const Section &s = all[size_t(chosen)];
    // The sign is the section's to show when it is the negative one;
    // elsewhere a minus goes in front.
    bool negativeSection = false;
    // A section shows its own sign, so no minus is added, when it is the default second section,
    // when it is conditioned on < or <= a value of 0 or less, or when it is the unconditioned
    // second section after a first one conditioned on >= 0 or > 0.
    if (!explicitConditions)
        negativeSection = chosen == 1;
    else if (s.op != Section::None)
        negativeSection = (s.op == Section::Lt || s.op == Section::Le) && s.operand <= 0;
    else
        negativeSection = chosen == 1 && all[0].op != Section::None && all[0].operand == 0
                          && (all[0].op == Section::Ge || all[0].op == Section::Gt);
    const double x = std::fabs(value);
    bool nonZero = x != 0;  // a value rounded to nothing shows no sign
    QString out;
    switch (s.kind) {
    // Dates take the signed value and write their own numerals and sign, so they skip the rest of
    // this method.
    case Section::Date: return renderDate(s, value, origin).left(32767);
    case Section::Number: out = renderNumber(s, x, nonZero); break;
    case Section::Scientific: out = renderScientific(s, x, nonZero); break;
    case Section::Fraction: out = renderFraction(s, x, nonZero); break;
    case Section::GeneralKind: out = renderGeneral(s, x); break;
    case Section::Text:
        if (count == 1)
            return s.natNum ? (value < 0 ? QStringLiteral("-") : QString()) + chineseNumerals(generalText(x), s.natNum)
                            : generalText(value);
        // A text section chosen for a number shows only its literals, since @ adds nothing without
        // text.
        out = renderLiteral(s, nullptr);
        break;
    case Section::Literal: out = renderLiteral(s, nullptr); break;
    }
    // Only the marks placed by the renderers change, so a literal . or , in the code stays as
    // written.
    out.replace(QChar(kPointMark), m_decimal).replace(QChar(kGroupMark), m_group);
    // Text alone shows no sign, as LibreOffice shows it.
    const bool minus = value < 0 && !negativeSection && nonZero && s.kind != Section::Literal;
    QString sign = minus ? QStringLiteral("-") : QString();
    // Scientific sections keep ASCII digits. [DBNum1]0 for 1234 shows 一千二百三十四, and the minus
    // becomes － only when the section starts with a placeholder.
    if (s.natNum && (s.kind == Section::Number || s.kind == Section::Fraction || s.kind == Section::GeneralKind)) {
        out = chineseNumerals(out.left(32767), s.natNum);
        // The minus joins the numerals when it stands right before the
        // digits; before General, a fraction or written text it stays plain.
        if (s.kind == Section::Number && !s.tokens.empty() && isPlaceholder(s.tokens.front().type))
            sign = chineseNumerals(sign, s.natNum);
    }
    return (sign + out).left(32767);  // no more than a cell holds
}

// Every later call to text() uses these separators; the format codes themselves always use . and
// ,.
void NumberFormat::setSeparators(QChar decimal, QChar group)
{
    m_decimal = decimal;
    m_group = group;
}

std::optional<double> isoDateSerial(QStringView iso, const QDate &origin)
{
    // The first ten characters must be an ISO date. A time after T is read as hours:minutes with
    // optional seconds, and fewer than two fields leave the time at 0. Any field that doesn't
    // parse as a number counts as 0.
    const QDate date = QDate::fromString(iso.left(10).toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    double seconds = 0;
    if (iso.size() > 11 && iso.at(10) == QLatin1Char('T')) {
        const QList<QStringView> parts = iso.mid(11).split(QLatin1Char(':'));
        if (parts.size() >= 2)
            seconds = parts[0].toInt() * 3600.0 + parts[1].toInt() * 60.0 + (parts.size() > 2 ? parts[2].toDouble() : 0);
    }
    // The result counts days from origin, negative before it, plus the time as a fraction of a
    // day: T06:00 adds 0.25.
    return double(origin.daysTo(date)) + seconds / 86400.0;
}

QString builtinNumberFormatCode(int id)
{
    // Several ids share one code. An unknown id gives an empty code, which NumberFormat treats as
    // General.
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("\"¥\"#,##0;\"¥\"\\-#,##0");
    case 6: return QStringLiteral("\"¥\"#,##0;[Red]\"¥\"\\-#,##0");
    case 7: return QStringLiteral("\"¥\"#,##0.00;\"¥\"\\-#,##0.00");
    case 8: return QStringLiteral("\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/?\?");
    case 14: return QStringLiteral("yyyy/m/d");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy/m/d h:mm");
    case 27:
    case 36:
    case 50:
    case 52:
    case 57: return QStringLiteral("yyyy\"年\"m\"月\"");
    case 28:
    case 29:
    case 51:
    case 53:
    case 54:
    case 58: return QStringLiteral("m\"月\"d\"日\"");
    case 30: return QStringLiteral("m-d-yy");
    case 31: return QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    case 32: return QStringLiteral("h\"时\"mm\"分\"");
    case 33: return QStringLiteral("h\"时\"mm\"分\"ss\"秒\"");
    case 34:
    case 55: return QStringLiteral("上午/下午h\"时\"mm\"分\"");
    case 35:
    case 56: return QStringLiteral("上午/下午h\"时\"mm\"分\"ss\"秒\"");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 41: return QStringLiteral("_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ");
    case 42: return QStringLiteral("_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ");
    case 43: return QStringLiteral("_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ");
    case 44: return QStringLiteral("_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QString();
    }
}

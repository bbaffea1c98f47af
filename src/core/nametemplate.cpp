/*
 * Parses a naming template of literal text and {field} or {field:option} pieces into parts once,
 * then fills it per row from the old name, extension, folder, a running number and facts read from
 * the file. The constructor parses every field and checks the shortest possible result against the
 * name and path limits. Any failure sets m_error, and fill then returns nothing. m_groups collects
 * the fact groups the fields need. templateNames computes names for a clamped row range without
 * touching the list, writeTemplateNames stores them, and applyTemplate chains the two.
 * parseExifDateTime and sequenceName turn metadata text and sequence-file heads into values for
 * those facts.
 */
#include "core/nametemplate.h"

#include "core/namechecks.h"
#include "core/namepaste.h"
#include "core/renamelist.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Used when a date field has no option or an empty one.
const QString kDefaultDateFormat = QStringLiteral("yyyyMMdd");
// Upper bounds for {编号:start,step}, which the error message quotes as step 1 to 10000.
constexpr qint64 kMaxStart = 2147483647;
constexpr qint64 kMaxStep = 10000;

bool allDigits(QStringView s)
{
    // An empty view is not all digits, so a lone "-" fails in smallInt.
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// A decimal with an optional minus sign; nothing on overflow past a billion.
std::optional<qint64> smallInt(QStringView s)
{
    const bool negative = s.startsWith(QLatin1Char('-'));
    const QStringView digits = negative ? s.mid(1) : s;
    // At most nine digits, so the value stays below a billion. "-12" gives -12; "-" or "1x" give
    // nothing.
    if (!allDigits(digits) || digits.size() > 9)
        return std::nullopt;
    const qint64 v = digits.toLongLong();
    return negative ? -v : v;
}

// A piece of the user's template quoted in a message: a field of thousands of
// characters is shown by its ends.
QString quoted(const QString &text)
{
    constexpr qsizetype kEnds = 20;
    // Text of 41 characters or fewer is returned unchanged. A 50-character field shows its first
    // 20, an ellipsis and its last 20.
    return text.size() <= 2 * kEnds + 1 ? text : text.left(kEnds) + QChar(0x2026) + text.right(kEnds);
}

void appendPadded(QString &out, qint64 v, int width)
{
    // The sign goes before the zeros and the width counts only digits: -5 with width 3 becomes
    // "-005".
    const QString digits = QString::number(v < 0 ? -v : v);
    if (v < 0)
        out += QLatin1Char('-');
    for (qsizetype i = digits.size(); i < width; ++i)
        out += QLatin1Char('0');
    out += digits;
}

} // namespace

std::optional<DateStamp> parseExifDateTime(QStringView text)
{
    // Accepts a date with ':' or '-' separators, then an optional space- or 'T'-separated time
    // with optional seconds. Text after the match is ignored.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{4})[:\-](\d{2})[:\-](\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    DateStamp d;
    d.year = m.capturedView(1).toInt();
    d.month = m.capturedView(2).toInt();
    d.day = m.capturedView(3).toInt();
    // Without a time, hour, minute and second keep DateStamp's defaults.
    if (m.hasCaptured(4)) {
        d.hour = m.capturedView(4).toInt();
        d.minute = m.capturedView(5).toInt();
        d.second = m.hasCaptured(6) ? m.capturedView(6).toInt() : 0;
    }
    // Cameras without a set clock write "0000:00:00 00:00:00": no date.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23
        || d.minute > 59 || d.second > 60)
        return std::nullopt;
    return d;
}

std::optional<QString> sequenceName(const QByteArray &head)
{
    // The first word after a line's keyword, up to a blank or, for EMBL, ";".
    const auto wordAfter = [](const QByteArray &line, qsizetype from, bool semicolon) -> std::optional<QString> {
        // Trailing '\r' and leading spaces after the keyword go with trimmed().
        QString name = QString::fromUtf8(line.mid(from)).trimmed();
        const qsizetype end = name.indexOf(QRegularExpression(semicolon ? QStringLiteral("[\\s;]") : QStringLiteral("\\s")));
        if (end >= 0)
            name.truncate(end);
        // An empty word gives nothing, and the caller returns that at once, ending the search.
        if (name.isEmpty())
            return std::nullopt;
        return name;
    };
    bool first = true;
    qsizetype at = 0;
    while (at < head.size()) {
        qsizetype end = head.indexOf('\n', at);
        if (end < 0)
            end = head.size();
        QByteArray line = head.mid(at, end - at);
        at = end + 1;
        // A UTF-8 byte order mark is dropped from any line, not just the first.
        if (line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        // Blank lines are skipped without clearing first, so a GenBank or EMBL keyword after
        // leading blank lines still counts.
        if (line.trimmed().isEmpty())
            continue;
        // GenBank and EMBL files name their record in their first line.
        if (first && line.startsWith("LOCUS") && line.size() > 5 && QChar(line.at(5)).isSpace())
            return wordAfter(line, 5, false);
        // The name starts after "ID". wordAfter trims the spaces and stops at ';' as well as at a
        // blank.
        if (first && line.startsWith("ID   "))
            return wordAfter(line, 2, true);
        // After the first non-blank line, only a FASTA header can name the record.
        first = false;
        // FASTA: the first header, whatever notes come before it.
        if (line.startsWith('>'))
            return wordAfter(line, 1, false);
    }
    // No name header was found in the bytes given.
    return std::nullopt;
}

NameTemplate::NameTemplate(const QString &text)
{
    if (text.isEmpty()) {
        m_error = QStringLiteral("模板是空的");
        return;
    }
    QString literal;
    // Pushes the pending text as a part with only text set, and empties it for the next run.
    const auto flush = [&] {
        if (!literal.isEmpty()) {
            Part p;
            p.text = literal;
            m_parts.push_back(std::move(p));
            literal.clear();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            // "{{" stands for a literal '{'.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('{')) {
                literal += c;
                ++i;
                continue;
            }
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            const qsizetype open = text.indexOf(QLatin1Char('{'), i + 1);
            // The field must close before any further '{'. In "{a{b}" the first brace is reported,
            // counted from 1.
            if (close < 0 || (open >= 0 && open < close)) {
                m_error = QStringLiteral("第 %1 个字符处的 { 没有对应的 }（要写 { 本身请用 {{）").arg(i + 1);
                return;
            }
            flush();
            Part p;
            // parseField has already set m_error. The parts read so far stay, but the template is
            // invalid.
            if (!parseField(text.mid(i + 1, close - i - 1), p))
                return;
            m_parts.push_back(std::move(p));
            // Jumps to the '}'; the loop's ++i moves past it.
            i = close;
        } else if (c == QLatin1Char('}')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('}')) {
                literal += c;
                ++i;
                continue;
            }
            // A '}' that is not doubled and not closing a field is an error.
            m_error = QStringLiteral("第 %1 个字符处的 } 没有对应的 {（要写 } 本身请用 }}）").arg(i + 1);
            return;
        } else {
            literal += c;
        }
    }
    flush();
    // Reached only when every field parsed, so a length error never hides a syntax error.
    checkLength();
}

void NameTemplate::checkLength()
{
    // The shortest name the template can give: its text, and of each field
    // the least it writes (digits of a number, a date's fixed width, one
    // character of a text it must have). A folder or file name in it longer
    // than a file system takes, or a whole path longer than the system takes,
    // can never be used.
    qsizetype part = 0;   // bytes of the name after the last "/"
    // whole counts every byte, each '/' included; part restarts at each '/'. For "ab/ccc", part
    // ends at 3, whole at 6, longest at 3.
    qsizetype whole = 0;
    qsizetype longest = 0;
    const auto add = [&](qsizetype bytes) {
        part += bytes;
        whole += bytes;
        longest = std::max(longest, part);
    };
    for (const Part &p : m_parts) {
        switch (p.kind) {
        case Kind::Literal:
        {
            const QStringList pieces = p.text.split(QLatin1Char('/'));
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                // Each '/' begins a new folder or file name and costs one byte of the path.
                if (i > 0) {
                    part = 0;
                    ++whole;
                }
                add(fileNameBytes(pieces[i]));
            }
            break;
        }
        // A number writes at least its padding width of digits, and never fewer than one.
        case Kind::Number: add(std::max<qsizetype>(p.width, 1)); break;
        case Kind::Modified:
        case Kind::Taken:
        case Kind::RunDate:
            for (const DatePart &dp : p.format)
                add(dp.what == DatePart::Text ? fileNameBytes(dp.text) : dp.what == DatePart::Year ? 4 : 2);
            break;
        case Kind::Camera: case Kind::Width: case Kind::Height: case Kind::Sample:
        case Kind::Well: case Kind::Instrument: case Kind::SeqName:
            // fill refuses an empty value for these, so each writes at least one character.
            add(1);
            break;
        // These may be empty, so they add nothing to the minimum.
        case Kind::OldName: case Kind::Ext: case Kind::Dir:
            break;
        }
    }
    if (longest > kNameMaxBytes)
        m_error = QStringLiteral("模板过长：它给出的名称至少有 %1 字节，而一个文件名最多 %2 字节")
                      .arg(longest)
                      .arg(kNameMaxBytes);
    else if (whole >= kNewNameMax - 1)
        m_error = QStringLiteral("模板过长：它给出的名称至少有 %1 字节，而一个路径最多 %2 字节")
                      .arg(whole)
                      .arg(kNewNameMax - 2);
}

bool NameTemplate::parseField(const QString &body, Part &part)
{
    // Only the first ':' splits, so {修改时间:HH:mm} has the option "HH:mm".
    const qsizetype colon = body.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? body : body.left(colon);
    // "{编号:}" has an empty option, which is not the same as having no option.
    const std::optional<QString> option = colon < 0 ? std::nullopt : std::optional(body.mid(colon + 1));
    const QString shown = QLatin1Char('{') + quoted(body) + QLatin1Char('}');

    static const struct { const char16_t *name; Kind kind; quint8 group; bool date; } known[] = {
        {u"原名", Kind::OldName, 0, false},     {u"后缀", Kind::Ext, 0, false},
        {u"目录", Kind::Dir, 0, false},         {u"编号", Kind::Number, 0, false},
        {u"修改时间", Kind::Modified, FactsModified, true},
        {u"拍摄时间", Kind::Taken, FactsPhoto, true},
        {u"相机", Kind::Camera, FactsPhoto, false}, {u"宽", Kind::Width, FactsPhoto, false},
        {u"高", Kind::Height, FactsPhoto, false},   {u"样品名", Kind::Sample, FactsTrace, false},
        {u"孔位", Kind::Well, FactsTrace, false},   {u"测序日期", Kind::RunDate, FactsTrace, true},
        {u"仪器", Kind::Instrument, FactsTrace, false},
        {u"序列名", Kind::SeqName, FactsSequence, false},
        // A video's length is read with its other facts, a song's with its tags.
        {u"时长", Kind::Duration, FactsPhoto | FactsAudio, false},
        {u"标题", Kind::Title, FactsAudio, false},  {u"艺术家", Kind::Artist, FactsAudio, false},
        {u"专辑", Kind::Album, FactsAudio, false},  {u"音轨", Kind::Track, FactsAudio, false},
        {u"年份", Kind::Year, FactsAudio, false},
    };
    const auto *it = std::find_if(std::begin(known), std::end(known),
                                  [&](const auto &k) { return name == QStringView(k.name); });
    if (it == std::end(known)) {
        m_error = QStringLiteral("未知的字段 %1").arg(shown);
        return false;
    }
    part.kind = it->kind;
    // The table's group bits say which kinds of file facts must be read for this template to fill.
    m_groups |= it->group;

    if (it->date) {
        // An empty option falls back to the default format as well.
        const QString format = option.value_or(kDefaultDateFormat).isEmpty()
                                   ? kDefaultDateFormat
                                   : option.value_or(kDefaultDateFormat);
        static const struct { const char *token; DatePart::What what; } tokens[] = {
            {"yyyy", DatePart::Year}, {"MM", DatePart::Month},  {"dd", DatePart::Day},
            {"HH", DatePart::Hour},   {"mm", DatePart::Minute}, {"ss", DatePart::Second},
        };
        // Tokens are case-sensitive: "MM" is month and "mm" is minute. "yyyy-MM-dd" becomes Year,
        // Text "-", Month, Text "-", Day.
        for (qsizetype i = 0; i < format.size();) {
            bool matched = false;
            for (const auto &t : tokens) {
                const QLatin1StringView tok(t.token);
                if (QStringView(format).mid(i).startsWith(tok)) {
                    part.format.push_back({t.what, {}});
                    i += tok.size();
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
            const QChar c = format.at(i);
            // A letter outside the tokens, such as a lone "M" or "yy", is an error. Digits, signs
            // and other characters join the current Text run.
            if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
                m_error = QStringLiteral("%1 的日期格式有误：只能用 yyyy MM dd HH mm ss").arg(shown);
                return false;
            }
            if (part.format.empty() || part.format.back().what != DatePart::Text)
                part.format.push_back({DatePart::Text, {}});
            part.format.back().text += c;
            ++i;
        }
        return true;
    }

    if (part.kind == Kind::Duration && option) {
        // hh mm ss; the largest unit written carries the rest, so {时长:mm:ss}
        // of 75 minutes is 75:00.
        const QString &format = *option;
        for (qsizetype i = 0; i < format.size();) {
            const QStringView two = QStringView(format).mid(i, 2);
            DatePart::What what = DatePart::Text;
            // Hours may be written "hh" or "HH"; minutes and seconds take lower case only.
            if (two == u"hh" || two == u"HH")
                what = DatePart::Hour;
            else if (two == u"mm")
                what = DatePart::Minute;
            else if (two == u"ss")
                what = DatePart::Second;
            if (what != DatePart::Text) {
                part.format.push_back({what, {}});
                i += 2;
                continue;
            }
            const QChar c = format.at(i);
            if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
                m_error = QStringLiteral("%1 的格式有误：只能用 hh mm ss").arg(shown);
                return false;
            }
            if (part.format.empty() || part.format.back().what != DatePart::Text)
                part.format.push_back({DatePart::Text, {}});
            part.format.back().text += c;
            ++i;
        }
        // A format with no unit at all, such as "-" or an empty option, is refused.
        if (std::none_of(part.format.begin(), part.format.end(),
                         [](const DatePart &d) { return d.what != DatePart::Text; })) {
            m_error = QStringLiteral("%1 的格式有误：只能用 hh mm ss").arg(shown);
            return false;
        }
        return true;
    }

    if (part.kind == Kind::Track && option) {
        // Only one to nine zeros are allowed, and their count is the padding width: {音轨:00} writes
        // track 3 as "03".
        if (option->isEmpty() || option->size() > 9
            || std::any_of(option->begin(), option->end(), [](QChar c) { return c != QLatin1Char('0'); })) {
            m_error = QStringLiteral("%1 有误：补零请写作 {音轨:00}").arg(shown);
            return false;
        }
        part.width = int(option->size());
        return true;
    }

    if (part.kind == Kind::OldName && option) {
        // "M-N", "M-", "-N", and a bare "-" for the whole name. "-3" reads as characters 1 to 3,
        // not as a negative start.
        static const QRegularExpression range(QStringLiteral("^(-?\\d+)?-(-?\\d+)?$"));
        const QRegularExpressionMatch m = range.match(*option);
        // The defaults are the first character through to the end; a to of 0 means the last
        // character.
        std::optional<qint64> from = 1, to = 0;
        if (m.hasMatch()) {
            if (m.hasCaptured(1))
                from = smallInt(m.capturedView(1));
            if (m.hasCaptured(2))
                to = smallInt(m.capturedView(2));
        }
        // Zero positions are refused, and so are numbers smallInt rejects past nine digits.
        if (!m.hasMatch() || !from || !to || *from == 0 || (m.hasCaptured(2) && *to == 0)) {
            m_error = QStringLiteral("%1 的范围有误：应写作 M-N、M- 或 -N，从 1 数起，负数从末尾数起").arg(shown);
            return false;
        }
        // Counted from the same end, a start after the end selects nothing
        // in any name.
        if (*to != 0 && (*from > 0) == (*to > 0) && *from > *to) {
            m_error = QStringLiteral("%1 的范围选不出任何字：起点在终点之后").arg(shown);
            return false;
        }
        part.ranged = true;
        part.from = *from;
        part.to = *to;
        return true;
    }

    if (part.kind == Kind::Number) {
        m_usesNumber = true;
        if (!option)
            return true;
        const qsizetype comma = option->indexOf(QLatin1Char(','));
        const QString start = comma < 0 ? *option : option->left(comma);
        const QString step = comma < 0 ? QString() : option->mid(comma + 1);
        // The start's length becomes the padding width: {编号:001,5} numbers the rows 001, 006, 011.
        // "{编号:,2}" keeps the default start and sets only the step.
        const bool startOk = start.isEmpty() || (allDigits(start) && start.size() <= 10
                                                 && start.toLongLong() <= kMaxStart);
        const bool stepOk = comma < 0 || (allDigits(step) && step.size() <= 5
                                          && step.toLongLong() >= 1 && step.toLongLong() <= kMaxStep);
        if (!startOk || !stepOk) {
            m_error = QStringLiteral("%1 有误：应写作起始编号和步长，如 {编号:001,5}（步长 1 到 10000）").arg(shown);
            return false;
        }
        if (!start.isEmpty()) {
            part.start = start.toLongLong();
            part.width = int(start.size());
        }
        if (comma >= 0)
            part.step = step.toLongLong();
        return true;
    }

    // All remaining fields take no option.
    if (option) {
        m_error = QStringLiteral("字段 {%1} 不带参数").arg(quoted(name));
        return false;
    }
    return true;
}

std::optional<QString> NameTemplate::fill(const Row &row, qint64 k) const
{
    if (!isValid())
        return std::nullopt;
    const FileFacts none;
    // A row without facts uses empty FileFacts, so every fact field then leaves the row without a
    // name.
    const FileFacts &f = row.facts ? *row.facts : none;
    QString out;
    const auto putDate = [&out](const Part &p, const std::optional<DateStamp> &d) {
        if (!d)
            return false;
        for (const DatePart &dp : p.format) {
            switch (dp.what) {
            case DatePart::Text: out += dp.text; break;
            case DatePart::Year: appendPadded(out, d->year, 4); break;
            case DatePart::Month: appendPadded(out, d->month, 2); break;
            case DatePart::Day: appendPadded(out, d->day, 2); break;
            case DatePart::Hour: appendPadded(out, d->hour, 2); break;
            case DatePart::Minute: appendPadded(out, d->minute, 2); break;
            case DatePart::Second: appendPadded(out, d->second, 2); break;
            }
        }
        return true;
    };
    const auto putText = [&out](const std::optional<QString> &s) {
        // A missing or empty text counts as missing.
        if (!s || s->isEmpty())
            return false;
        const qsizetype at = out.size();
        out += *s;
        // Only the template's own "/" makes folders, never a value read from a
        // file (an album "AC/DC", a sample "1/2").
        for (qsizetype i = at; i < out.size(); ++i) {
            if (out[i] == u'/')
                out[i] = u'_';
        }
        return true;
    };
    const auto putInt = [&out](const std::optional<int> &v) {
        // Zero or negative counts as missing, for width, height and year alike.
        if (!v || *v <= 0)
            return false;
        out += QString::number(*v);
        return true;
    };
    const auto putLength = [&out](const Part &p, qint64 seconds) {
        bool hours = false, minutes = false;
        for (const DatePart &dp : p.format) {
            hours |= dp.what == DatePart::Hour;
            minutes |= dp.what == DatePart::Minute;
        }
        for (const DatePart &dp : p.format) {
            switch (dp.what) {
            case DatePart::Hour: appendPadded(out, seconds / 3600, 2); break;
            // The largest unit written carries the rest: 3725 seconds gives "62:05" with mm:ss and
            // "01:02:05" with hh:mm:ss.
            case DatePart::Minute: appendPadded(out, hours ? seconds / 60 % 60 : seconds / 60, 2); break;
            case DatePart::Second:
                appendPadded(out, hours || minutes ? seconds % 60 : seconds, 2);
                break;
            default: out += dp.text; break;
            }
        }
    };
    for (const Part &p : m_parts) {
        bool ok = true;
        switch (p.kind) {
        case Kind::Literal: out += p.text; break;
        case Kind::OldName:
            if (!p.ranged) {
                out += row.oldName;
            } else {
                // Characters, not UTF-16 units: a name's emoji stays whole.
                const QList<uint> cps = row.oldName.toUcs4();
                const qint64 len = cps.size();
                // Negative positions count from the end. In a name of 10 characters, -3 is
                // position 8; a range of "2--1" on "abcde" gives "bcde".
                qint64 from = p.from > 0 ? p.from : len + p.from + 1;
                qint64 to = p.to == 0 ? len : (p.to > 0 ? p.to : len + p.to + 1);
                // Positions past either end are cut back to the name, and an empty range writes
                // nothing.
                from = std::max<qint64>(from, 1);
                to = std::min(to, len);
                if (from <= to)
                    out += QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData() + from - 1),
                                             qsizetype(to - from + 1));
            }
            break;
        case Kind::Ext:
            // Written without its leading dot.
            out += row.ext.startsWith(QLatin1Char('.')) ? row.ext.mid(1) : row.ext;
            break;
        case Kind::Dir: {
            QStringView d = row.dir;
            // The folder's last component with trailing slashes removed: "/a/b/" gives "b", and a
            // path without '/' is used whole.
            while (d.endsWith(QLatin1Char('/')))
                d.chop(1);
            out += d.mid(d.lastIndexOf(QLatin1Char('/')) + 1);
            break;
        }
        // k counts only the rows given a name, so numbers have no gaps.
        case Kind::Number: appendPadded(out, p.start + k * p.step, p.width); break;
        case Kind::Modified: ok = putDate(p, f.modified); break;
        case Kind::Taken: ok = putDate(p, f.taken); break;
        case Kind::RunDate: ok = putDate(p, f.runDate); break;
        case Kind::Camera: ok = putText(f.camera); break;
        case Kind::Width: ok = putInt(f.width); break;
        case Kind::Height: ok = putInt(f.height); break;
        case Kind::Sample: ok = putText(f.sample); break;
        case Kind::Well: ok = putText(f.well); break;
        case Kind::Instrument: ok = putText(f.instrument); break;
        case Kind::SeqName: ok = putText(f.seqName); break;
        case Kind::Duration:
            if (!f.duration || *f.duration < 0) {
                ok = false;
            } else if (p.format.empty()) {
                // Without a format, the length is written as a plain count of seconds.
                out += QString::number(*f.duration);
            } else {
                putLength(p, *f.duration);
            }
            break;
        case Kind::Title: ok = putText(f.title); break;
        case Kind::Artist: ok = putText(f.artist); break;
        case Kind::Album: ok = putText(f.album); break;
        case Kind::Track:
            ok = f.track && *f.track > 0;
            if (ok)
                appendPadded(out, *f.track, p.width);
            break;
        case Kind::Year: ok = putInt(f.year); break;
        }
        // Any missing fact leaves the row without a name.
        if (!ok)
            return std::nullopt;
        // Past any path the system takes the name is only marked too long:
        // the rest of it is never kept.
        if (out.size() > kNewNameMax)
            out.truncate(kNewNameMax);
    }
    return out;
}

void clampRowRange(const RenameList &list, int &first, int &last)
{
    const int rows = list.RowCount() - 1;
    // The range is ordered and then held to the data rows. With no data rows both ends become 1.
    if (first > last)
        std::swap(first, last);
    first = std::clamp(first, 1, std::max(rows, 1));
    last = std::clamp(last, 1, std::max(rows, 1));
}

std::vector<std::optional<QString>> templateNames(const RenameList &list, const NameTemplate &t,
                                                  int first, int last,
                                                  const std::vector<const FileFacts *> &facts)
{
    std::vector<std::optional<QString>> names;
    // An invalid template or a list with no data rows gives an empty vector.
    if (!t.isValid() || list.RowCount() < 2)
        return names;
    clampRowRange(list, first, last);
    names.reserve(size_t(last - first + 1));
    qint64 k = 0;
    for (int r = first; r <= last; ++r) {
        const size_t i = size_t(r - first);
        const QString old = list.Cells(ColOldName, r);
        const QString ext = list.Cells(ColExt, r);
        const QString dir = list.Cells(ColDir, r);
        // facts is indexed by the offset from first, not by row number. Rows past its end get no
        // facts.
        NameTemplate::Row row{old, ext, dir, i < facts.size() ? facts[i] : nullptr};
        // The running number moves on only over rows that get a name.
        names.push_back(t.fill(row, k));
        // Rows 1 to 4, where row 2 lacks a date, take k = 0, 1, 2 on rows 1, 3 and 4.
        if (names.back())
            ++k;
    }
    return names;
}

TemplateCount writeTemplateNames(RenameList &list, int first,
                                 const std::vector<std::optional<QString>> &names,
                                 const std::function<void()> &tick)
{
    TemplateCount count;
    if (names.empty())
        return count;
    // names[i] goes to row first + i, so first must be the same clamped start that templateNames
    // used.
    int r = first;
    for (const std::optional<QString> &name : names) {
        if (name) {
            list.setCellQuiet(ColNewName, r, *name);
            ++count.written;
        } else {
            // A row without a name keeps whatever ColNewName already held.
            ++count.lacking;
        }
        // Calls tick after every 512th name, at offsets 511, 1023 and so on.
        if (tick && (r - first) % 512 == 511)
            tick();
        ++r;
    }
    // Announced once over every row visited, those left unchanged included.
    list.cellsChanged(first, r - 1, ColNewName, ColNewName);
    return count;
}

TemplateCount applyTemplate(RenameList &list, const NameTemplate &t, int first, int last,
                            const std::vector<const FileFacts *> &facts)
{
    // Clamped here too, so that writeTemplateNames starts at the same row templateNames counts
    // from. Clamping again inside is harmless.
    clampRowRange(list, first, last);
    return writeTemplateNames(list, first, templateNames(list, t, first, last, facts));
}

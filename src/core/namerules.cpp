/*
 * Provides find-and-replace and letter-case rules for names, and runs them over rows of the rename
 * list. NameReplacer compiles its rule once into a QRegularExpression, escaping plain text so both
 * kinds go through one matcher. apply walks every match, or only the first, and expand fills in
 * group references in the replacement. changeCase uses ICU's root-locale mappings. Title case
 * walks the word-break segments and splits them again at '_' and '.'. applyReplace and applyCase
 * write ColNewName row by row with setCellQuiet, then announce a single cellsChanged for the whole
 * span.
 */
#include "core/namerules.h"

#include "core/renamelist.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <algorithm>
#include <memory>
#include <utility>

// ---- find and replace ----

NameReplacer::NameReplacer(const ReplaceRule &rule)
    : m_rule(rule)
{
    // UseUnicodePropertiesOption lets \w, \d and similar classes match letters and digits beyond
    // ASCII.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!rule.caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    // Plain text goes through the same matcher, escaped.
    m_re = QRegularExpression(rule.regex ? rule.find : QRegularExpression::escape(rule.find),
                              options);
    // isValid() only checks that m_error is empty, so an error text here is what marks the
    // replacer unusable.
    if (!m_re.isValid())
        m_error = QStringLiteral("%1（位置 %2）").arg(m_re.errorString()).arg(m_re.patternErrorOffset());
}

QString NameReplacer::expand(const QRegularExpressionMatch &m) const
{
    const QString &r = m_rule.replacement;
    // Without a pattern, '\' and '$' in the replacement are plain characters.
    if (!m_rule.regex)
        return r;
    const int groups = m_re.captureCount();
    QString out;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        const bool escape = c == QLatin1Char('\\') || c == QLatin1Char('$');
        if (!escape || i + 1 >= r.size()) {
            out += c;
            continue;
        }
        const QChar next = r.at(i + 1);
        if (next == c) {  // "\\" and "$$" stand for the character itself
            out += c;
            ++i;
            continue;
        }
        // QChar::isDigit is also true for non-ASCII digits such as Arabic-Indic ones, so the extra
        // bound keeps only '0'..'9' as group numbers.
        if (!next.isDigit() || next.unicode() > '9') {
            out += c;
            continue;
        }
        // Two digits when that group exists ("$12" with twelve groups), else one.
        int n = next.unicode() - '0';
        qsizetype used = 1;
        // With three groups, "$12" is group 1 followed by a literal '2'; with twelve or more
        // groups it is group 12.
        if (i + 2 < r.size() && r.at(i + 2).unicode() >= '0' && r.at(i + 2).unicode() <= '9') {
            const int two = n * 10 + (r.at(i + 2).unicode() - '0');
            if (two <= groups) {
                n = two;
                used = 2;
            }
        }
        // n may be 0, which is the whole match. With two groups, "$5" stays "$5" in the output.
        if (n <= groups)
            out += m.captured(n);
        else
            out += r.mid(i, used + 1);  // no such group: kept as typed
        // Skips the digits consumed; the loop's ++i then skips the '\' or '$'.
        i += used;
    }
    return out;
}

std::optional<QString> NameReplacer::apply(const QString &name) const
{
    // An empty find is refused, because an empty pattern would match between every pair of
    // characters.
    if (!isValid() || m_rule.find.isEmpty())
        return std::nullopt;
    QString out;
    qsizetype copied = 0;
    bool found = false;
    QRegularExpressionMatchIterator it = m_re.globalMatch(name);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        found = true;
        // Copies the unmatched text between the end of the previous match and the start of this
        // one.
        out += QStringView(name).mid(copied, m.capturedStart() - copied);
        out += expand(m);
        copied = m.capturedEnd();
        if (m_rule.firstOnly)
            break;
    }
    if (!found)
        return std::nullopt;
    out += QStringView(name).mid(copied);
    return out;
}

int applyReplace(RenameList &list, const NameReplacer &replacer, int firstRow, int lastRow,
                 std::vector<int> *writtenRows)
{
    // Data rows run from 1 to RowCount()-1; row 0 is never read or written.
    const int rows = list.RowCount() - 1;
    if (!replacer.isValid() || rows < 1)
        return 0;
    if (firstRow > lastRow)
        std::swap(firstRow, lastRow);
    firstRow = std::clamp(firstRow, 1, rows);
    lastRow = std::clamp(lastRow, 1, rows);
    int written = 0;
    for (int r = firstRow; r <= lastRow; ++r) {
        if (const auto name = replacer.apply(list.Cells(ColOldName, r))) {
            list.setCellQuiet(ColNewName, r, *name);
            ++written;
            if (writtenRows)
                writtenRows->push_back(r);
        }
    }
    // Announced once over the whole clamped range, even when no row was written.
    list.cellsChanged(firstRow, lastRow, ColNewName, ColNewName);
    return written;
}

// ---- letter case ----

namespace {

icu::UnicodeString toIcu(const QString &s)
{
    // QChar and UChar are both 16-bit UTF-16 units, so the buffer is passed as it is, with its
    // length.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// Underscores and dots join words for the word break rules ("foo_bar",
// "a.b"), but in a file name they separate them.
bool splitsWordInName(char16_t c)
{
    // These are the characters that split a word-break segment further into separate words.
    return c == u'_' || c == u'.';
}

// Pieces of one word-break segment, split at the file-name separators.
void titleSegment(const icu::UnicodeString &text, int32_t from, int32_t to, icu::UnicodeString &out)
{
    int32_t start = from;
    // The loop runs to i == to so the last piece is flushed. For example, the segment "foo_bar"
    // becomes "Foo", then "_", then "Bar".
    for (int32_t i = from; i <= to; ++i) {
        if (i < to && !splitsWordInName(text.charAt(i)))
            continue;
        if (i > start) {
            icu::UnicodeString piece(text, start, i - start);
            // The piece is one word: its first letter takes the title-case
            // mapping (ß -> Ss, ﬁ -> Fi), the rest the lower-case one.
            piece.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING);
            out.append(piece);
        }
        if (i < to)
            out.append(text.charAt(i));
        start = i + 1;
    }
}

QString titleCase(const QString &name)
{
    const icu::UnicodeString text = toIcu(name);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // If no word iterator can be made, the whole name is title-cased with ICU's own word breaks,
    // and '_' and '.' do not split words.
    if (U_FAILURE(status) || !words) {
        icu::UnicodeString copy(text);
        return fromIcu(copy.toTitle(nullptr, icu::Locale::getRoot()));
    }
    words->setText(text);
    icu::UnicodeString out;
    int32_t from = words->first();
    // Each pair of consecutive boundaries is one segment. Segments of spaces or punctuation go
    // through too, and they have no letters to change.
    for (int32_t to = words->next(); to != icu::BreakIterator::DONE; from = to, to = words->next())
        titleSegment(text, from, to, out);
    return fromIcu(out);
}

} // namespace

QString changeCase(const QString &name, CaseMode mode)
{
    // ICU's root-locale mappings: full mappings (ß -> SS) and the context of
    // final sigma, which per-character mapping cannot see.
    icu::UnicodeString text = toIcu(name);
    switch (mode) {
    case CaseMode::Upper:
        return fromIcu(text.toUpper(icu::Locale::getRoot()));
    case CaseMode::Lower:
        return fromIcu(text.toLower(icu::Locale::getRoot()));
    case CaseMode::Title:
        // Title is handled after the switch by titleCase, which converts the name again.
        break;
    }
    return titleCase(name);
}

int applyCase(RenameList &list, CaseMode mode)
{
    const int rows = list.RowCount() - 1;
    int changed = 0;
    for (int r = 1; r <= rows; ++r) {
        // An empty new name falls back to the old name, so case can be applied to names nothing
        // else has produced yet.
        QString source = list.Cells(ColNewName, r);
        if (source.isEmpty())
            source = list.Cells(ColOldName, r);
        const QString result = changeCase(source, mode);
        // The row is written either way, but it is counted only when the result differs from both
        // names. With an empty new name and old name "ABC", upper case writes "ABC" without
        // counting it.
        if (result != list.Cells(ColNewName, r) && result != list.Cells(ColOldName, r))
            ++changed;
        list.setCellQuiet(ColNewName, r, result);
    }
    if (rows > 0)
        list.cellsChanged(1, rows, ColNewName, ColNewName);
    return changed;
}

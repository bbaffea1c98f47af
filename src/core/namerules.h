// Rules that make new names from old ones: find and replace, letter case, and
// the repair of Chinese names garbled by a wrong encoding. Each works on one
// name; the apply functions run it over rows of the rename list.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <optional>

class RenameList;

// ---- find and replace ----

struct ReplaceRule {
    QString find;
    QString replacement;   // with a pattern: \1 or $1 stand for a group
    bool caseSensitive = false;
    bool regex = false;
    bool firstOnly = false;
};

class NameReplacer
{
public:
    explicit NameReplacer(const ReplaceRule &rule);
    // False for a pattern that does not compile; error() says why.
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // The name with the replacements made, or nothing when the text is not found.
    std::optional<QString> apply(const QString &name) const;

private:
    QString expand(const QRegularExpressionMatch &m) const;

    ReplaceRule m_rule;
    QRegularExpression m_re;
    QString m_error;
};

// Rows firstRow..lastRow (swapped when reversed, clamped to the list): where the
// old name holds the text, ColNewName takes the replaced old name. Returns the
// number of rows written; nothing is written for an invalid rule.
int applyReplace(RenameList &list, const NameReplacer &replacer, int firstRow, int lastRow);

// ---- letter case ----

enum class CaseMode { Upper, Lower, Title };

// ICU's Unicode case mappings in the root locale: full mappings (ß -> SS),
// final sigma (ΟΔΟΣ -> οδος); characters without case, Chinese among them,
// stay. Title: words as the Unicode word-break rules find them, also split at
// '_' and '.'; each word's first letter takes its title-case mapping
// (ßa -> Ssa, ﬁle -> File), the rest lower case.
QString changeCase(const QString &name, CaseMode mode);

// Every data row's ColNewName becomes its new name (or old name where the new
// one is empty) in the chosen case. Returns the rows whose text changed.
int applyCase(RenameList &list, CaseMode mode);

// ---- repair of garbled names ----

// The legacy encoding the name was really written in.
enum class LegacyEncoding { GB18030, Big5, ShiftJIS };

// The repaired name, or nothing. Two faults are repaired:
// - bytes that are not UTF-8 (kept as U+DC80..U+DCFF) but read in the legacy
//   encoding;
// - valid UTF-8 that is the legacy bytes misread as CP437 or Latin-1
//   ("ÕÅÈý" -> "张三").
// Nothing is returned unless every character of the result is ASCII, common
// CJK of that encoding (GB2312 for GB18030, Big5's frequent set, JIS level 1
// with kana) or CJK punctuation and full-width forms, and the result holds at
// least one such CJK character.
std::optional<QString> repairName(const QString &name, LegacyEncoding encoding);

struct RepairCount {
    int repaired = 0;
    int leftAlone = 0;
};

// Writes the repaired old name into ColNewName of every row where a repair
// applies; the other rows are left alone and counted.
RepairCount applyRepair(RenameList &list, LegacyEncoding encoding);

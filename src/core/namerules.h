// Rules that make new names from old ones: find and replace, letter case, and
// the repair of Chinese names garbled by a wrong encoding. Each works on one
// name; the apply functions run it over rows of the rename list.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <optional>
#include <vector>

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
// number of rows written; nothing is written for an invalid rule. writtenRows,
// when given, receives the rows written.
int applyReplace(RenameList &list, const NameReplacer &replacer, int firstRow, int lastRow,
                 std::vector<int> *writtenRows = nullptr);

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

// The legacy encoding the name was really written in. Auto: whichever of the
// three makes the name most plausible, chosen per name.
enum class LegacyEncoding { GB18030, Big5, ShiftJIS, Auto };

// How a name came to be garbled; the repair undoes exactly that.
enum class RepairRoute {
    // Bytes of the legacy encoding (GB18030, Big5, Shift-JIS): as a Linux
    // directory lists them (not UTF-8), or misread in a Western code page
    // (Latin-1, Windows-1252, CP437, CP850) and stored as UTF-8.
    // "ÕÅÈý" -> "张三".
    LegacyBytes,
    // UTF-8 bytes read as CP437 and stored as UTF-8 again: a zip archive
    // without its UTF-8 flag. "µ╡ïΦ»ò" -> "测试".
    Utf8AsCp437,
    // UTF-8 bytes read as GBK, Big5 or Shift-JIS and stored as UTF-8 again,
    // only where that reading kept every byte. "娴嬭瘯" -> "测试".
    Utf8AsLegacy,
    // Raw legacy bytes that happen to be valid UTF-8, so they show as
    // Cyrillic, Greek or the like: "һЩ" (Latin-1 view "Ò»Ð©") -> "一些".
    LegacyAsUtf8,
    // UTF-8 bytes read as Latin-1 or Windows-1252 and stored as UTF-8 again:
    // "å¼ ä¸‰" -> "张三". No legacy encoding takes part.
    Utf8AsLatin1,
    // Bytes of Windows-1252 (not UTF-8) as a directory lists them: a
    // Western name, "Gr\xF6\xDFe" -> "Größe". No legacy encoding takes part.
    WesternBytes,
};

struct Repair {
    QString name;
    // The legacy encoding the name is read back through; the choice itself
    // (Auto included) where the route takes none (Utf8AsCp437, Utf8AsLatin1,
    // WesternBytes).
    LegacyEncoding encoding;
    RepairRoute route;
};

// Character and pair frequencies of real text (Chinese, Japanese, European
// words), built into the program; cost() is the name's improbability,
// -ln P in units of 1/8 nat, with ASCII digits and signs left out as every
// reading of a name shares them.
class NameModel
{
public:
    static const NameModel &instance();
    bool isValid() const { return !m_chars.empty(); }
    struct Cost {
        int all = 0;
        int beyondAscii = 0;  // spent on the characters beyond ASCII
    };
    Cost cost(const QString &name) const;
    // Whether the model holds the character (from real text).
    bool knows(char32_t c) const { return indexOf(c) >= 0; }

private:
    NameModel();
    int indexOf(char32_t c) const;

    QByteArray m_data;
    std::vector<quint32> m_chars;
    const uchar *m_unigram = nullptr;
    const uchar *m_backoff = nullptr;
    std::vector<quint32> m_pairKeys;
    const uchar *m_pairCost = nullptr;
};

// The repaired name, or nothing. The name may be bytes that are not UTF-8
// (kept as U+DC80..U+DCFF), or text garbled by one of the routes above. The
// most likely reading is taken only when it is far more likely than the name
// as it is, and likely in itself; a name that is fine, or that lost bytes on
// the way, stays. With a fixed encoding, only that legacy encoding is tried;
// with Auto, all three, and the most plausible reading wins.
std::optional<Repair> repairNameDetailed(const QString &name, LegacyEncoding choice);

// repairNameDetailed's name alone.
std::optional<QString> repairName(const QString &name, LegacyEncoding encoding);

struct RepairCount {
    int repaired = 0;
    int leftAlone = 0;
};

// Writes the repaired old name into ColNewName of every row where a repair
// applies; the other rows are left alone and counted.
RepairCount applyRepair(RenameList &list, LegacyEncoding encoding);

/*
 * Matches file names against ";"-separated wildcard masks without regard to letter case, and
 * builds the sorted list of visible names for one directory. The name and the patterns are
 * case-folded first, then wildMatch compares them.
 */
#include "core/filemask.h"

#include "core/global.h"

#include <algorithm>

namespace {

// Both texts already case-folded. Greedy "*" with backtracking to the last star.
bool wildMatch(QStringView name, QStringView pat)
{
    qsizetype n = 0, p = 0;
    qsizetype starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == QLatin1Char('?') || pat[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pat.size() && pat[p] == QLatin1Char('*')) {
            // A star first matches nothing; its pattern position and the name position where it
            // began are kept for backtracking.
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            // On a mismatch after a star, the star takes one more character and the rest is
            // retried: "a.b.txt" against "*.txt" fails at "b", then the star covers "a." and
            // matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc" matches "abc*".
    while (p < pat.size() && pat[p] == QLatin1Char('*'))
        ++p;
    return p == pat.size();
}

bool matchesFolded(QStringView name, const QStringList &patterns)
{
    for (const QString &pat : patterns) {
        if (wildMatch(name, pat))
            return true;
        // "readme" against "*.*" is retried as "*" and matches.
        if (pat.endsWith(QLatin1String(".*")) && wildMatch(name, QStringView(pat).chopped(2)))
            return true;
    }
    return false;
}

QStringList foldedPatterns(const QString &mask)
{
    // An empty mask gives no patterns, so no name matches.
    QStringList patterns = mask.toCaseFolded().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return patterns;
}

} // namespace

bool MatchesMask(const QString &name, const QString &mask)
{
    return matchesFolded(name.toCaseFolded(), foldedPatterns(mask));
}

QStringList FileListNames(const QStringList &fileNames, const QString &mask)
{
    const QStringList patterns = foldedPatterns(mask);
    QStringList names;
    for (const QString &n : fileNames) {
        // Hidden names are dropped before the mask, so even "*.*" leaves ".bashrc" out.
        if (n.startsWith(QLatin1Char('.')))
            continue;
        if (matchesFolded(n.toCaseFolded(), patterns))
            names.append(n);
    }
    sortPaths(names);
    return names;
}

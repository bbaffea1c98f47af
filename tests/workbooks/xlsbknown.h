// Where the program shows an .xlsb fixture's cell other than LibreOffice does,
// on purpose, as differencesFromAsShown() words it. Each must still occur, so
// that none of them hides a change.
#pragma once

#include <QString>
#include <QStringList>

inline QStringList knownXlsbDifferences(const QString &file, const QString &sheet)
{
    if (sheet == QStringLiteral("引号, 逗号"))
        // LibreOffice turns a cell's CR LF into LF; the text is read as stored.
        return {QStringLiteral("row 4 col 2: LibreOffice \"回车\n换行\", ours \"回车\r\n换行\"")};
    if (sheet != QStringLiteral("单元格"))
        return {};
    const bool from1904 = file.startsWith(QLatin1String("date1904"));
    const QString day = from1904 ? QStringLiteral("2028-3-1") : QStringLiteral("2024-2-29");
    QString shown = day;
    shown.replace(QLatin1Char('-'), QLatin1Char('/'));
    return {
        // General as Excel shows a small number in a column of standard width
        QStringLiteral("row 11 col 2: LibreOffice \"0.000012345\", ours \"1.2345E-05\""),
        // built-in formats 14 and 22 as a Chinese Excel shows them
        QStringLiteral("row 16 col 2: LibreOffice \"%1\", ours \"%2\"").arg(day, shown),
        QStringLiteral("row 17 col 2: LibreOffice \"%1 13:30\", ours \"%2 13:30\"").arg(day, shown),
        // a logical formula result reads TRUE, as Excel shows it and as every format reads logical values
        QStringLiteral("row 32 col 2: LibreOffice \"1\", ours \"TRUE\""),
        QStringLiteral("row 34 col 2: LibreOffice \"%1\", ours \"%2\"").arg(day, shown),
    };
}

// Removes the known differences from differences; the ones that did not occur.
inline QStringList takeKnown(QStringList &differences, const QStringList &known)
{
    QStringList missing;
    for (const QString &k : known) {
        if (differences.removeAll(k) != 1)
            missing << k;
    }
    return missing;
}

/*
 * Splits clipboard text into new names, writes them down the ColNewName column from one data row,
 * and joins chosen rows' new names back into text. Each cell is written quietly and the whole run
 * is announced once, in one NameChange step.
 */
#include "core/namepaste.h"

#include "core/renamelist.h"

QStringList namesFromClipboard(const QString &text, qsizetype maxNames)
{
    QStringList names;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n && (maxNames < 0 || names.size() < maxNames)) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        QStringView line = QStringView(text).sliced(start, end - start);
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab >= 0)
            line.truncate(tab);
        names << line.left(kNewNameMax).toString();
        // CR LF is one break, so "a\r\nb" gives "a" and "b", not an empty name between them.
        if (end < n && text.at(end) == QLatin1Char('\r') && end + 1 < n
            && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        // When the break was the text's last character, start reaches n and the loop stops.
        start = end + 1;
    }
    return names;
}

bool severalLines(QStringView text)
{
    qsizetype end = text.size();
    // One trailing LF, then one CR before it, is dropped, so "a\r\n" counts as one line.
    if (text.endsWith(QLatin1Char('\n')))
        --end;
    if (end > 0 && text.at(end - 1) == QLatin1Char('\r'))
        --end;
    const QStringView body = text.first(end);
    return body.contains(QLatin1Char('\n')) || body.contains(QLatin1Char('\r'));
}

int pasteNewNames(RenameList &list, int fromRow, const QStringList &names)
{
    const int rows = list.RowCount() - 1;
    if (fromRow < 1 || fromRow > rows)
        return 0;
    // With 5 data rows, fromRow 4 and 10 names, count is 2.
    const int count = int(std::min<qsizetype>(names.size(), rows - fromRow + 1));
    NameChange step(list);
    for (int i = 0; i < count; ++i) {
        const int row = fromRow + i;
        QString name = names.at(i);
        const QString ext = list.Cells(ColExt, row);
        // A name no longer than the extension is kept whole.
        if (!ext.isEmpty() && name.size() > ext.size() && name.endsWith(ext, Qt::CaseInsensitive))
            name.chop(ext.size());
        list.setCellQuiet(ColNewName, row, name);
    }
    if (count > 0)
        list.cellsChanged(fromRow, fromRow + count - 1, ColNewName, ColNewName);
    return count;
}

QString newNamesText(const RenameList &list, const std::vector<int> &rows)
{
    QString text;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += list.Cells(ColNewName, rows[i]);
    }
    return text;
}

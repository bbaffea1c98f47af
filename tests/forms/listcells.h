// What the forms' tests read off the list and how they pick a list entry.
#pragma once

#include "core/renamelist.h"

#include <QComboBox>
#include <QStringList>
#include <QTest>

// The 新名称 column, top to bottom.
inline QStringList newNames(const RenameList &list)
{
    QStringList out;
    for (int r = 1; r < list.RowCount(); ++r)
        out << list.Cells(ColNewName, r);
    return out;
}

// Picks an entry the way a user does with the keyboard: the list reports the
// choice as made by the user.
inline void choose(QComboBox *cb, const QString &text)
{
    const int target = cb->findText(text, Qt::MatchExactly);
    QVERIFY2(target >= 0, qPrintable(text));
    if (cb->currentIndex() > target)
        cb->setCurrentIndex(-1);
    while (cb->currentIndex() < target)
        QTest::keyClick(cb, Qt::Key_Down);
}

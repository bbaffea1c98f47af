/*
 * Keeps the filter string and its parsed entries side by side; the items are the entry names in
 * order, so currentIndex indexes m_entries directly in mask().
 */
#include "forms/filtercombobox.h"

FilterComboBox::FilterComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
}

void FilterComboBox::setFilter(const QString &filter)
{
    m_filter = filter;
    m_entries = parseFilter(filter);
    const QSignalBlocker block(this);
    clear();
    for (const FilterEntry &e : m_entries)
        addItem(e.name);
    setCurrentIndex(m_entries.isEmpty() ? -1 : 0);
}

QString FilterComboBox::mask() const
{
    const int i = currentIndex();
    return (i >= 0 && i < m_entries.size()) ? m_entries.at(i).mask : QString();
}

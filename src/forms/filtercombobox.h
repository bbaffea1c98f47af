// A drop-down of filter entries built from one "Name|mask|..." string; every
// rebuild selects the first entry.
#pragma once

#include <QComboBox>

#include "core/global.h"

class FilterComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit FilterComboBox(QWidget *parent = nullptr);

    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    // The mask of the selected entry (empty when nothing is selected).
    QString mask() const;

private:
    QString m_filter;
    QList<FilterEntry> m_entries;
};

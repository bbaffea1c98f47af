// SPDX-License-Identifier: GPL-3.0-or-later
// The sample of a rule dialog ("old → new" per line). File names can be far
// longer than any screen is wide: the label takes the width its dialog gives
// it and shortens each side of a line in the middle, so a long name never
// widens the dialog; the whole lines stay in the tooltip.
#pragma once

#include <QLabel>
#include <QList>
#include <QPair>

class SampleLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SampleLabel(QWidget *parent = nullptr);

    // One line per pair: first → second, names shown with stray bytes spelled out.
    void setPairs(const QList<QPair<QString, QString>> &pairs);
    // A note in place of the pairs.
    void setNote(const QString &note);
    // A message in place of the pairs, wrapped to the width, never shortened.
    void setMessage(const QString &message);
    // The whole text, unshortened.
    QString fullText() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void relayout();
    QList<QPair<QString, QString>> m_pairs;
    QString m_note;
    bool m_wrap = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/samplelabel.h"

#include "core/filenamebytes.h"

#include <QResizeEvent>

namespace {

// The arrow's width is subtracted once from each line's room before the two sides are shared out.
const QString kArrow = QStringLiteral(" → ");

} // namespace

SampleLabel::SampleLabel(QWidget *parent)
    : QLabel(parent)
{
    // Plain text, so a name containing "<" or "&" is shown as written and never read as rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The dialog decides the width; the text fits itself into it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void SampleLabel::setPairs(const QList<QPair<QString, QString>> &pairs)
{
    // Names go through displayFileName once here, so relayout elides the shown form and the
    // tooltip matches it.
    m_pairs.clear();
    for (const auto &p : pairs)
        m_pairs.append({displayFileName(p.first), displayFileName(p.second)});
    m_note.clear();
    m_wrap = false;
    setToolTip(fullText());
    relayout();
}

// setNote clears the pairs and wrapping first, so wrapping must be switched on after it.
void SampleLabel::setMessage(const QString &message)
{
    setNote(message);
    m_wrap = true;
    relayout();
}

void SampleLabel::setNote(const QString &note)
{
    m_pairs.clear();
    m_wrap = false;
    m_note = displayFileName(note);
    setToolTip(m_note);
    relayout();
}

QString SampleLabel::fullText() const
{
    if (m_pairs.isEmpty())
        return m_note;
    QStringList lines;
    for (const auto &p : m_pairs)
        lines << p.first + kArrow + p.second;
    return lines.join(QLatin1Char('\n'));
}

void SampleLabel::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    // Only a change of width alters the elision; a change of height alone keeps the text as it is.
    if (e->size().width() != e->oldSize().width())
        relayout();
}

void SampleLabel::relayout()
{
    const QFontMetrics fm(font());
    // At least 1 pixel, so elidedText never receives zero or a negative width.
    const int width = std::max(contentsRect().width() - 2 * margin() - 2, 1);
    setWordWrap(m_wrap);
    if (m_wrap) {
        QLabel::setText(m_note);
        return;
    }
    // A note is elided line by line, so each of its lines keeps its own start and end.
    if (m_pairs.isEmpty()) {
        QString shown;
        for (const QString &line : m_note.split(QLatin1Char('\n')))
            shown += (shown.isEmpty() ? QString() : QStringLiteral("\n"))
                     + fm.elidedText(line, Qt::ElideMiddle, width);
        QLabel::setText(shown);
        return;
    }
    QStringList lines;
    // At least 2, so each side gets a room of 1 pixel or more.
    const int room = std::max(width - fm.horizontalAdvance(kArrow), 2);
    for (const auto &[left, right] : m_pairs) {
        const QString whole = left + kArrow + right;
        if (fm.horizontalAdvance(whole) <= width) {
            lines << whole;
            continue;
        }
        // A short side keeps its whole text and leaves the rest to the other
        // (a pixel more than its rounded width, which elision measures finer).
        const int leftWidth = fm.horizontalAdvance(left) + 1;
        const int rightWidth = fm.horizontalAdvance(right) + 1;
        // With room 200 and a left side 50 wide, leftWidth is 51, below 100, so the left keeps 51
        // and the right gets 149. With left 300 and right 60, rightWidth is 61, below 100, so the
        // left gets 139. When both are long, each gets 100.
        int leftRoom = room / 2;
        if (leftWidth < room / 2)
            leftRoom = leftWidth;
        else if (rightWidth < room - room / 2)
            leftRoom = room - rightWidth;
        lines << fm.elidedText(left, Qt::ElideMiddle, leftRoom) + kArrow
                     + fm.elidedText(right, Qt::ElideMiddle, room - leftRoom);
    }
    QLabel::setText(lines.join(QLatin1Char('\n')));
}

/*
 * Keeps the full text apart from the cut one that QLabel shows, and cuts it anew whenever the text
 * or the width changes.
 */
#include "elidinglabel.h"

#include <QResizeEvent>

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Ignored lets a layout give the label any width, whatever its text asks for.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString &text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    setToolTip(text);
    elide();
    updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 12, QLabel::minimumSizeHint().height()};
}

// Measures the full text, since QLabel's own hint would follow the text already cut.
QSize ElidingLabel::sizeHint() const
{
    const int margins
        = 2 * (margin() + frameWidth()) + contentsMargins().left() + contentsMargins().right();
    return {fontMetrics().horizontalAdvance(m_fullText) + margins, QLabel::sizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::elide()
{
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight,
                                     contentsRect().width() - 2 * margin()));
}

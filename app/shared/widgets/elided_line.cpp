/*
 * Keeps the whole text and shows a copy cut to the current width, redone on each resize.
 */
#include "app/shared/widgets/elided_line.h"

#include <algorithm>

namespace orvello {

ElidedLine::ElidedLine(QWidget* parent)
    : QLabel(parent)
{
    setMinimumWidth(1);
    // Ignored keeps the text's width out of the layout's sums.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLine::setFullText(const QString& text)
{
    full_ = text;
    setToolTip(text);
    elide();
}

void ElidedLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLine::elide()
{
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(1, contentsRect().width())));
}

} // namespace orvello

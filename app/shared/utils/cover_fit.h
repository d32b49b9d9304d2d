#pragma once

#include <QRectF>
#include <QSizeF>

namespace orvello {

// Where a picture of `picture` size is drawn so that it covers `box`
// entirely, its proportions kept and its middle at the box's middle: what
// sticks out is cut off by the caller's clip. An empty picture or box gives
// the box itself.
QRectF coverFitRect(const QSizeF& picture, const QRectF& box);

} // namespace orvello

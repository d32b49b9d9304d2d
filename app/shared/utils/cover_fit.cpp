/*
 * Computes the rectangle a picture fills when it is scaled to cover a box and centred on it.
 */
#include "app/shared/utils/cover_fit.h"

namespace orvello {

QRectF coverFitRect(const QSizeF& picture, const QRectF& box)
{
    if (picture.isEmpty() || box.isEmpty())
        return box;
    // A 200x100 picture over a 50x50 box at the origin becomes 100x50, placed at x = 25 - 50 =
    // -25.
    const QSizeF scaled = picture.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    return {box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
        scaled.height()};
}

} // namespace orvello

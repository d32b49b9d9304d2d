/*
 * Multiplies whichever size the font carries, pixels or points, on a copy.
 */
#include "app/shared/themes/scaled_font.h"

#include <algorithm>
#include <cmath>

namespace orvello {

QFont scaledFont(const QFont& font, double factor)
{
    QFont scaled = font;
    if (font.pixelSize() > 0) {
        // Rounds to whole pixels: 13 at 1.5 is 19.5, giving 20.
        scaled.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    } else if (font.pointSizeF() > 0) {
        scaled.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
    }
    return scaled;
}

} // namespace orvello

#pragma once

#include <QFont>

namespace orvello {

// `font` at `factor` of its size, in the unit it was given in. The themes
// size their fonts in pixels, which leaves the point size at -1: scaling
// that would ask for a negative point size. The result is never below one
// unit, so a small factor still gives a font that can be drawn.
QFont scaledFont(const QFont& font, double factor);

} // namespace orvello

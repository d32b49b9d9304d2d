#pragma once

#include <QPixmap>
#include <QSize>

namespace orvello {

// The app's logo (images/logo-icon.webp among the assets); null when it
// cannot be loaded, so each place shows its own stand-in.
QPixmap appLogoPixmap();

// `source` drawn into `size` with its corners rounded by `radius` (0: square),
// at twice the resolution so it stays sharp on dense screens. Null when
// `source` is.
QPixmap roundedPixmap(const QPixmap& source, QSize size, qreal radius);

} // namespace orvello

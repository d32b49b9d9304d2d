#pragma once

#include <QPixmap>
#include <QString>

namespace orvello {

// A picture the app ships ("assets/images/…"), looked for beside the working
// folder first, then beside the program, so a run from the source tree and
// an installed one both find it. Null when it is in neither place.
QPixmap loadAssetImage(const QString& path);

} // namespace orvello

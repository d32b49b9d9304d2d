#pragma once

#include "app/shared/models/favourite.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace orvello {

// Turns a stored favourite back into the screen it names, through the
// screen registry, so shared code opens feature screens it cannot include.
class FavouriteService {
public:
    // A builder of the screen to open; empty for an unknown route key or a
    // group favourite without an id.
    static std::function<QWidget*()> buildRoute(const FavouriteItem& item);
    // Pushes the screen and completes when it closes; nothing for an item
    // that opens nothing.
    static QCoro::Task<> navigate(FavouriteItem item);
};

} // namespace orvello

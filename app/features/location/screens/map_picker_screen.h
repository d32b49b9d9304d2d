#pragma once

#include "app/features/location/widgets/map_tile_source.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// Pushes "Pick location" full screen, starting at `initial` (zoom 15) or
// over London (zoom 5) without one. Resolves with the map's centre when
// "Select" is pressed, and with none when the page is left any other way.
QCoro::Task<std::optional<GeoPoint>> pickPointOnMap(std::optional<GeoPoint> initial);

} // namespace orvello

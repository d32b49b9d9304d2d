#include "app/features/location/screens/map_picker_screen.h"

namespace orvello {

// Stand-in until the picker is built: nothing is picked.
QCoro::Task<std::optional<GeoPoint>> pickPointOnMap(std::optional<GeoPoint>) { co_return std::nullopt; }

} // namespace orvello

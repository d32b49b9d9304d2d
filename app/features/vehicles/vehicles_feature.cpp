#include "app/features/vehicles/vehicles_feature.h"

#include "app/features/vehicles/screens/add_vehicle_screen.h"
#include "app/features/vehicles/screens/vehicle_detail_screen.h"
#include "app/features/vehicles/screens/vehicles_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerVehiclesFeature()
{
    // Opened from the tools hub; no params.
    ScreenRegistry::instance().setBuilder(
        screens::kVehicles, [](const QVariantMap&) -> QWidget* { return new VehiclesScreen(); });
    // Opened from the vehicles screen's add button; no params, pops with true
    // once a record is stored.
    ScreenRegistry::instance().setBuilder(
        screens::kAddVehicle, [](const QVariantMap&) -> QWidget* { return new AddVehicleScreen(); });
    // Opened from the vehicles screen; params as screens::kVehicleDetail says.
    ScreenRegistry::instance().setBuilder(screens::kVehicleDetail,
        [](const QVariantMap& params) -> QWidget* { return VehicleDetailScreen::fromParams(params); });
}

} // namespace orvello

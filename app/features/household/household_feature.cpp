/*
 * Registers builders for the household screen and the household hub screen with the shared
 * registry; both ignore the arguments they are given and create a new screen per call.
 */
#include "app/features/household/household_feature.h"

#include "app/features/household/household_hub_screen.h"
#include "app/features/household/household_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerHouseholdFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kHousehold, [](const QVariantMap&) -> QWidget* { return new HouseholdScreen(); });
    ScreenRegistry::instance().setBuilder(
        screens::kHouseholdHub, [](const QVariantMap&) -> QWidget* { return new HouseholdHubScreen(); });
}

} // namespace orvello

#include "app/features/menu_planner/menu_planner_feature.h"

#include "app/features/menu_planner/screens/menu_planner_home_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerMenuPlannerFeature()
{
    // Opened from the kitchen; no params.
    ScreenRegistry::instance().setBuilder(
        screens::kMenuPlannerHome, [](const QVariantMap&) -> QWidget* { return new MenuPlannerHomeScreen(); });
}

} // namespace orvello

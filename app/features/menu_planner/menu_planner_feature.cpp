#include "app/features/menu_planner/menu_planner_feature.h"

#include "app/features/menu_planner/screens/menu_planner_detail_screen.h"
#include "app/features/menu_planner/screens/menu_planner_home_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerMenuPlannerFeature()
{
    // Opened from the kitchen; no params.
    ScreenRegistry::instance().setBuilder(
        screens::kMenuPlannerHome, [](const QVariantMap&) -> QWidget* { return new MenuPlannerHomeScreen(); });
    // A plan in "plan"; without one there is nothing to show.
    ScreenRegistry::instance().setBuilder(screens::kMenuPlannerDetail, [](const QVariantMap& params) -> QWidget* {
        const QVariant plan = params.value(QStringLiteral("plan"));
        if (!plan.canConvert<MealPlan>())
            return nullptr;
        return new MenuPlannerDetailScreen(plan.value<MealPlan>());
    });
}

} // namespace orvello

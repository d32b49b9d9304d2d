/*
 * Registers how the budget tracker screen is built; the builder ignores its argument map and
 * creates a new, parentless screen per call.
 */
#include "app/features/budget/budget_feature.h"

#include "app/features/budget/screens/budget_tracker_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

void registerBudgetFeature()
{
    ScreenRegistry::instance().setBuilder(
        screens::kBudgetTracker, [](const QVariantMap&) -> QWidget* { return new BudgetTrackerScreen(); });
}

} // namespace orvello

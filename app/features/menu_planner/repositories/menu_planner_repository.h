#pragma once

#include "app/features/menu_planner/models/meal_plan.h"
#include "app/shared/services/store_access.h"

#include <QString>

#include <functional>
#include <vector>

namespace orvello {

// The only writer of meal_plans and the meals below them. Light: each
// screen and card makes its own. Nothing is caught: every failure reaches
// the caller.
class MenuPlannerRepository {
public:
    using PlansHandler = std::function<void(const std::vector<MealPlan>&)>;
    using ErrorHandler = std::function<void(const QString&)>;

    // Live: the signed-in user's plans, latest start first. Throws
    // "unauthenticated" at once when nobody is signed in.
    docstore::ListenerRegistration streamMyPlans(PlansHandler onPlans, ErrorHandler onError = {}) const;
};

} // namespace orvello

#pragma once

#include "app/features/menu_planner/models/meal_plan.h"
#include "app/features/menu_planner/models/planned_meal.h"
#include "app/features/shopping/models/shopping_period.h"
#include "app/shared/services/store_access.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

class RecipeRepository;
class ShoppingRepository;

// The only writer of meal_plans and the meals below them. Light: each
// screen and card makes its own. Nothing is caught: every failure reaches
// the caller.
class MenuPlannerRepository {
public:
    using PlansHandler = std::function<void(const std::vector<MealPlan>&)>;
    using MealsHandler = std::function<void(const std::vector<PlannedMeal>&)>;
    using ErrorHandler = std::function<void(const QString&)>;

    // Empty `currentUser`: the account service's user.
    explicit MenuPlannerRepository(CurrentUserId currentUser = {});

    // Live: the signed-in user's plans, latest start first. Throws
    // "unauthenticated" at once when nobody is signed in.
    docstore::ListenerRegistration streamMyPlans(PlansHandler onPlans, ErrorHandler onError = {}) const;
    // Live: every meal of the plan, earliest day first.
    docstore::ListenerRegistration streamMeals(QString planId, MealsHandler onMeals, ErrorHandler onError = {}) const;

    // The new plan's id. Needs a signed-in user.
    QCoro::Task<QString> createPlan(QString name, QDateTime startDate, QDateTime endDate) const;
    // The plan must exist.
    QCoro::Task<> updatePlan(QString planId, QString name, QDateTime startDate, QDateTime endDate) const;
    // The meals in steps of 400, then the plan; a failure stops where it is.
    QCoro::Task<> deletePlan(QString planId) const;
    // A new plan with every meal of the source moved by the days between the
    // two starts; the new plan's id. The plan and its copies are one commit
    // while they fit in one, commits of 500 past that. "Source plan not
    // found" when it is gone or another user's.
    QCoro::Task<QString> duplicatePlan(QString sourcePlanId, QString name, QDateTime startDate, QDateTime endDate) const;

    // A new meal after the ones already in its day and slot; its id.
    QCoro::Task<QString> assignMeal(QString planId, QDateTime day, MealType mealType,
        std::optional<QString> recipeId = std::nullopt, std::optional<QString> recipeTitle = std::nullopt,
        std::optional<int> recipeServings = std::nullopt, std::optional<QString> customText = std::nullopt) const;
    // Replaces all five together: what is not given is written as null.
    QCoro::Task<> updateMeal(QString planId, QString mealId, std::optional<QString> recipeId = std::nullopt,
        std::optional<QString> recipeTitle = std::nullopt, std::optional<int> recipeServings = std::nullopt,
        std::optional<int> servings = std::nullopt, std::optional<QString> customText = std::nullopt) const;
    QCoro::Task<> removeMeal(QString planId, QString mealId) const;

    // One shopping list named after the plan with the plan's ingredients
    // merged by name and unit and scaled by each meal's servings; the new
    // list's id.
    QCoro::Task<QString> generateShoppingList(ShoppingPeriod period, QString planId, QString planName,
        const RecipeRepository& recipes, QString shopName, const ShoppingRepository& shopping) const;

private:
    CurrentUserId currentUser_;
};

} // namespace orvello

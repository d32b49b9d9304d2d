#pragma once

#include "app/features/cookbook/models/recipe.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orvello {

// Energy and five nutrients of one serving, estimated from the ingredient
// list alone. Amounts are per serving and unrounded.
struct NutritionEstimate {
    double kcal = 0;
    double protein = 0;
    double carbs = 0;
    double fat = 0;
    double fibre = 0;
    double salt = 0;
    // Ingredients found in the table that weighed more than 0 g.
    int matched = 0;
    // Ingredients looked up: not optional, with a quantity or a unit.
    int counted = 0;
};

// Stateless, over a built-in table of values per 100 g.
class NutritionEstimator {
public:
    // Never fails; fewer than 1 serving divides by 1.
    static NutritionEstimate perServing(const std::vector<RecipeIngredient>& ingredients, int servings);

    // The table's keys in table order, so that its completeness can be
    // checked against the list it was written from.
    static const QStringList& tableKeys();
};

} // namespace orvello

#include "app/features/cookbook/services/nutrition_estimator.h"

namespace orvello {

// TODO(nutrition): stub until the table lands.
NutritionEstimate NutritionEstimator::perServing(const std::vector<RecipeIngredient>&, int)
{
    return {};
}

} // namespace orvello

#include "app/features/cookbook/services/recipe_parser.h"

namespace orvello {

QString ParsedIngredient::displaySummary() const { return name; }

RecipeIngredient ParsedIngredient::toRecipeIngredient(int index) const
{
    RecipeIngredient ingredient;
    ingredient.ingredientName = name;
    ingredient.sortOrder = index;
    return ingredient;
}

std::optional<ParsedIngredient> RecipeParser::parseIngredientLine(const QString&, const std::optional<QString>&)
{
    return std::nullopt;
}

std::optional<double> RecipeParser::parseQuantity(const QString&) { return std::nullopt; }

} // namespace orvello

#include "app/features/cookbook/screens/cookbook_recipe_detail_screen.h"

namespace orvello {

// TODO(detail): stub until the screen lands.
CookbookRecipeDetailScreen::CookbookRecipeDetailScreen(
    Recipe, std::optional<RecipeRepository>, bool, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CookbookRecipeDetailScreen"));
}

CookbookRecipeDetailScreen::~CookbookRecipeDetailScreen() = default;

} // namespace orvello

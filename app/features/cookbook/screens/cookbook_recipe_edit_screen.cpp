#include "app/features/cookbook/screens/cookbook_recipe_edit_screen.h"

#include "app/shared/utils/navigator.h"

#include <utility>

namespace orvello {

CookbookRecipeEditScreen::CookbookRecipeEditScreen(
    std::optional<Recipe> recipe, std::optional<RecipeRepository> repo, bool isCocktail, QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(recipe);
    Q_UNUSED(repo);
    Q_UNUSED(isCocktail);
    setObjectName(QStringLiteral("CookbookRecipeEditScreen"));
}

CookbookRecipeEditScreen::~CookbookRecipeEditScreen() = default;

QCoro::Task<std::optional<Recipe>> CookbookRecipeEditScreen::open(
    std::optional<Recipe> recipe, std::optional<RecipeRepository> repo, bool isCocktail)
{
    auto* screen = new CookbookRecipeEditScreen(std::move(recipe), std::move(repo), isCocktail);
    const std::optional<QVariant> result = co_await Navigator::instance().push(screen);
    if (!result || !result->canConvert<Recipe>())
        co_return std::nullopt;
    co_return result->value<Recipe>();
}

} // namespace orvello

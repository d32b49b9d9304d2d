#include "app/features/cookbook/cookbook_feature.h"

#include "app/features/cookbook/screens/cocktailbook_admin_screen.h"
#include "app/features/cookbook/screens/cookbook_admin_screen.h"
#include "app/features/cookbook/screens/cookbook_recipe_detail_screen.h"
#include "app/features/cookbook/screens/recipe_book_home_screen.h"
#include "app/features/cookbook/screens/recipe_nlp_import_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

namespace {

    // The book's repository when the opener names its collection; none
    // leaves the screen on the cook book's.
    std::optional<RecipeRepository> bookFromParams(const QVariantMap& params)
    {
        const QString collection = params.value(QStringLiteral("collection")).toString();
        if (collection.isEmpty())
            return std::nullopt;
        return RecipeRepository(collection, params.value(QStringLiteral("imageFolder")).toString());
    }

} // namespace

void registerCookbookFeature()
{
    // Opened from the books' homes by those the homes let in; no params.
    ScreenRegistry::instance().setBuilder(
        screens::kCookbookAdmin, [](const QVariantMap&) -> QWidget* { return new CookbookAdminScreen(); });
    ScreenRegistry::instance().setBuilder(
        screens::kCocktailbookAdmin, [](const QVariantMap&) -> QWidget* { return new CocktailbookAdminScreen(); });
    // The books' homes; no params.
    ScreenRegistry::instance().setBuilder(
        screens::kCookbookHome, [](const QVariantMap&) -> QWidget* { return new CookbookHomeScreen(); });
    ScreenRegistry::instance().setBuilder(
        screens::kCocktailBookHome, [](const QVariantMap&) -> QWidget* { return new CocktailBookHomeScreen(); });
    // A recipe without a recipe to show opens nothing.
    ScreenRegistry::instance().setBuilder(screens::kCookbookRecipeDetail, [](const QVariantMap& params) -> QWidget* {
        const QVariant recipe = params.value(QStringLiteral("recipe"));
        if (!recipe.canConvert<Recipe>())
            return nullptr;
        return new CookbookRecipeDetailScreen(recipe.value<Recipe>(), bookFromParams(params),
            params.value(QStringLiteral("isCocktail")).toBool());
    });
    ScreenRegistry::instance().setBuilder(screens::kRecipeNlpImport, [](const QVariantMap& params) -> QWidget* {
        const bool isCocktail = params.value(QStringLiteral("isCocktail")).toBool();
        // The cook book hands the editor no repository of its own.
        return new RecipeNlpImportScreen(isCocktail ? bookFromParams(params) : std::nullopt, isCocktail);
    });
}

} // namespace orvello

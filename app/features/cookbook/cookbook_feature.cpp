#include "app/features/cookbook/cookbook_feature.h"

#include "app/features/cookbook/screens/cocktailbook_admin_screen.h"
#include "app/features/cookbook/screens/cookbook_admin_screen.h"
#include "app/features/cookbook/screens/recipe_book_home_screen.h"
#include "app/shared/utils/screen_registry.h"

namespace orvello {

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
}

} // namespace orvello

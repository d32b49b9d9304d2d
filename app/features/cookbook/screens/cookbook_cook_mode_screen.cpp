#include "app/features/cookbook/screens/cookbook_cook_mode_screen.h"

namespace orvello {

// TODO(cook mode): stub until the screen lands.
CookbookCookModeScreen::CookbookCookModeScreen(Recipe recipe, RecipeRepository repo, QWidget* parent)
    : QWidget(parent)
    , recipe_(std::move(recipe))
    , repo_(std::move(repo))
{
    setObjectName(QStringLiteral("CookbookCookModeScreen"));
}

CookbookCookModeScreen::~CookbookCookModeScreen() = default;

} // namespace orvello

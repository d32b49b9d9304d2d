#include "app/features/shopping/screens/shopping_home_screen.h"

// Stub: the home-screen helper replaces this file.
namespace orvello {

ShoppingHomeScreen::ShoppingHomeScreen(std::optional<QString> householdId, QWidget* parent)
    : QWidget(parent)
    , householdId_(std::move(householdId))
{
}

ShoppingHomeScreen::~ShoppingHomeScreen() = default;

} // namespace orvello

#include "app/features/shopping/screens/shopping_list_detail_screen.h"

// Stub: the list-screen helper replaces this file.
namespace orvello {

ShoppingListDetailScreen::ShoppingListDetailScreen(ShoppingListArgs args, QWidget* parent)
    : QWidget(parent)
    , args_(std::move(args))
{
}

ShoppingListDetailScreen::~ShoppingListDetailScreen() = default;

} // namespace orvello

#pragma GCC diagnostic ignored "-Wunused-parameter"
// Stub: the list-screen helper writes shopping_item_tile.cpp.
#include "app/features/shopping/widgets/shopping_item_tile.h"

namespace orvello {
std::optional<QString> itemSubtitleText(const ShoppingListItem&) { return std::nullopt; }
std::optional<QString> templateItemSubtitleText(const ShoppingTemplateItem&) { return std::nullopt; }
} // namespace orvello

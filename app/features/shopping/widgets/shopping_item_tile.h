#pragma once

#include "app/features/shopping/models/shopping_list_item.h"
#include "app/features/shopping/models/shopping_template.h"

#include <QString>

#include <optional>

namespace orvello {

// The quantity label and the notes, joined by "  •  "; nothing when both
// are missing.
std::optional<QString> itemSubtitleText(const ShoppingListItem& item);
std::optional<QString> templateItemSubtitleText(const ShoppingTemplateItem& item);

} // namespace orvello

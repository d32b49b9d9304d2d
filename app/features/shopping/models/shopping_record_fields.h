#pragma once

// What the shopping readers share: a list or item with a value of the wrong
// kind is unreadable as a whole (see strict_fields.h).

#include "app/features/shopping/models/shopping_item_qty.h"
#include "app/shared/models/strict_fields.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello::shopping {

// The size and unit of a text such as "500g" or "1,5 kg"; never a count.
std::optional<ShoppingItemQty> sizeFromText(const QString& text);

// The shared strict reader, with the item quantity the shopping records
// add to it.
class StrictFields : public fields::StrictFields {
public:
    using fields::StrictFields::StrictFields;

    // The item quantity keys, with the older `quantity` text as fallback
    // when all three are null.
    ShoppingItemQty quantity();
};

} // namespace orvello::shopping

#include "app/features/shopping/models/shopping_record_fields.h"

namespace orvello::shopping {

ShoppingItemQty StrictFields::quantity()
{
    ShoppingItemQty qty;
    qty.itemCount = whole("itemCount");
    qty.size = number("size");
    qty.sizeUnit = text("sizeUnit");
    if (qty.itemCount || qty.size || qty.sizeUnit)
        return qty;
    // The older form is only ever read, so a damaged one just means no
    // quantity rather than an unreadable item.
    const docstore::Value* legacy = present("quantity");
    if (legacy && legacy->isString()) {
        if (std::optional<ShoppingItemQty> parsed = sizeFromText(legacy->toString()))
            return *parsed;
    }
    return qty;
}

} // namespace orvello::shopping

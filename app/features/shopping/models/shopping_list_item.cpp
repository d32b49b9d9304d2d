/*
 * Builds one list item from its stored document and labels its quantity. The strict reader
 * collects wrong kinds while the fields are read, so ok() has to be asked after the last of them.
 */
#include "app/features/shopping/models/shopping_list_item.h"

#include "app/features/shopping/models/shopping_record_fields.h"

namespace orvello {

std::optional<ShoppingListItem> ShoppingListItem::fromJson(const QString& id, const docstore::Map& data)
{
    shopping::StrictFields f(data);
    const std::optional<QString> name = f.text("name");
    if (!name)
        return std::nullopt;

    ShoppingListItem item;
    item.id = id;
    item.name = *name;
    // Taken as one value because the three parts may all come from the older text.
    const ShoppingItemQty qty = f.quantity();
    item.itemCount = qty.itemCount;
    item.size = qty.size;
    item.sizeUnit = qty.sizeUnit;
    item.notes = f.text("notes");
    item.barcode = f.text("barcode");
    item.ticked = f.boolean("ticked").value_or(false);
    item.sortOrder = f.whole("sortOrder").value_or(0);
    item.imageUrl = f.text("imageUrl");
    if (!f.ok())
        return std::nullopt;
    return item;
}

std::optional<QString> ShoppingListItem::quantityLabel() const
{
    return shoppingQuantityLabel(itemCount, size, sizeUnit);
}

} // namespace orvello
